// The headless clipboard: formats as raw bytes, the system's derivation between the two text
// formats in code page 932, holders, owners that never deliver, and programmable write failures.
#include <iconv.h>

#include <cerrno>
#include <stdexcept>

#include "platform/headless/headless.h"

namespace plat {

namespace {

constexpr std::uint32_t kCfBitmap = 2;
constexpr std::uint32_t kFirstRegisteredFormat = 0xC000;
constexpr char16_t kNoCharacter = u'\u30FB';  // what the system makes of bytes that are no character

std::string UnicodeBytes(const std::u16string& text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t u : text) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

// CF_UNICODETEXT ends at its first zero unit; an odd last byte is no unit.
std::u16string UnicodeFromBytes(const std::string& bytes) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto u = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                         static_cast<std::uint8_t>(bytes[i + 1]) << 8);
    if (u == 0) break;
    text += u;
  }
  return text;
}

std::string AnsiFromBytes(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

// Converts with iconv; where the input holds no character of the other side, `skip` input bytes
// are dropped and `replacement` is written instead, as the system's lossy conversion does.
std::string Convert(const char* to, const char* from, const std::string& in,
                    std::size_t skip, const std::string& replacement) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert");
  std::string out(in.size() * 2 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  std::size_t done = 0;
  while (srcLeft > 0) {
    char* dst = out.data() + done;
    std::size_t dstLeft = out.size() - done;
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    done = out.size() - dstLeft;
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL (cut short at the end): no character here.
    const std::size_t n = std::min(skip, srcLeft);
    src += n;
    srcLeft -= n;
    if (out.size() - done < replacement.size()) out.resize(out.size() * 2 + replacement.size());
    out.replace(done, replacement.size(), replacement);
    done += replacement.size();
  }
  iconv_close(cd);
  out.resize(done);
  return out;
}

}  // namespace

std::u16string HeadlessPlatform::Cp932ToUnicode(const std::string& ansi) {
  return UnicodeFromBytes(
      Convert("UTF-16LE", "CP932", ansi, 1, UnicodeBytes(std::u16string(1, kNoCharacter))));
}

std::string HeadlessPlatform::UnicodeToCp932(const std::u16string& text) {
  return Convert("CP932", "UTF-16LE", UnicodeBytes(text), 2, "?");
}

// ----- what another application does -------------------------------------------------------------

void HeadlessPlatform::SetClipboard(std::vector<ClipItem> items) {
  clip_ = std::move(items);
  ++clipSeq_;
}

void HeadlessPlatform::SetClipboardText(const std::string& bytes) {
  SetClipboard({{kCfText, bytes}});
}

void HeadlessPlatform::SetClipboardUnicode(const std::u16string& text) {
  SetClipboard({{kCfUnicodeText, UnicodeBytes(text)}});
}

void HeadlessPlatform::SetClipboardNonText() { SetClipboard({{kCfBitmap, "picture"}}); }

void HeadlessPlatform::ClearClipboard() { SetClipboard({}); }

void HeadlessPlatform::FailWrites(ClipWrite how, int count) {
  failHow_ = how;
  failCount_ = how == ClipWrite::Ok ? 0 : count;
}

// ----- what a test reads -----------------------------------------------------------------------

const HeadlessPlatform::ClipItem* HeadlessPlatform::FindClip(std::uint32_t format) const {
  for (const ClipItem& item : clip_)
    if (item.format == format) return &item;
  return nullptr;
}

bool HeadlessPlatform::ClipboardHasText() const {
  return FindClip(kCfText) || FindClip(kCfUnicodeText);
}

std::string HeadlessPlatform::ClipboardText() const {
  if (const ClipItem* a = FindClip(kCfText)) return AnsiFromBytes(a->data);
  if (const ClipItem* u = FindClip(kCfUnicodeText)) return UnicodeToCp932(UnicodeFromBytes(u->data));
  return {};
}

std::u16string HeadlessPlatform::ClipboardUnicode() const {
  if (const ClipItem* u = FindClip(kCfUnicodeText)) return UnicodeFromBytes(u->data);
  if (const ClipItem* a = FindClip(kCfText)) return Cp932ToUnicode(AnsiFromBytes(a->data));
  return {};
}

std::vector<std::uint32_t> HeadlessPlatform::ClipboardFormats() const {
  std::vector<std::uint32_t> formats;
  for (const ClipItem& item : clip_) formats.push_back(item.format);
  return formats;
}

