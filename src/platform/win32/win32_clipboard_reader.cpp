// The clipboard's reader: a thread of its own with a message-only window, so that no owner can
// hold the GUI; the guard on its wait for an owner, the hand-over of what it read, and the
// clipboard's change notices.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/clipboard_reader.h"
#include "platform/win32/win32_internal.h"

namespace plat {
namespace {

class Lock {
 public:
  explicit Lock(CRITICAL_SECTION& cs) : cs_(cs) { EnterCriticalSection(&cs_); }
  ~Lock() { LeaveCriticalSection(&cs_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  CRITICAL_SECTION& cs_;
};

}  // namespace

namespace win32 {

constexpr UINT kMsgRead = WM_APP + 1;     // to a reader: read now (wParam: the read's number)
constexpr UINT kMsgAbandon = WM_APP + 2;  // to a reader: let the clipboard go (wParam: number)

// What the readers and the GUI thread share: finished reads, in order, and the reader whose
// read is under way. Kept alive by every reader thread, so that a reader left waiting for a
// hung owner can still hand in its answer, whatever became of the platform meanwhile.
struct ClipboardReaders {
  CRITICAL_SECTION lock;
  std::deque<ClipboardRead> done;
  // A finished read that could not be kept for lack of memory: given after `done` as a read
  // that found no memory, which needs nothing more to be kept.
  bool lostForMemory = false;
  std::uint32_t lostSequence = 0;
  // A content whose owner hung once: its next read waits for the owner as long as it takes.
  std::uint32_t patientSequence = 0;
  bool patientValid = false;
  ClipboardReaders() { InitializeCriticalSection(&lock); }
  ~ClipboardReaders() { DeleteCriticalSection(&lock); }
  ClipboardReaders(const ClipboardReaders&) = delete;
  ClipboardReaders& operator=(const ClipboardReaders&) = delete;
};

// One reader: a thread with a message-only window of its own, which it opens the clipboard with.
struct Reader {
  std::shared_ptr<ClipboardReaders> shared;
  HWND window = nullptr;
  HANDLE ready = nullptr;
  // Under shared->lock:
  HWND notify = nullptr;
  WPARAM read = 0;         // number of the read under way
  bool holding = false;    // the clipboard is open for this reader
  bool patient = false;    // this read may wait for its owner as long as it takes
  bool abandoned = false;  // its read let the clipboard go while the owner did not answer
  std::uint32_t sequence = 0;
  HANDLE watchdog = nullptr;
};

}  // namespace win32

namespace {

using win32::Reader;

// Hands a finished read to the GUI thread. Nothing may escape the reader's thread (it would end
// the process), and a lack of memory here (likely right after a huge read) must still end the
// read: its text goes, and the read is reported as one that found no memory. The notice may be
// lost (a full queue); the poll's next look takes the read all the same.
void Deliver(Reader& r, ClipboardRead read) noexcept {
  HWND notify;
  {
    Lock lock(r.shared->lock);
    try {
      if (win32::TestSwitches().failedDeliveries > 0) {
        --win32::TestSwitches().failedDeliveries;
        throw std::bad_alloc();
      }
      r.shared->done.push_back(std::move(read));
    } catch (...) {
      read.text = {};
      r.shared->lostForMemory = true;
      r.shared->lostSequence = read.sequence;
    }
    notify = r.notify;
  }
  if (win32::TestSwitches().withheldReadNotices > 0) {
    --win32::TestSwitches().withheldReadNotices;
    return;
  }
  PostMessageW(notify, win32::kMsgClipboardRead, 0, 0);
}

// A read that has held the clipboard open kOwnerRenderWaitMs: if it is still waiting for the
// content's owner to render, its thread takes this message inside that wait (a thread waiting
// for an answer to a sent message takes the messages sent to it) and lets the clipboard go.
// A reader that is busy copying a large text takes it only afterwards, and ignores it.
void CALLBACK Watchdog(void* param, BOOLEAN) {
  auto* r = static_cast<Reader*>(param);
  WPARAM read;
  {
    Lock lock(r->shared->lock);
    read = r->read;
  }
  SendNotifyMessageW(r->window, win32::kMsgAbandon, read, 0);
}

// The open clipboard as the reader thread sees it.
class Win32Source final : public ClipboardSource {
 public:
  explicit Win32Source(Reader& r) : r_(r) {}

