// The clipboard object: text in and out, in both of the system's text forms. Reading happens
// away from the GUI thread, because it depends on other programs; writing is done at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace components {

class TClipboard {
 public:
  // Starts reading the clipboard's content away from the GUI thread; false while a read is
  // under way. `notify` gets EventKind::ClipboardRead when it has finished, and whenever the
  // reader lets the clipboard go again; TakeRead then gives what was read (see ClipRead:
  // besides the text, why there is none to take).
  bool StartRead(plat::Handle notify);
  bool TakeRead(plat::ClipboardRead& read);
  // Empties the clipboard and leaves the text alone on it: the bytes, and the Unicode text when
  // there is one (else the system derives it from the bytes), with the owner window (SetOwner)
  // as owner. On success `sequence` is the clipboard's sequence number right after this write,
  // or 0 if that cannot be known.
  plat::ClipWrite SetText(const std::string& ansi, const std::optional<std::u16string>& unicode,
                          std::uint32_t& sequence);
  // Changes whenever anybody changes the clipboard.
  std::uint32_t Sequence();

  // The window that owns what the program writes: the application window, which the
  // application object names here while it exists (0: none).
  void SetOwner(plat::Handle window) { owner_ = window; }

 private:
  plat::Handle owner_ = 0;
};

// The one shared instance, created at first use.
TClipboard& Clipboard();

}  // namespace components
