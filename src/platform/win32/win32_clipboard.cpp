// The clipboard: its two text formats, the formats other programs mark their copies with, and
// the retries that its holders make necessary.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win32/win32_internal.h"

namespace plat {
namespace {

// Another program, or Wine's own clipboard manager, may hold the clipboard for a moment:
// try at 0, 5, 10, 15 and 20 ms before giving up.
constexpr int kOpenTries = 5;
constexpr DWORD kOpenRetryMs = 5;

// Reading a text the owner renders late sends the owner a message and waits for its answer with
// no time limit, the clipboard open all the while. An owner that does not answer at once would
// keep us there for as long as it hangs: Wine's own clipboard bridge, for one, now and then stops
// answering for many seconds just after an X application takes the clipboard. For a read, such
// an owner counts as holding the clipboard, and the next tick asks again. A write goes ahead: the
// system limits what it waits for there, and the switch must not wait for another program. Our
// own windows need not be asked.
constexpr UINT kOwnerAnswerMs = 250;

bool OwnerAnswers() {
  HWND owner = GetClipboardOwner();
  if (!owner || GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId()) return true;
  DWORD_PTR result = 0;
  // SMTO_BLOCK: none of our own handlers runs while we wait.
  return SendMessageTimeoutW(owner, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, kOwnerAnswerMs,
                             &result) != 0;
}

bool OpenWithRetries(HWND owner) {
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    if (attempt > 0) Sleep(kOpenRetryMs);
    if (::OpenClipboard(owner)) return true;
  }
  return false;
}

class GlobalLockScope {
 public:
  explicit GlobalLockScope(HGLOBAL block) : block_(block), data_(GlobalLock(block)) {}
  ~GlobalLockScope() {
    if (data_) GlobalUnlock(block_);
  }
  GlobalLockScope(const GlobalLockScope&) = delete;
  GlobalLockScope& operator=(const GlobalLockScope&) = delete;
  void* Data() const { return data_; }

 private:
  HGLOBAL block_;
  void* data_;
};

}  // namespace

bool Win32Platform::OpenClipboard(Handle owner) {
  return OwnerAnswers() && OpenWithRetries(win32::ToHwnd(owner));
}

void Win32Platform::CloseClipboard() { ::CloseClipboard(); }

bool Win32Platform::ClipboardHasFormat(std::uint32_t format) {
  return IsClipboardFormatAvailable(format) != FALSE;
}

std::uint32_t Win32Platform::RegisterClipboardFormat(const std::string& name) {
  return ::RegisterClipboardFormatA(name.c_str());
}