  bool Open() override {
    if (!win32::OpenClipboardWithRetries(::OpenClipboard, r_.window)) return false;
    Lock lock(r_.shared->lock);
    r_.holding = true;
    r_.sequence = GetClipboardSequenceNumber();
    r_.patient = r_.shared->patientValid && r_.shared->patientSequence == r_.sequence;
    // Every read is guarded: one whose guard cannot be made could wait for an owner forever,
    // so it fails as if the clipboard were held, and the next look tries again.
    const bool guarded =
        !win32::TestSwitches().failGuardTimer &&
        CreateTimerQueueTimer(&r_.watchdog, nullptr, Watchdog, &r_,
                              r_.patient ? kOwnerAnsweredWaitMs : kOwnerRenderWaitMs, 0,
                              WT_EXECUTEONLYONCE);
    if (!guarded) {
      r_.watchdog = nullptr;
      r_.holding = false;
      ::CloseClipboard();
      return false;
    }
    return true;
  }
  void Close() override {
    HANDLE watchdog;
    {
      Lock lock(r_.shared->lock);
      if (r_.holding) ::CloseClipboard();
      r_.holding = false;
      watchdog = std::exchange(r_.watchdog, nullptr);
    }
    // Waits for a callback under way (it only sends a note), so that none outlives the reader.
    if (watchdog) DeleteTimerQueueTimer(nullptr, watchdog, INVALID_HANDLE_VALUE);
  }
  std::uint32_t Sequence() override { return GetClipboardSequenceNumber(); }
  std::vector<std::uint32_t> Formats() override {
    std::vector<std::uint32_t> formats;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) formats.push_back(f);
    return formats;
  }
  std::uint32_t RegisterFormat(const std::string& name) override {
    return ::RegisterClipboardFormatA(name.c_str());
  }
  ClipData GetBytes(std::uint32_t format, std::string& bytes) override {
    return WithData(format, [&bytes](const void* data, std::size_t size) {
      bytes.assign(static_cast<const char*>(data), size);
    });
  }
  ClipData GetAnsi(std::string& text) override {
    return WithData(CF_TEXT, [&text](const void* data, std::size_t size) {
      const auto* bytes = static_cast<const char*>(data);
      const void* zero = std::memchr(bytes, 0, size);
      text.assign(bytes, zero ? static_cast<const char*>(zero) - bytes : size);
    });
  }
  ClipData GetUnicode(std::u16string& text) override {
    return WithData(CF_UNICODETEXT, [&text](const void* data, std::size_t size) {
      const auto* units = static_cast<const char16_t*>(data);
      const std::size_t count = size / sizeof(char16_t);
      std::size_t length = 0;
      while (length < count && units[length] != 0) ++length;
      text.assign(units, length);
    });
  }
  std::string AnsiFrom(const std::u16string& unicode, std::uint32_t lcid) override;
  bool DerivedFrom(const std::string& ansi, const std::u16string& unicode) override;

 private:
  // The data of a format as a locked block. A NULL from GetClipboardData for a format that is
  // listed means its owner did not render it (delayed rendering that failed or timed out, or
  // a read that let the clipboard go meanwhile): that is no answer, not an absent format.
  // GlobalSize() may be larger than what the writer asked for, and the writer need not have put
  // a zero at the end: the callers stop at the first zero, never past the block.
  template <typename Fn>
  ClipData WithData(UINT format, Fn&& use) {
    HANDLE block = GetClipboardData(format);
    if (!Holding()) return ClipData::Undelivered;
    if (!block) return IsClipboardFormatAvailable(format) ? ClipData::Undelivered : ClipData::Absent;
    win32::GlobalLockScope lock(block);
    if (!lock.Data()) return ClipData::Undelivered;
    use(lock.Data(), static_cast<std::size_t>(GlobalSize(block)));  // may throw; the lock goes
    return ClipData::Ok;
  }
  bool Holding() {
    Lock lock(r_.shared->lock);
    return r_.holding;
  }

