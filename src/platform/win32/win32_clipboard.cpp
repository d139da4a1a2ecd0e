// The clipboard: its two text formats, the formats other programs mark their copies with, and
// the retries that its holders make necessary.
#include <cstring>

#include "platform/win32/win32_internal.h"

namespace plat {
namespace {

// Another program, or Wine's own clipboard manager, may hold the clipboard for a moment:
// try at 0, 5, 10, 15 and 20 ms before giving up.
constexpr int kOpenTries = 5;
constexpr DWORD kOpenRetryMs = 5;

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

bool Win32Platform::OpenClipboard(Handle owner) { return OpenWithRetries(win32::ToHwnd(owner)); }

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

ClipData Win32Platform::GetClipboardUnicode(std::u16string& text) {
  return WithClipboardData(CF_UNICODETEXT, [&text](const void* data, std::size_t size) {
    const auto* units = static_cast<const char16_t*>(data);
    const std::size_t count = size / sizeof(char16_t);
    std::size_t length = 0;
    while (length < count && units[length] != 0) ++length;
    text.assign(units, length);
  });
}

ClipData Win32Platform::GetClipboardBytes(std::uint32_t format, std::string& bytes) {
  return WithClipboardData(format, [&bytes](const void* data, std::size_t size) {
    bytes.assign(static_cast<const char*>(data), size);
  });
}

std::u16string Win32Platform::AnsiToUnicode(const std::string& ansi) {
  if (ansi.empty()) return {};
  const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                         nullptr, 0);
  if (length <= 0) return {};
  std::u16string wide(static_cast<std::size_t>(length), u'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                      reinterpret_cast<wchar_t*>(wide.data()), length);
  return wide;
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
