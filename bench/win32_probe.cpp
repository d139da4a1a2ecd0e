// A Win32 helper for the benchmarks of the real program (run under Wine, beside it):
//   fill <bytes>         put one line of that many 'x' bytes (and a trailing 'y') on the clipboard
//   fill-unicode <bytes> put that many bytes of Unicode text only (CF_UNICODETEXT), a line of
//                        "é😀" again and again, none of it in code page 932, and a trailing 'y'
//   probe <ms>           for that long, send the program's main window a no-op message again and
//                        again and print the longest time it took to be served (milliseconds)
//   chord <ms>           hold Ctrl+Shift for that long (SendInput), then release
//   read                 time one read of the clipboard's text, as the program reads it
//   chord-latency <n> <hold-ms>
//                        n bare chords (Ctrl down, 50 ms, Shift down, hold, Shift up, Ctrl up
//                        100 ms later): for each, the time from letting Shift go until a read
//                        of the clipboard gives the other slot's text (it differs from the text
//                        before the chord), as a Ctrl+V typed right then would get it
// Output: key=value lines.
#include <windows.h>

#include <algorithm>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double Now() {
  static LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

int Fill(size_t n) {
  HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n + 2);
  if (!block) return 1;
  char* p = static_cast<char*>(GlobalLock(block));
  std::memset(p, 'x', n);
  p[n] = 'y';
  p[n + 1] = 0;
  GlobalUnlock(block);
  for (int i = 0; i < 200 && !OpenClipboard(owner); ++i) Sleep(10);
  EmptyClipboard();
  bool ok = SetClipboardData(CF_TEXT, block) != nullptr;
  CloseClipboard();
  std::printf("filled=%u\n", static_cast<unsigned>(n + 1));
  return ok ? 0 : 1;
}

int FillUnicode(size_t bytes) {
  HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  const size_t units = bytes / 2;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (units + 2) * sizeof(wchar_t));
  if (!block) return 1;
  wchar_t* p = static_cast<wchar_t*>(GlobalLock(block));
  const wchar_t pattern[] = {0x00E9, 0xD83D, 0xDE00};
  for (size_t i = 0; i < units; ++i) p[i] = pattern[i % 3];
  if (units % 3 == 2) p[units - 1] = L'x';  // no half surrogate pair at the end
  p[units] = L'y';
  p[units + 1] = 0;
  GlobalUnlock(block);
  for (int i = 0; i < 200 && !OpenClipboard(owner); ++i) Sleep(10);
  EmptyClipboard();
  bool ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  CloseClipboard();
  std::printf("filled_units=%u\n", static_cast<unsigned>(units + 1));
  return ok ? 0 : 1;
}

int Read() {
  HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  DWORD seqBefore = GetClipboardSequenceNumber();
  double t0 = Now();
  if (!OpenClipboard(owner)) return 1;
  double t1 = Now();
  HANDLE h = GetClipboardData(CF_TEXT);
  double t2 = Now();
  size_t n = 0;
  if (h) {
    const char* p = static_cast<const char*>(GlobalLock(h));
    size_t size = GlobalSize(h);
    const void* zero = std::memchr(p, 0, size);
    n = zero ? static_cast<const char*>(zero) - p : size;
    std::string copy(p, n);
    GlobalUnlock(h);
  }
  double t3 = Now();
  // The Unicode form too, as the system gives it (derived on demand when only CF_TEXT is there).
  HANDLE u = GetClipboardData(CF_UNICODETEXT);
  double t4 = Now();
  CloseClipboard();
  std::printf("bytes=%u\nopen_ms=%.1f\nget_ms=%.1f\ncopy_ms=%.1f\nunicode_get_ms=%.1f\n"
              "unicode_bytes=%u\nseq_before=%lu\nseq_after=%lu\n",
              static_cast<unsigned>(n), t1 - t0, t2 - t1, t3 - t2, t4 - t3,
              static_cast<unsigned>(u ? GlobalSize(u) : 0), seqBefore,
              GetClipboardSequenceNumber());
  return 0;
}

int Probe(DWORD ms) {
  HWND target = FindWindowW(L"TForm1", nullptr);
  if (!target) {
    std::printf("error=no TForm1 window\n");
    return 1;
  }
  double end = Now() + ms, worst = 0;
  long rounds = 0;
  while (Now() < end) {
    double start = Now();
    DWORD_PTR result = 0;
    SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
    worst = std::max(worst, Now() - start);
    ++rounds;
    Sleep(1);
  }
  std::printf("rounds=%ld\nmax_ms=%.1f\n", rounds, worst);
  return 0;
}

void Key(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof in);
}

int Chord(DWORD ms) {
  Key(VK_CONTROL, false);
  Key(VK_SHIFT, false);
  Sleep(ms);
  Key(VK_SHIFT, true);
  Key(VK_CONTROL, true);
  std::printf("chord=done\n");
  return 0;
}

// The clipboard's CF_TEXT as a read gets it now; nothing when it cannot be opened.
bool ReadText(HWND owner, std::string& text) {
  if (!OpenClipboard(owner)) return false;
  text.clear();
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(h))) {
      text.assign(p, strnlen(p, GlobalSize(h)));
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return true;
}

int ChordLatency(int n, DWORD hold) {
  HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) {
    std::string before, now;
    while (!ReadText(owner, before)) Sleep(1);
    const DWORD seq = GetClipboardSequenceNumber();
    Key(VK_CONTROL, false);
    Sleep(50);
    Key(VK_SHIFT, false);
    Sleep(hold);
    const double released = Now();
    Key(VK_SHIFT, true);
    double at = 0;
    while (Now() - released < 5000) {
      if (GetClipboardSequenceNumber() != seq && ReadText(owner, now) && now != before) {
        at = Now();
        break;
      }
    }
    Sleep(100);
    Key(VK_CONTROL, true);
    if (at == 0) {
      std::printf("error=no flip after chord %d\n", i);
      return 1;
    }
    ms.push_back(at - released);
    Sleep(400);
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("chords=%d\nmedian_ms=%.1f\nworst_ms=%.1f\nbest_ms=%.1f\nall_ms=", n,
              sorted[sorted.size() / 2], sorted.back(), sorted.front());
  for (double v : ms) std::printf("%.0f ", v);
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && !std::strcmp(argv[1], "fill")) return Fill(std::strtoul(argv[2], nullptr, 10));
  if (argc == 3 && !std::strcmp(argv[1], "probe")) return Probe(std::strtoul(argv[2], nullptr, 10));
  if (argc == 3 && !std::strcmp(argv[1], "fill-unicode"))
    return FillUnicode(std::strtoul(argv[2], nullptr, 10));
  if (argc == 2 && !std::strcmp(argv[1], "read")) return Read();
  if (argc == 3 && !std::strcmp(argv[1], "chord")) return Chord(std::strtoul(argv[2], nullptr, 10));
  if (argc == 4 && !std::strcmp(argv[1], "chord-latency"))
    return ChordLatency(std::atoi(argv[2]), std::strtoul(argv[3], nullptr, 10));
  std::fprintf(stderr, "usage: win32_probe fill <bytes> | fill-unicode <bytes> | probe <ms> | chord <ms> | read"
               " | chord-latency <n> <hold-ms>\n");
  return 2;
}