  Reader& r_;
};

std::string Win32Source::AnsiFrom(const std::u16string& unicode, std::uint32_t lcid) {
  UINT codepage = CP_ACP;
  if (lcid != 0 && !GetLocaleInfoW(lcid, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                                   reinterpret_cast<LPWSTR>(&codepage),
                                   sizeof codepage / sizeof(WCHAR)))
    codepage = CP_ACP;
  if (unicode.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(unicode.data());
  const int units = static_cast<int>(unicode.size());
  const int n = WideCharToMultiByte(codepage, 0, wide, units, nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<std::size_t>(std::max(n, 0)), '\0');
  if (n > 0) WideCharToMultiByte(codepage, 0, wide, units, ansi.data(), n, nullptr, nullptr);
  ansi.resize(std::min(ansi.size(), ansi.find('\0')));  // in place: no copy of a large text
  return ansi;
}

// Is `units` exactly what MultiByteToWideChar makes of `ansi` in the ANSI code page? Every ANSI
// code page of Windows keeps the bytes below 0x80 as they are, so those are compared directly;
// the rest is converted and compared a run at a time, each run ending on a character boundary.
// No copy of a long text is made.
bool Win32Source::DerivedFrom(const std::string& ansi, const std::u16string& unicode) {
  constexpr std::size_t kRun = 64 * 1024;
  const char16_t* units = unicode.data();
  const std::size_t length = unicode.size();
  bool lead[256];
  for (int b = 0; b < 256; ++b) lead[b] = IsDBCSLeadByte(static_cast<BYTE>(b)) != FALSE;
  std::vector<wchar_t> converted;
  const auto* bytes = reinterpret_cast<const unsigned char*>(ansi.data());
  const std::size_t size = ansi.size();
  std::size_t at = 0, done = 0;
  while (at < size) {
    if (bytes[at] < 0x80) {
      if (done == length || units[done] != bytes[at]) return false;
      ++at;
      ++done;
      continue;
    }
    std::size_t end = at;
    while (end < size && bytes[end] >= 0x80 && end - at < kRun)
      end = std::min(end + (lead[bytes[end]] ? 2 : 1), size);
    if (converted.size() < end - at + 2) converted.resize(end - at + 2);
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data() + at, static_cast<int>(end - at),
                                      converted.data(), static_cast<int>(converted.size()));
    if (n <= 0) return false;  // cannot tell: keep the Unicode text, which loses nothing
    const auto count = static_cast<std::size_t>(n);
    if (count > length - done ||
        std::memcmp(converted.data(), units + done, count * sizeof(char16_t)) != 0)
      return false;
    done += count;
    at = end;
  }
  return done == length;
}

LRESULT CALLBACK ReaderWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != win32::kMsgAbandon) return DefWindowProcW(hwnd, msg, wp, lp);
  auto* r = reinterpret_cast<Reader*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!r) return 0;
  std::uint32_t sequence;
  {
    Lock lock(r->shared->lock);
    if (!r->holding || r->read != wp) return 0;
    // Here inside the wait for the owner: the clipboard is let go, the wait goes on.
    ::CloseClipboard();
    r->holding = false;
    r->abandoned = true;
    sequence = r->sequence;
    r->shared->patientSequence = sequence;
    r->shared->patientValid = true;
  }
  Deliver(*r, {sequence, ClipRead::OwnerHangs, {}});
  return 0;
}

DWORD WINAPI ReaderThread(void* param) {
  // The thread's own reference: the reader outlives the platform's interest in it.
  std::unique_ptr<std::shared_ptr<Reader>> owned(static_cast<std::shared_ptr<Reader>*>(param));
  Reader& r = **owned;
  r.window = CreateWindowExW(0, L"QuintorbClipboardReader", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  if (r.window) SetWindowLongPtrW(r.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&r));
  SetEvent(r.ready);
  if (!r.window) return 1;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message != win32::kMsgRead) {
      DispatchMessageW(&msg);
      continue;
    }
    ClipboardRead read;
    try {
      Win32Source source(r);
      read = ReadClipboard(source);
    } catch (...) {
      // Whatever else a read can throw (it closed the clipboard on its way out) ends it as a
      // content that gave no text; nothing leaves this thread.
      read = {GetClipboardSequenceNumber(), ClipRead::Undelivered, {}};
    }
    bool abandoned, patient;
    {
      Lock lock(r.shared->lock);
      abandoned = r.abandoned;
      patient = r.patient;
    }
    if (abandoned) {
      // Its owner has answered at last: the content can be read again, by a reader of its own,
      // unless that was the read that waited longer for it.
      if (!patient) Deliver(r, {read.sequence, ClipRead::OwnerAnswered, {}});
      break;
    }
    Deliver(r, std::move(read));
  }
  DestroyWindow(r.window);
  return 0;
}

}  // namespace

