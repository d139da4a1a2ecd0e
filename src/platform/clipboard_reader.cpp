#include "platform/clipboard_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace plat {

namespace {

std::size_t Position(const std::vector<std::uint32_t>& formats, std::uint32_t format) {
  return static_cast<std::size_t>(std::find(formats.begin(), formats.end(), format) -
                                  formats.begin());
}

// The marks by which password managers and other programs ask clipboard monitors and histories
// to leave a content alone. The first two count by being there at all; the history mark counts
// when it holds the DWORD 0 (any other value allows recording). A history mark whose data its
// owner does not give cannot be told apart from a 0, so it is taken as one: skipping an ordinary
// copy loses nothing, recording a password would.
bool MarkedNotToRecord(ClipboardSource& c, const std::vector<std::uint32_t>& formats) {
  // Looked up at every read (only a changed clipboard is read): the ids are the system's.
  auto listed = [&](const char* name) {
    const std::uint32_t format = c.RegisterFormat(name);
    return format != 0 && Position(formats, format) < formats.size() ? format : 0;
  };
  if (listed("ExcludeClipboardContentFromMonitorProcessing")) return true;
  if (listed("Clipboard Viewer Ignore")) return true;
  const std::uint32_t history = listed("CanIncludeInClipboardHistory");
  if (!history) return false;
  std::string value;
  if (c.GetBytes(history, value) != ClipData::Ok) return true;
  return value.size() >= 4 && value.compare(0, 4, std::string(4, '\0')) == 0;
}

// Closes the clipboard on every path out of the part of a read that needs it open.
class OpenScope {
 public:
  explicit OpenScope(ClipboardSource& c) : c_(c), open_(c.Open()) {}
  ~OpenScope() { Close(); }
  OpenScope(const OpenScope&) = delete;
  OpenScope& operator=(const OpenScope&) = delete;
  explicit operator bool() const { return open_; }
  void Close() {
    if (open_) c_.Close();
    open_ = false;
  }

 private:
  ClipboardSource& c_;
  bool open_;
};

// What the open clipboard gives: the blocks of the forms the copying program put, copied out.
struct Fetched {
  TextForms forms;
  std::string ansi;
  std::u16string unicode;
  std::uint32_t lcid = 0;
};

ClipRead Fetch(ClipboardSource& c, std::uint32_t& sequence, Fetched& f) {
  OpenScope open(c);
  sequence = c.Sequence();
  if (!open) return ClipRead::CannotOpen;
  const std::vector<std::uint32_t> formats = c.Formats();
  if (MarkedNotToRecord(c, formats)) return ClipRead::Excluded;
  f.forms = FindTextForms(formats);
  if (!f.forms.ansi && !f.forms.unicode) return ClipRead::NoText;
  if (!f.forms.ansiDerived && f.forms.ansi && c.GetAnsi(f.ansi) != ClipData::Ok)
    return ClipRead::Undelivered;
  if (!f.forms.unicodeDerived && f.forms.unicode && c.GetUnicode(f.unicode) != ClipData::Ok)
    return ClipRead::Undelivered;
  if (f.forms.ansiDerived) {
    // The locale of the copy says which code page the system derives its text in.
    std::string locale;
    if (c.GetBytes(kCfLocale, locale) == ClipData::Ok && locale.size() >= 4)
      std::memcpy(&f.lcid, locale.data(), 4);
  }
  return ClipRead::Ok;
}

}  // namespace

TextForms FindTextForms(const std::vector<std::uint32_t>& formats) {
  const std::size_t n = formats.size();
  const std::size_t text = Position(formats, kCfText), unicode = Position(formats, kCfUnicodeText),
                    locale = Position(formats, kCfLocale);
  TextForms forms;
  forms.ansi = text < n;
  forms.unicode = unicode < n;
  if (forms.ansi && forms.unicode && locale < n) {
    // Unicode-only copy: UNICODETEXT ... LOCALE, TEXT, OEMTEXT.
    forms.ansiDerived = unicode < locale && text == locale + 1;
    // Code-page copy: TEXT ... LOCALE, [OEMTEXT,] UNICODETEXT.
    forms.unicodeDerived =
        text < locale && unicode > locale &&
        std::all_of(formats.begin() + static_cast<std::ptrdiff_t>(locale) + 1,
                    formats.begin() + static_cast<std::ptrdiff_t>(unicode),
                    [](std::uint32_t f) { return f == kCfOemText; });
  }
  return forms;
}

ClipboardRead ReadClipboard(ClipboardSource& c) {
  ClipboardRead read;
  try {
    Fetched f;
    read.status = Fetch(c, read.sequence, f);
    if (read.status != ClipRead::Ok) return read;
    // The clipboard is closed again: what is left takes only time.
    if (f.forms.ansiDerived) f.ansi = c.AnsiFrom(f.unicode, f.lcid);
    // The Unicode text is kept only when the bytes would not give it back: then it holds what
    // the code page lost. A form the system derived gives nothing the bytes do not.
    if (f.forms.unicode && !f.forms.unicodeDerived && !c.DerivedFrom(f.ansi, f.unicode))
      read.text.unicode = std::move(f.unicode);
    read.text.ansi = std::move(f.ansi);
  } catch (const std::bad_alloc&) {
    read.status = ClipRead::NoMemory;
    read.text = {};
  } catch (const std::length_error&) {  // a text larger than a string can hold
    read.status = ClipRead::NoMemory;
    read.text = {};
  }
  return read;
}

}  // namespace plat