// ----- Platform --------------------------------------------------------------------------------

void HeadlessPlatform::RequireOpen(const char* what) const {
  if (!clipOpen_) throw std::logic_error(std::string(what) + " on a clipboard that is not open");
}

bool HeadlessPlatform::OpenClipboard(Handle) {
  ++clipOpens;
  if (clipOpen_) throw std::logic_error("clipboard opened twice");
  if (clipHeld_) return false;
  ++clipReads;
  clipOpen_ = true;
  return true;
}

void HeadlessPlatform::CloseClipboard() {
  RequireOpen("CloseClipboard");
  clipOpen_ = false;
}

std::uint32_t HeadlessPlatform::RegisterClipboardFormat(const std::string& name) {
  if (name.empty()) return 0;
  const auto next = static_cast<std::uint32_t>(kFirstRegisteredFormat + clipFormatNames_.size());
  return clipFormatNames_.try_emplace(name, next).first->second;
}

bool HeadlessPlatform::ClipboardHasFormat(std::uint32_t format) {
  RequireOpen("ClipboardHasFormat");
  if (format == kCfText || format == kCfUnicodeText) return ClipboardHasText();
  return FindClip(format) != nullptr;
}

ClipData HeadlessPlatform::GetClipboardAnsi(std::string& text) {
  RequireOpen("GetClipboardAnsi");
  if (const ClipItem* a = FindClip(kCfText)) {
    if (!a->delivered) return ClipData::Undelivered;
    text = AnsiFromBytes(a->data);
    return ClipData::Ok;
  }
  if (const ClipItem* u = FindClip(kCfUnicodeText)) {
    if (!u->delivered) return ClipData::Undelivered;  // nothing to derive from
    text = UnicodeToCp932(UnicodeFromBytes(u->data));
    return ClipData::Ok;
  }
  return ClipData::Absent;
}

ClipData HeadlessPlatform::GetClipboardUnicodeBeyond(const std::string& ansi,
                                                     std::optional<std::u16string>& beyond) {
  RequireOpen("GetClipboardUnicodeBeyond");
  std::u16string text;
  if (const ClipItem* u = FindClip(kCfUnicodeText)) {
    if (!u->delivered) return ClipData::Undelivered;
    text = UnicodeFromBytes(u->data);
  } else if (const ClipItem* a = FindClip(kCfText)) {
    if (!a->delivered) return ClipData::Undelivered;
    text = Cp932ToUnicode(AnsiFromBytes(a->data));
  } else {
    return ClipData::Absent;
  }
  beyond.reset();
  if (text != Cp932ToUnicode(ansi)) beyond = std::move(text);
  return ClipData::Ok;
}

ClipData HeadlessPlatform::GetClipboardBytes(std::uint32_t format, std::string& bytes) {
  RequireOpen("GetClipboardBytes");
  const ClipItem* item = FindClip(format);
  if (!item) return ClipData::Absent;
  if (!item->delivered) return ClipData::Undelivered;
  bytes = item->data;
  return ClipData::Ok;
}

ClipWrite HeadlessPlatform::WriteClipboardText(Handle owner, const std::string& ansi,
                                               const std::u16string* unicode,
                                               std::uint32_t& sequence) {
  sequence = 0;
  ++clipOpens;
  if (clipOpen_) throw std::logic_error("clipboard written while open for reading");
  if (clipHeld_) return ClipWrite::CannotOpen;
  ClipWrite how = ClipWrite::Ok;
  if (failCount_ != 0) {
    how = failHow_;
    if (failCount_ > 0) --failCount_;
  }
  if (how == ClipWrite::CannotOpen) return how;
  ++clipWrites;
  clipOwner = owner;
  switch (how) {
    case ClipWrite::NoMemory:
      break;  // failed before the clipboard was emptied
    case ClipWrite::Failed:
      SetClipboard({});
      break;
    default: {
      std::vector<ClipItem> items{{kCfText, ansi}};
      if (unicode) items.push_back({kCfUnicodeText, UnicodeBytes(*unicode)});
      SetClipboard(std::move(items));
      sequence = clipSeq_;
      break;
    }
  }
  return how;
}

std::uint32_t HeadlessPlatform::ClipboardSequence() { return clipSeq_; }

}  // namespace plat
