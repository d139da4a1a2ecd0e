// A Win32 helper for the benchmarks of the real program (run under Wine, beside it):
//   fill <bytes>         put one line of that many 'x' bytes (and a trailing 'y') on the clipboard
//   fill-unicode <bytes> put that many bytes of Unicode text only (CF_UNICODETEXT), a line of
//                        "é😀" again and again, none of it in code page 932, and a trailing 'y'
//   capture <bytes> <tag> <text|unicode>
//                        copy that many bytes starting with the tag and time it until slot A's
//                        view shows the tag, with the longest wait of a no-op message sent to
//                        the program every 20 ms meanwhile
//   probe <ms>           for that long, send the program's main window a no-op message again and
//                        again and print the longest time it took to be served (milliseconds)
//   chord <ms>           hold Ctrl+Shift for that long (SendInput), then release
//   read                 time one read of the clipboard's text, as the program reads it
//   read-form <text|unicode>
//                        time one read of that text form alone in this fresh process
//   copy-latency <n>     n short copies, a while apart: for each, the time until slot A's view
//                        shows it
//   view-wait <tag> <timeout-ms>
//                        wait until slot A's view starts with the tag; print when (GetTickCount)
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

// Puts `n` bytes on the clipboard as CF_TEXT only: `tag`, then 'x' up to n, then a 'y'.
bool Fill(size_t n, const std::string& tag = "") {
  HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n + 2);
  if (!block) return false;
  char* p = static_cast<char*>(GlobalLock(block));
  std::memset(p, 'x', n);
  std::memcpy(p, tag.data(), std::min(tag.size(), n));
  p[n] = 'y';
  p[n + 1] = 0;
  GlobalUnlock(block);
  for (int i = 0; i < 200 && !OpenClipboard(owner); ++i) Sleep(10);
  EmptyClipboard();
  bool ok = SetClipboardData(CF_TEXT, block) != nullptr;
  CloseClipboard();
  DestroyWindow(owner);
  return ok;
}

// Puts `bytes` of Unicode text only (CF_UNICODETEXT): `tag`, then "é😀" again and again (none of
// it in code page 932), then a 'y'.
bool FillUnicode(size_t bytes, const std::string& tag = "") {
  HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  const size_t units = bytes / 2;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (units + 2) * sizeof(wchar_t));
  if (!block) return false;
  wchar_t* p = static_cast<wchar_t*>(GlobalLock(block));
  const wchar_t pattern[] = {0x00E9, 0xD83D, 0xDE00};
  for (size_t i = 0; i < units; ++i) p[i] = pattern[i % 3];
  if (units % 3 == 2) p[units - 1] = L'x';  // no half surrogate pair at the end
  for (size_t i = 0; i < tag.size() && i < units; ++i) p[i] = static_cast<wchar_t>(tag[i]);
  if (tag.size() < units && (p[tag.size()] & 0xFC00) == 0xDC00) p[tag.size()] = L'x';
  p[units] = L'y';
  p[units + 1] = 0;
  GlobalUnlock(block);
  for (int i = 0; i < 200 && !OpenClipboard(owner); ++i) Sleep(10);
  EmptyClipboard();
  bool ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  CloseClipboard();
  DestroyWindow(owner);
  return ok;
}

// The program's view of slot A: the edit control at the top of TForm1's client area.
struct FindView {
  HWND form, found = nullptr;
};

BOOL CALLBACK IsSlotAView(HWND child, LPARAM lp) {
  auto* f = reinterpret_cast<FindView*>(lp);
  wchar_t cls[16];
  RECT r;
  if (!GetClassNameW(child, cls, 16) || lstrcmpiW(cls, L"Edit") != 0) return TRUE;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, f->form, reinterpret_cast<POINT*>(&r), 2);
  if (r.top == 0 && r.left == 0 && r.bottom - r.top > 20) f->found = child;
  return f->found ? FALSE : TRUE;
}

HWND SlotAView(HWND form) {
  FindView find{form};
  EnumChildWindows(form, IsSlotAView, reinterpret_cast<LPARAM>(&find));
  return find.found;
}

