// The clipboard object: text in and out, in both of the system's text forms, with the
// application window as owner.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vcl {

class TClipboard {
 public:
  // The clipboard's text; a text put with no characters is the empty text. Every other answer
  // leaves `text` alone and is no answer about the clipboard's text, never an empty text:
  // NoText when the clipboard holds no text format at all (it was emptied, or holds a picture or
  // files only), CannotOpen while another application holds it, Undelivered when a text is
  // listed but its owner does not give the data, Excluded when its owner marked it as not to be
  // recorded (password managers do): of such a content nothing is read.
  plat::ClipRead GetText(plat::ClipText& text);
  // Empties the clipboard and leaves the text alone on it: the bytes, and the Unicode text when
  // there is one (else the system derives it from the bytes). On success `sequence` is the
  // clipboard's sequence number right after this write, or 0 if that cannot be known.
  plat::ClipWrite SetText(const std::string& ansi, const std::optional<std::u16string>& unicode,
                          std::uint32_t& sequence);
  // Changes whenever anybody changes the clipboard.
  std::uint32_t Sequence();
};

// The one shared instance, created at first use.
TClipboard& Clipboard();

}  // namespace vcl
