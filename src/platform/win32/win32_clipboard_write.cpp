// The clipboard's write, on the GUI thread: the blocks of the text's two forms and of the marks
// that keep it out of the clipboard history, had before the clipboard is emptied; and the retries
// that the clipboard's other holders make necessary (shared with the reader).
#include <cstring>
#include <string>

#include "platform/win32/win32_internal.h"

namespace plat {

namespace win32 {

// Another program, or Wine's own clipboard manager, may hold the clipboard for a moment:
// try at 0, 5, 10, 15 and 20 ms before giving up.
constexpr int kOpenTries = 5;
constexpr DWORD kOpenRetryMs = 5;

bool OpenClipboardWithRetries(BOOL(WINAPI* open)(HWND), HWND owner) {
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    if (attempt > 0) Sleep(kOpenRetryMs);
    if (open(owner)) return true;
  }
  return false;
}

}  // namespace win32

namespace {

// A movable block holding `size` bytes of `data` and then a zero unit; null without memory.
HGLOBAL TextBlock(const void* data, std::size_t size, std::size_t zeroSize) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size + zeroSize);
  if (!block) return nullptr;
  win32::GlobalLockScope lock(block);
  if (!lock.Data()) {
    GlobalFree(block);
    return nullptr;
  }
  auto* bytes = static_cast<char*>(lock.Data());
  std::memcpy(bytes, data, size);
  std::memset(bytes + size, 0, zeroSize);
  return block;
}

}  // namespace

namespace win32 {

const ClipboardWriteCalls kSystemClipboard{::OpenClipboard, ::EmptyClipboard, ::SetClipboardData,
                                           ::CloseClipboard};

ClipWrite WriteClipboardText(const ClipboardWriteCalls& sys, HWND owner, const std::string& ansi,
                             const std::u16string* unicode) {
  if (!OpenClipboardWithRetries(sys.open, owner)) return ClipWrite::CannotOpen;
  struct Close {
    BOOL(WINAPI* close)();
    ~Close() { close(); }
  } closeOnEveryPath{sys.close};

  // Every block is had before the clipboard is emptied, so a lack of memory changes nothing.
  struct Blocks {
    HGLOBAL ansi = nullptr, unicode = nullptr, marks[2] = {};
    ~Blocks() {  // what the system did not take
      for (HGLOBAL b : {ansi, unicode, marks[0], marks[1]})
        if (b) GlobalFree(b);
    }
  } blocks;
  blocks.ansi = TextBlock(ansi.data(), ansi.size(), 1);
  if (!blocks.ansi) return ClipWrite::NoMemory;
  if (unicode) {
    blocks.unicode =
        TextBlock(unicode->data(), unicode->size() * sizeof(char16_t), sizeof(char16_t));
    if (!blocks.unicode) return ClipWrite::NoMemory;
  }
  // The program only ever puts back a text that was copied before: the system's clipboard
  // history and cloud clipboard are told not to record it again (a DWORD 0 in each format).
  const UINT markFormats[2] = {RegisterClipboardFormatW(L"CanIncludeInClipboardHistory"),
                               RegisterClipboardFormatW(L"CanUploadToCloudClipboard")};
  const DWORD no = 0;
  for (int i = 0; i < 2; ++i) {
    blocks.marks[i] = TextBlock(&no, sizeof no, 0);
    if (!blocks.marks[i]) return ClipWrite::NoMemory;
  }
  if (!sys.empty()) {
    // The content is as it was: ours put beside it would mix two copies. Nothing changed, as
    // when the clipboard cannot be opened, and the write may be tried again.
    return ClipWrite::CannotOpen;
  }
  if (!sys.set(CF_TEXT, blocks.ansi)) return ClipWrite::Failed;  // the system took nothing
  blocks.ansi = nullptr;
  if (blocks.unicode) {
    if (!sys.set(CF_UNICODETEXT, blocks.unicode)) {
      // Only the code-page text is there, and the system would derive a lossy Unicode text
      // from it: take it away again rather than leave a changed text. (Should even that be
      // refused, the write is reported failed all the same.)
      sys.empty();
      return ClipWrite::Failed;
    }
    blocks.unicode = nullptr;
  }
  // The text is there; a mark the system refuses only lets a history record it.
  for (int i = 0; i < 2; ++i)
    if (markFormats[i] && sys.set(markFormats[i], blocks.marks[i])) blocks.marks[i] = nullptr;
  return ClipWrite::Ok;
}

}  // namespace win32

ClipWrite Win32Platform::WriteClipboardText(Handle owner, const std::string& ansi,
                                            const std::u16string* unicode,
                                            std::uint32_t& sequence) {
  sequence = 0;
  if (win32::ReaderHoldsClipboard(state_->ClipboardReaders())) return ClipWrite::ReaderBusy;
  HWND ownerWnd = win32::ToHwnd(owner);
  const ClipWrite result =
      win32::WriteClipboardText(win32::kSystemClipboard, ownerWnd, ansi, unicode);
  if (result == ClipWrite::CannotOpen && win32::ReaderHoldsClipboard(state_->ClipboardReaders()))
    return ClipWrite::ReaderBusy;
  if (result != ClipWrite::Ok || !ownerWnd) return result;
  // The number is final only once the clipboard is closed (Wine counts the close as a change
  // too), and by then another program may have written. The emptying made our window the
  // owner; if it still is, with the number unchanged around that look, the number is ours.
  const DWORD seq = GetClipboardSequenceNumber();
  if (GetClipboardOwner() == ownerWnd && GetClipboardSequenceNumber() == seq) sequence = seq;
  return result;
}

}  // namespace plat
