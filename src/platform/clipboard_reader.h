// What a read of the clipboard's text is, for every backend: which content is not to be read
// (marked by its owner), which text forms to fetch, and what is left to do once the clipboard
// is closed again. A backend supplies the open clipboard (ClipboardSource) and runs the read
// where it cannot hold the GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace plat {

// Standard formats a read looks at besides the two text forms.
constexpr std::uint32_t kCfOemText = 7;
constexpr std::uint32_t kCfLocale = 16;

// A read that holds the clipboard open this long while it waits for the content's owner to
// render a text (an owner that hangs, or has stopped answering messages) lets the clipboard go
// again, so that other programs can use it, and reports OwnerHangs; the content is read again
// once that owner has answered, then waiting up to kOwnerAnsweredWaitMs (a slow owner needs the
// time). An owner that hangs again then is given up: no second answer is waited for.
constexpr std::uint32_t kOwnerRenderWaitMs = 250;
constexpr std::uint32_t kOwnerAnsweredWaitMs = 5000;

// The open clipboard, as a read needs it.
class ClipboardSource {
 public:
  // Opens the clipboard for this reader (with the backend's own short retries); false when
  // another program holds it.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual std::uint32_t Sequence() = 0;
  // The formats listed, in the system's order: those the copying program put first, then those
  // the system derives from them (kCfLocale, then the missing text forms).
  virtual std::vector<std::uint32_t> Formats() = 0;
  virtual std::uint32_t RegisterFormat(const std::string& name) = 0;
  // A format's whole block; CF_TEXT up to its first zero byte; CF_UNICODETEXT up to its first
  // zero unit. Nothing is touched unless the answer is Ok.
  virtual ClipData GetBytes(std::uint32_t format, std::string& bytes) = 0;
  virtual ClipData GetAnsi(std::string& text) = 0;
  virtual ClipData GetUnicode(std::u16string& text) = 0;
  // The system's conversions, with the clipboard closed: the code-page text the system derives
  // from a Unicode text for a copy of locale `lcid` (0: the system's own), and whether `unicode`
  // is exactly what it derives from the code-page text `ansi` (in the system's code page).
  virtual std::string AnsiFrom(const std::u16string& unicode, std::uint32_t lcid) = 0;
  virtual bool DerivedFrom(const std::string& ansi, const std::u16string& unicode) = 0;

 protected:
  ~ClipboardSource() = default;
};

// Which text forms a content holds, told by the order of its formats: a form the system derives
// for a copy that lacks it is listed after kCfLocale, with its sibling forms, in the order it
// makes them. Reading such a form makes the system convert the whole text with the clipboard
// open (seconds for a large one); its content is known from the other form anyway.
struct TextForms {
  bool ansi = false, unicode = false;                // listed at all
  bool ansiDerived = false, unicodeDerived = false;  // listed only as the system's derivation
};
TextForms FindTextForms(const std::vector<std::uint32_t>& formats);

// Reads the clipboard's content: its text (exact, in both forms where the code page loses
// something), or why there is none to take. The clipboard is open only for fetching the blocks;
// conversions and comparisons come after it is closed.
ClipboardRead ReadClipboard(ClipboardSource& source);

}  // namespace plat
