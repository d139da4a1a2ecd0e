#include "vcl/Clipbrd.h"

#include "vcl/Forms.h"

namespace vcl {

namespace {

plat::Handle Owner() { return Application ? Application->Handle() : 0; }

// Closes the clipboard on every path out of a read, exceptions included.
class OpenScope {
 public:
  explicit OpenScope(plat::Platform& p) : p_(p), open_(p.OpenClipboard(Owner())) {}
  ~OpenScope() {
    if (open_) p_.CloseClipboard();
  }
  OpenScope(const OpenScope&) = delete;
  OpenScope& operator=(const OpenScope&) = delete;
  explicit operator bool() const { return open_; }

 private:
  plat::Platform& p_;
  bool open_;
};

// The marks by which password managers and other programs ask clipboard monitors and histories
// to leave a content alone. The first two count by being there at all; the history mark counts
// when it holds the DWORD 0 (any other value allows recording). A history mark whose data its
// owner does not give cannot be told apart from a 0, so it is taken as one: skipping an ordinary
// copy loses nothing, recording a password would.
bool MarkedNotToRecord(plat::Platform& p) {
  // Looked up at every read (only a changed clipboard is read): the ids are the system's.
  auto listed = [&p](const char* name) {
    const std::uint32_t format = p.RegisterClipboardFormat(name);
    return format != 0 && p.ClipboardHasFormat(format) ? format : 0;
  };
  if (listed("ExcludeClipboardContentFromMonitorProcessing")) return true;
  if (listed("Clipboard Viewer Ignore")) return true;
  const std::uint32_t history = listed("CanIncludeInClipboardHistory");
  if (!history) return false;
  std::string value;
  if (p.GetClipboardBytes(history, value) != plat::ClipData::Ok) return true;
  return value.size() >= 4 && value.compare(0, 4, std::string(4, '\0')) == 0;
}

}  // namespace

plat::ClipRead TClipboard::GetText(plat::ClipText& text) {
  plat::Platform& p = plat::Current();
  OpenScope open(p);
  if (!open) return plat::ClipRead::CannotOpen;
  if (MarkedNotToRecord(p)) return plat::ClipRead::Excluded;

  plat::ClipText read;
  switch (p.GetClipboardAnsi(read.ansi)) {
    case plat::ClipData::Ok: break;
    case plat::ClipData::Absent: return plat::ClipRead::NoText;
    case plat::ClipData::Undelivered: return plat::ClipRead::Undelivered;
  }
  // The system offers a Unicode text beside every code-page text. It is kept only when the
  // bytes would not give it back: then it holds what the code page lost.
  switch (p.GetClipboardUnicodeBeyond(read.ansi, read.unicode)) {
    case plat::ClipData::Ok:
    case plat::ClipData::Absent: break;
    case plat::ClipData::Undelivered: return plat::ClipRead::Undelivered;
  }
  text = std::move(read);
  return plat::ClipRead::Ok;
}

plat::ClipWrite TClipboard::SetText(const std::string& ansi,
                                    const std::optional<std::u16string>& unicode,
                                    std::uint32_t& sequence) {
  return plat::Current().WriteClipboardText(Owner(), ansi, unicode ? &*unicode : nullptr,
                                            sequence);
}

std::uint32_t TClipboard::Sequence() { return plat::Current().ClipboardSequence(); }

TClipboard& Clipboard() {
  static TClipboard instance;
  return instance;
}

}  // namespace vcl
