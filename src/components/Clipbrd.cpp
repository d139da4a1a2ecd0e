/*
 * Each clipboard operation goes to the current platform. SetText also passes the owner window and
 * the Unicode text as a pointer, which is null when there is none.
 */
#include "components/Clipbrd.h"

namespace components {

bool TClipboard::StartRead(plat::Handle notify) {
  return plat::Current().StartClipboardRead(notify);
}

bool TClipboard::TakeRead(plat::ClipboardRead& read) {
  return plat::Current().TakeClipboardRead(read);
}

plat::ClipWrite TClipboard::SetText(const std::string& ansi,
                                    const std::optional<std::u16string>& unicode,
                                    std::uint32_t& sequence) {
  return plat::Current().WriteClipboardText(owner_, ansi, unicode ? &*unicode : nullptr, sequence);
}

std::uint32_t TClipboard::Sequence() { return plat::Current().ClipboardSequence(); }

TClipboard& Clipboard() {
  // Made on the first call; later calls share it.
  static TClipboard instance;
  return instance;
}

}  // namespace components