namespace win32 {

// The GUI thread's side of the readers.
struct ClipboardReaderHost {
  std::shared_ptr<ClipboardReaders> shared = std::make_shared<ClipboardReaders>();
  std::shared_ptr<Reader> current;  // the reader of the next read; null until one is needed
  bool busy = false;                // a read was started and its answer not taken yet
  WPARAM reads = 0;

  // A reader that is free to read: the current one, or a new one when there is none or it was
  // left waiting for a hung owner.
  Reader* Free() {
    if (current) {
      Lock lock(shared->lock);
      if (!current->abandoned) return current.get();
    }
    static bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = ReaderWindowProc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"QuintorbClipboardReader";
      return RegisterClassW(&wc) != 0;
    }();
    if (!registered) return nullptr;
    auto reader = std::make_shared<Reader>();
    reader->shared = shared;
    reader->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!reader->ready) return nullptr;
    auto* param = new std::shared_ptr<Reader>(reader);
    HANDLE thread = CreateThread(nullptr, 0, ReaderThread, param, 0, nullptr);
    if (!thread) {
      delete param;
      CloseHandle(reader->ready);
      return nullptr;
    }
    CloseHandle(thread);
    WaitForSingleObject(reader->ready, INFINITE);  // the thread's first few instructions
    CloseHandle(reader->ready);
    reader->ready = nullptr;
    if (!reader->window) return nullptr;
    current = reader;
    return current.get();
  }
};

ClipboardReaderHost* NewReaderHost() { return new ClipboardReaderHost; }

void DeleteReaderHost(ClipboardReaderHost* host) {
  // A reader thread that waits in its loop ends with its window; one waiting for a hung owner
  // keeps what it uses alive and ends when it returns.
  if (host->current) PostMessageW(host->current->window, WM_QUIT, 0, 0);
  delete host;
}

}  // namespace win32

win32::ClipboardReaderHost& Win32Platform::State::ClipboardReaders() {
  if (!readers) readers = win32::NewReaderHost();
  return *readers;
}

bool Win32Platform::StartClipboardRead(Handle notify) {
  win32::ClipboardReaderHost& host = state_->ClipboardReaders();
  if (host.busy) return false;
  Reader* r = host.Free();
  if (!r) return false;
  {
    Lock lock(host.shared->lock);
    r->notify = win32::ToHwnd(notify);
    r->read = ++host.reads;
  }
  if (!PostMessageW(r->window, win32::kMsgRead, r->read, 0)) return false;
  host.busy = true;
  return true;
}

bool Win32Platform::TakeClipboardRead(ClipboardRead& read) {
  win32::ClipboardReaderHost& host = state_->ClipboardReaders();
  Lock lock(host.shared->lock);
  if (!host.shared->done.empty()) {
    read = std::move(host.shared->done.front());
    host.shared->done.pop_front();
  } else if (host.shared->lostForMemory) {
    host.shared->lostForMemory = false;
    read = {host.shared->lostSequence, ClipRead::NoMemory, {}};
  } else {
    return false;
  }
  // Every answer but a late one from a reader that was left behind ends the read under way.
  if (read.status != ClipRead::OwnerAnswered) host.busy = false;
  return true;
}

namespace win32 {

bool ReaderHoldsClipboard(ClipboardReaderHost& host) {
  HWND holder = GetOpenClipboardWindow();
  if (!holder || !host.current) return false;
  Lock lock(host.shared->lock);
  return holder == host.current->window;
}

Switches& TestSwitches() {
  static Switches switches;
  return switches;
}

}  // namespace win32

std::uint32_t Win32Platform::ClipboardSequence() { return GetClipboardSequenceNumber(); }

bool Win32Platform::ListenToClipboard(Handle w) {
  return state_->addClipboardListener && state_->addClipboardListener(win32::ToHwnd(w));
}

}  // namespace plat