// Sends a window a no-op message every 20 ms until told to stop, keeping the longest wait.
struct Prober {
  HWND target;
  volatile LONG stop = 0;
  double worst = 0;
  static DWORD WINAPI Run(void* p) {
    auto* self = static_cast<Prober*>(p);
    while (!self->stop) {
      const double start = Now();
      DWORD_PTR result = 0;
      SendMessageTimeoutW(self->target, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
      self->worst = std::max(self->worst, Now() - start);
      Sleep(20);
    }
    return 0;
  }
};

// A window that only serves its messages, on a thread of its own: how long Wine keeps any
// program waiting, beside how long the program under test does.
struct IdleWindow {
  HWND window = nullptr;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  volatile LONG stop = 0;
  static DWORD WINAPI Run(void* p) {
    auto* self = static_cast<IdleWindow*>(p);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"ProbeIdle";
    RegisterClassW(&wc);
    self->window = CreateWindowExW(0, L"ProbeIdle", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                   nullptr, nullptr);
    SetEvent(self->ready);
    while (!self->stop) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    DestroyWindow(self->window);
    return 0;
  }
};

// Copies `bytes` (code-page text, or Unicode text with "unicode") that start with `tag`, and
// times it until slot A's view shows the tag, while other threads send TForm1, and an idle
// window, a no-op message every 20 ms and keep the longest time one waited to be served: how
// long the program could not react to anything, and how long Wine kept any program waiting.
int Capture(size_t bytes, const std::string& tag, bool unicode) {
  HWND form = FindWindowW(L"TForm1", nullptr);
  HWND view = form ? SlotAView(form) : nullptr;
  if (!view) {
    std::printf("error=no slot A view\n");
    return 1;
  }
  IdleWindow idle;
  HANDLE idleThread = CreateThread(nullptr, 0, IdleWindow::Run, &idle, 0, nullptr);
  WaitForSingleObject(idle.ready, INFINITE);
  Prober program{form}, bystander{idle.window};
  HANDLE threads[] = {CreateThread(nullptr, 0, Prober::Run, &program, 0, nullptr),
                      CreateThread(nullptr, 0, Prober::Run, &bystander, 0, nullptr)};
  Sleep(100);
  const bool filled = unicode ? FillUnicode(bytes, tag) : Fill(bytes, tag);
  const double copied = Now();
  double shown = 0;
  std::wstring wanted(tag.begin(), tag.end());
  while (filled && Now() - copied < 120000) {
    wchar_t start[64] = {};
    DWORD_PTR n = 0;
    SendMessageTimeoutW(view, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(start), SMTO_NORMAL, 60000,
                        &n);
    if (std::wstring(start).compare(0, wanted.size(), wanted) == 0) {
      shown = Now();
      break;
    }
    Sleep(5);
  }
  Sleep(300);  // the probers see what follows the capture too
  program.stop = 1;
  bystander.stop = 1;
  WaitForMultipleObjects(2, threads, TRUE, INFINITE);
  idle.stop = 1;
  WaitForSingleObject(idleThread, INFINITE);
  if (!filled || !shown) {
    std::printf("error=%s\n", filled ? "not shown" : "could not copy");
    return 1;
  }
  std::printf("capture_ms=%.0f\nworst_wm_null_ms=%.0f\nidle_window_worst_ms=%.0f\n",
              shown - copied, program.worst, bystander.worst);
  return 0;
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

// What reading one text form costs a fresh process: opening, GetClipboardData and copying the
// text out, the clipboard open throughout; the least a reader that needs that form can spend.
int ReadForm(bool unicode) {
  HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  const double t0 = Now();
  if (!OpenClipboard(owner)) return 1;
  HANDLE h = GetClipboardData(unicode ? CF_UNICODETEXT : CF_TEXT);
  const double t1 = Now();
  size_t bytes = 0;
  if (h) {
    const char* p = static_cast<const char*>(GlobalLock(h));
    std::string copy(p, GlobalSize(h));
    bytes = copy.size();
    GlobalUnlock(h);
  }
  CloseClipboard();
  const double t2 = Now();
  std::printf("form_bytes=%u\nform_get_ms=%.1f\nform_total_ms=%.1f\n",
              static_cast<unsigned>(bytes), t1 - t0, t2 - t0);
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

// Whether slot A's view starts with `tag` now.
bool ViewShows(HWND view, const std::string& tag) {
  wchar_t start[64] = {};
  DWORD_PTR n = 0;
  SendMessageTimeoutW(view, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(start), SMTO_NORMAL, 60000,
                      &n);
  return std::wstring(start).compare(0, tag.size(), std::wstring(tag.begin(), tag.end())) == 0;
}

void PrintSpread(const char* what, const std::vector<double>& ms) {
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("%s=%zu\nmedian_ms=%.1f\nworst_ms=%.1f\nbest_ms=%.1f\nall_ms=", what, ms.size(),
              sorted[sorted.size() / 2], sorted.back(), sorted.front());
  for (double v : ms) std::printf("%.0f ", v);
  std::printf("\n");
}

// n short copies, each a while after the one before (spread over the program's 100 ms tick):
// the time from the copy until slot A's view shows it.
int CopyLatency(int n) {
  HWND form = FindWindowW(L"TForm1", nullptr);
  HWND view = form ? SlotAView(form) : nullptr;
  if (!view || n < 1) {
    std::printf("error=no slot A view\n");
    return 1;
  }
  // This process's first use of the clipboard costs it, not the program, some tens of ms: one
  // copy before the measured ones.
  if (!Fill(6, "warmup")) {
    std::printf("error=could not copy\n");
    return 1;
  }
  std::vector<double> ms, copyMs;
  for (int i = 0; i < n; ++i) {
    const std::string tag = "latency " + std::to_string(i);
    Sleep(static_cast<DWORD>(150 + i * 37 % 100));
    const double copied = Now();  // the copy's own time counts too
    if (!Fill(tag.size(), tag)) {
      std::printf("error=could not copy\n");
      return 1;
    }
    copyMs.push_back(Now() - copied);
    while (!ViewShows(view, tag)) {
      if (Now() - copied > 10000) {
        std::printf("error=not shown\n");
        return 1;
      }
      Sleep(1);
    }
    ms.push_back(Now() - copied);
  }
  PrintSpread("copies", ms);
  std::printf("copy_itself_worst_ms=%.1f\n", *std::max_element(copyMs.begin(), copyMs.end()));
  return 0;
}

// Waits until slot A's view starts with `tag`; prints when, on the GetTickCount clock (which
// under Wine is the system's monotonic clock, so that a Linux program can time an X copy).
int ViewWait(const std::string& tag, DWORD timeout) {
  HWND form = FindWindowW(L"TForm1", nullptr);
  HWND view = form ? SlotAView(form) : nullptr;
  if (!view) {
    std::printf("error=no slot A view\n");
    return 1;
  }
  std::printf("waiting=1\n");
  std::fflush(stdout);
  const DWORD start = GetTickCount();
  while (!ViewShows(view, tag)) {
    if (GetTickCount() - start > timeout) {
      std::printf("error=not shown\n");
      return 1;
    }
    Sleep(1);
  }
  std::printf("shown_tick=%lu\n", GetTickCount());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && !std::strcmp(argv[1], "fill")) return Fill(std::strtoul(argv[2], nullptr, 10)) ? 0 : 1;
  if (argc == 3 && !std::strcmp(argv[1], "probe")) return Probe(std::strtoul(argv[2], nullptr, 10));
  if (argc == 3 && !std::strcmp(argv[1], "fill-unicode"))
    return FillUnicode(std::strtoul(argv[2], nullptr, 10)) ? 0 : 1;
  if (argc == 5 && !std::strcmp(argv[1], "capture"))
    return Capture(std::strtoul(argv[2], nullptr, 10), argv[3], !std::strcmp(argv[4], "unicode"));
  if (argc == 2 && !std::strcmp(argv[1], "read")) return Read();
  if (argc == 3 && !std::strcmp(argv[1], "read-form"))
    return ReadForm(!std::strcmp(argv[2], "unicode"));
  if (argc == 3 && !std::strcmp(argv[1], "chord")) return Chord(std::strtoul(argv[2], nullptr, 10));
  if (argc == 4 && !std::strcmp(argv[1], "chord-latency"))
    return ChordLatency(std::atoi(argv[2]), std::strtoul(argv[3], nullptr, 10));
  if (argc == 3 && !std::strcmp(argv[1], "copy-latency")) return CopyLatency(std::atoi(argv[2]));
  if (argc == 4 && !std::strcmp(argv[1], "view-wait"))
    return ViewWait(argv[2], std::strtoul(argv[3], nullptr, 10));
  std::fprintf(stderr, "usage: win32_probe fill <bytes> | fill-unicode <bytes> | capture <bytes> <tag> <text|unicode>"
               " | probe <ms> | chord <ms> | read | read-form <text|unicode>"
               " | chord-latency <n> <hold-ms> | copy-latency <n> | view-wait <tag> <timeout-ms>\n");
  return 2;
}