namespace {

// The data of a format as a locked block. A NULL from GetClipboardData for a format that is
// listed means its owner did not render it (delayed rendering that failed or timed out): that
// is no answer, not an absent format.
template <typename Fn>
ClipData WithClipboardData(UINT format, Fn&& use) {
  HANDLE block = GetClipboardData(format);
  if (!block) return IsClipboardFormatAvailable(format) ? ClipData::Undelivered : ClipData::Absent;
  GlobalLockScope lock(block);
  if (!lock.Data()) return ClipData::Undelivered;
  // GlobalSize() may be larger than what the writer asked for, and the writer need not have put
  // a zero at the end: the callers stop at the first zero, never past the block.
  use(lock.Data(), static_cast<std::size_t>(GlobalSize(block)));
  return ClipData::Ok;
}

// Is `units` exactly what MultiByteToWideChar makes of `ansi` in the ANSI code page? Every ANSI
// code page of Windows keeps the bytes below 0x80 as they are, so those are compared directly;
// the rest is converted and compared a run at a time, each run ending on a character boundary.
// No copy of a long text is made.
bool DerivedFrom(const std::string& ansi, const char16_t* units, std::size_t length) {
  constexpr std::size_t kRun = 64 * 1024;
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

}  // namespace

ClipData Win32Platform::GetClipboardAnsi(std::string& text) {
  return WithClipboardData(CF_TEXT, [&text](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    const void* zero = std::memchr(bytes, 0, size);
    const std::size_t length =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : size;
    text.assign(bytes, length);  // may throw; the lock is still let go
  });
}

ClipData Win32Platform::GetClipboardBytes(std::uint32_t format, std::string& bytes) {
  return WithClipboardData(format, [&bytes](const void* data, std::size_t size) {
    bytes.assign(static_cast<const char*>(data), size);
  });
}

ClipData Win32Platform::GetClipboardUnicodeBeyond(const std::string& ansi,
                                                  std::optional<std::u16string>& beyond) {
  return WithClipboardData(CF_UNICODETEXT, [&](const void* data, std::size_t size) {
    const auto* units = static_cast<const char16_t*>(data);
    const std::size_t count = size / sizeof(char16_t);
    std::size_t length = 0;
    while (length < count && units[length] != 0) ++length;
    beyond.reset();
    if (!DerivedFrom(ansi, units, length)) beyond.emplace(units, length);
  });
}

namespace {

// A movable block holding `size` bytes of `data` and then a zero unit; null without memory.
HGLOBAL TextBlock(const void* data, std::size_t size, std::size_t zeroSize) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size + zeroSize);
  if (!block) return nullptr;
  GlobalLockScope lock(block);
  if (!lock.Data()) {
    GlobalFree(block);
    return nullptr;
  }
  auto* bytes = static_cast<char*>(lock.Data());
  std::memcpy(bytes, data, size);
  std::memset(bytes + size, 0, zeroSize);
  return block;
}

ClipWrite WriteText(HWND owner, const std::string& ansi, const std::u16string* unicode) {
  if (!OpenWithRetries(owner)) return ClipWrite::CannotOpen;
  struct Close {
    ~Close() { ::CloseClipboard(); }
  } closeOnEveryPath;

  // Every block is had before the clipboard is emptied, so a lack of memory changes nothing.
  HGLOBAL ansiBlock = TextBlock(ansi.data(), ansi.size(), 1);
  if (!ansiBlock) return ClipWrite::NoMemory;
  HGLOBAL unicodeBlock = nullptr;
  if (unicode) {
    unicodeBlock = TextBlock(unicode->data(), unicode->size() * sizeof(char16_t), sizeof(char16_t));
    if (!unicodeBlock) {
      GlobalFree(ansiBlock);
      return ClipWrite::NoMemory;
    }
  }
  EmptyClipboard();
  if (!SetClipboardData(CF_TEXT, ansiBlock)) {
    GlobalFree(ansiBlock);  // still ours: the system took nothing
    if (unicodeBlock) GlobalFree(unicodeBlock);
    return ClipWrite::Failed;
  }
  if (unicodeBlock && !SetClipboardData(CF_UNICODETEXT, unicodeBlock)) {
    GlobalFree(unicodeBlock);
    // Only the code-page text is there, and the system would derive a lossy Unicode text from
    // it: take it away again rather than leave a changed text.
    EmptyClipboard();
    return ClipWrite::Failed;
  }
  return ClipWrite::Ok;  // the blocks belong to the system now
}

}  // namespace

ClipWrite Win32Platform::WriteClipboardText(Handle owner, const std::string& ansi,
                                            const std::u16string* unicode,
                                            std::uint32_t& sequence) {
  sequence = 0;
  HWND ownerWnd = win32::ToHwnd(owner);
  const ClipWrite result = WriteText(ownerWnd, ansi, unicode);
  if (result != ClipWrite::Ok || !ownerWnd) return result;
  // The number is final only once the clipboard is closed (Wine counts the close as a change
  // too), and by then another program may have written. The emptying made our window the
  // owner; if it still is, with the number unchanged around that look, the number is ours.
  const DWORD seq = GetClipboardSequenceNumber();
  if (GetClipboardOwner() == ownerWnd && GetClipboardSequenceNumber() == seq) sequence = seq;
  return result;
}

std::uint32_t Win32Platform::ClipboardSequence() { return GetClipboardSequenceNumber(); }

}  // namespace plat
