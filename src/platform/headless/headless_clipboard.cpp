// The headless clipboard: formats as raw bytes, the system's derivation between the two text
// formats in code page 932, holders, owners that never deliver, and programmable write failures.
#ifdef _WIN32
#include <stringapiset.h>
#else
#include <iconv.h>

#include <cerrno>
#endif

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/clipboard_reader.h"
#include "platform/headless/headless.h"

namespace plat {

namespace {

constexpr std::uint32_t kCfBitmap = 2;
constexpr std::uint32_t kFirstRegisteredFormat = 0xC000;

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

}  // namespace

// ----- code page 932 -----------------------------------------------------------------------------

#ifdef _WIN32

// A Windows build converts as the system itself does.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::u16string HeadlessClipboard::Cp932ToUnicode(const std::string& ansi) {
  if (ansi.empty()) return {};  // the system refuses an empty input
  const int size = static_cast<int>(ansi.size());
  std::u16string text(ansi.size(), u'\0');  // one unit at most per byte
  text.resize(MultiByteToWideChar(932, 0, ansi.data(), size,
                                  reinterpret_cast<wchar_t*>(text.data()), size));
  return text.substr(0, text.find(u'\0'));  // a zero ends the text
}

std::string HeadlessClipboard::UnicodeToCp932(const std::u16string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::string ansi(text.size() * 2, '\0');  // two bytes at most per unit
  ansi.resize(WideCharToMultiByte(932, 0, reinterpret_cast<const wchar_t*>(text.data()),
                                  size, ansi.data(), size * 2, nullptr, nullptr));
  return ansi;
}

#else

// glibc's CP932 and Windows part in a few places; the headless platform gives what Windows (and
// Wine) give, so that a test means the same on both.
namespace {

constexpr char16_t kNoCharacter = u'\u30FB';  // what the system makes of bytes that are no character

// Code page to Unicode: bytes Windows reads as a character of their own, where glibc finds none.
char16_t WindowsSingleByte(std::uint8_t b) {
  switch (b) {
    case 0x80: return u'\u0080';
    case 0xA0: return u'\uF8F0';
    case 0xFD: return u'\uF8F1';
    case 0xFE: return u'\uF8F2';
    case 0xFF: return u'\uF8F3';
    default: return 0;
  }
}

// Unicode to code page: where Windows has no form of a character it writes a near one (letters
// lose their accents), and it has no form for a few that glibc writes with their JIS code (the
// wave dash, the em dash, ...). Empty where the two agree.
std::string_view WindowsForm(char16_t u) {
  // U+00C0..U+00FF; zero for U+00D7 and U+00F7, which both write alike.
  static constexpr char kLatinLetters[] =
      "AAAAAAACEEEEIIIIDNOOOOO\0OUUUUYTsaaaaaaaceeeeiiiidnooooo\0ouuuuyty";
  static constexpr struct {
    char16_t unit;
    std::string_view form;
  } kForms[] = {
      {0x0080, "\x80"},     {0x00A1, "!"},        {0x00A6, "|"},        {0x00A9, "c"},
      {0x00AA, "a"},        {0x00AB, "\x81\xE1"}, {0x00AD, "-"},        {0x00AE, "R"},
      {0x00AF, "\x81\x50"}, {0x00B2, "2"},        {0x00B3, "3"},        {0x00B5, "\x83\xCA"},
      {0x00B7, "\x81\x45"}, {0x00B8, "\x81\x43"}, {0x00B9, "1"},        {0x00BA, "o"},
      {0x00BB, "\x81\xE2"}, {0x2014, "?"},        {0x2016, "?"},        {0x203E, "?"},
      {0x2212, "?"},        {0x301C, "?"},        {0x3094, "\x83\x94"}, {0xF8F0, "\xA0"},
      {0xF8F1, "\xFD"},     {0xF8F2, "\xFE"},     {0xF8F3, "\xFF"},
  };
  if (u >= 0xC0 && u <= 0xFF) {
    const char* letter = &kLatinLetters[u - 0xC0];
    return *letter ? std::string_view(letter, 1) : std::string_view();
  }
  for (const auto& f : kForms)
    if (f.unit == u) return f.form;
  return {};
}

// An iconv conversion, closed again on every way out, a lack of memory included.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert");
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  std::size_t operator()(char** src, std::size_t* srcLeft, char** dst, std::size_t* dstLeft) {
    return iconv(cd_, src, srcLeft, dst, dstLeft);
  }

 private:
  iconv_t cd_;
};

// Converts with iconv, appending to `out`. Where the input holds no character of the other side,
// `bad` is shown the rest of the input and says how many bytes to drop and what to write instead.
template <typename Bad>
void Convert(const char* to, const char* from, const std::string& in, std::string& out, Bad bad) {
  Iconv convert(to, from);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  std::size_t done = out.size();
  out.resize(done + in.size() * 2 + 16);
  while (srcLeft > 0) {
    char* dst = out.data() + done;
    std::size_t dstLeft = out.size() - done;
    const std::size_t r = convert(&src, &srcLeft, &dst, &dstLeft);
    done = out.size() - dstLeft;
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL (cut short at the end): no character here.
    const auto [n, replacement] = bad(src, srcLeft);
    src += n;
    srcLeft -= n;
    if (out.size() - done < replacement.size()) out.resize(out.size() * 2 + replacement.size());
    out.replace(done, replacement.size(), replacement);
    done += replacement.size();
  }
  out.resize(done);
}

}  // namespace

std::u16string HeadlessClipboard::Cp932ToUnicode(const std::string& ansi) {
  std::string units;
  Convert("UTF-16LE", "CP932", ansi, units,
          [](const char* at, std::size_t left) -> std::pair<std::size_t, std::string> {
            const char16_t single = WindowsSingleByte(static_cast<std::uint8_t>(at[0]));
            if (single) return {1, UnicodeBytes(std::u16string(1, single))};
            // Any other byte stopped at starts a pair: Windows takes the pair as one no-character,
            // unless its second byte is the zero that ends the text.
            const std::size_t taken = left > 1 && at[1] != '\0' ? 2 : 1;
            return {taken, UnicodeBytes(std::u16string(1, kNoCharacter))};
          });
  return UnicodeFromBytes(units);
}

std::string HeadlessClipboard::UnicodeToCp932(const std::u16string& text) {
  std::string ansi;
  std::size_t run = 0;  // the units since the last one Windows writes otherwise than glibc
  auto convertRun = [&](std::size_t end) {
    if (end == run) return;
    Convert("CP932", "UTF-16LE", UnicodeBytes(text.substr(run, end - run)), ansi,
            [](const char*, std::size_t) -> std::pair<std::size_t, std::string> {
              return {2, "?"};  // one per unit, so two for a surrogate pair
            });
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (const std::string_view form = WindowsForm(text[i]); !form.empty()) {
      convertRun(i);
      ansi += form;
      run = i + 1;
    }
  }
  convertRun(text.size());
  return ansi;
}

#endif

// ----- what another application does -------------------------------------------------------------

void HeadlessClipboard::Set(std::vector<Item> items) {
  p_.clip_ = std::move(items);
  ++p_.clipSeq_;
  if (p_.clipHeld_) p_.changedWhileHeld_ = true;
  else p_.TellListeners();
}

void HeadlessPlatform::TellListeners() {
  if (!clipboard.changeNotices) return;
  for (Handle w : clipListeners_) windows.Post(w, {EventKind::ClipboardChanged});
}

bool HeadlessPlatform::ListenToClipboard(Handle w) {
  if (!Alive(w)) return false;
  clipListeners_.push_back(w);
  return true;
}

void HeadlessClipboard::SetText(const std::string& bytes) { Set({{kCfText, bytes}}); }

void HeadlessClipboard::SetUnicode(const std::u16string& text) {
  Set({{kCfUnicodeText, UnicodeBytes(text)}});
}

void HeadlessClipboard::SetNonText() { Set({{kCfBitmap, "picture"}}); }

void HeadlessClipboard::Clear() { Set({}); }

void HeadlessClipboard::Hold(bool held) {
  p_.clipHeld_ = held;
  if (!held && std::exchange(p_.changedWhileHeld_, false)) p_.TellListeners();
}

void HeadlessClipboard::FailWrites(ClipWrite how, int count) {
  p_.failHow_ = how;
  p_.failCount_ = how == ClipWrite::Ok ? 0 : count;
}

// ----- what a test reads -----------------------------------------------------------------------

const HeadlessClipboard::Item* HeadlessPlatform::FindClip(std::uint32_t format) const {
  for (const HeadlessClipboard::Item& item : clip_)
    if (item.format == format) return &item;
  return nullptr;
}

bool HeadlessClipboard::HasText() const {
  return p_.FindClip(kCfText) || p_.FindClip(kCfUnicodeText);
}

std::string HeadlessClipboard::Text() const {
  if (const Item* a = p_.FindClip(kCfText)) return AnsiFromBytes(a->data);
  if (const Item* u = p_.FindClip(kCfUnicodeText)) return UnicodeToCp932(UnicodeFromBytes(u->data));
  return {};
}

std::u16string HeadlessClipboard::Unicode() const {
  if (const Item* u = p_.FindClip(kCfUnicodeText)) return UnicodeFromBytes(u->data);
  if (const Item* a = p_.FindClip(kCfText)) return Cp932ToUnicode(AnsiFromBytes(a->data));
  return {};
}

std::optional<std::string> HeadlessClipboard::Data(std::uint32_t format) const {
  const Item* item = p_.FindClip(format);
  return item ? std::optional<std::string>(item->data) : std::nullopt;
}

std::vector<std::uint32_t> HeadlessClipboard::Formats() const {
  std::vector<std::uint32_t> formats;
  for (const Item& item : p_.clip_) formats.push_back(item.format);
  return formats;
}

std::vector<std::uint32_t> HeadlessClipboard::ListedFormats() const {
  std::vector<std::uint32_t> formats = Formats();
  auto has = [&](std::uint32_t f) {
    return std::find(formats.begin(), formats.end(), f) != formats.end();
  };
  const bool text = has(kCfText) || has(kCfOemText) || has(kCfUnicodeText);
  if (text && !has(kCfLocale)) formats.push_back(kCfLocale);
  // Each missing text form, in this order, from the first of the other two that is there.
  const std::uint32_t derived[][3] = {{kCfText, kCfOemText, kCfUnicodeText},
                                      {kCfOemText, kCfUnicodeText, kCfText},
                                      {kCfUnicodeText, kCfText, kCfOemText}};
  const std::vector<std::uint32_t> put = formats;
  auto wasPut = [&](std::uint32_t f) { return std::find(put.begin(), put.end(), f) != put.end(); };
  for (const auto& d : derived)
    if (!wasPut(d[0]) && (wasPut(d[1]) || wasPut(d[2]))) formats.push_back(d[0]);
  return formats;
}

std::uint32_t HeadlessClipboard::RegisterFormat(const std::string& name) {
  if (name.empty()) return 0;
  const auto next = static_cast<std::uint32_t>(kFirstRegisteredFormat + p_.clipFormatNames_.size());
  return p_.clipFormatNames_.try_emplace(name, next).first->second;
}

bool HeadlessClipboard::Reading() const { return p_.reader_.busy; }

bool HeadlessClipboard::HeldByReader() const { return p_.now_ < p_.reader_.holdsUntil; }

// ----- the reader ------------------------------------------------------------------------------

// The clipboard as the reader sees it while it reads at virtual time `now`. An item rendered late
// is had when its owner renders it before the reader gives up waiting (`patient`: later), and
// the read then ends no earlier than that; after the reader has given up, it gets nothing.
class HeadlessPlatform::Source final : public ClipboardSource {
 public:
  using Item = HeadlessClipboard::Item;

  Source(HeadlessPlatform& p, bool patient) : p_(p), patient_(patient) {}

  bool Open() override {
    ++p_.clipboard.opens;
    if (p_.clipHeld_) return false;
    ++p_.clipboard.reads;
    open_ = true;
    return true;
  }
  void Close() override { open_ = false; }
  std::uint32_t Sequence() override { return p_.clipSeq_; }
  std::vector<std::uint32_t> Formats() override {
    Require();
    return p_.clipboard.ListedFormats();
  }
  std::uint32_t RegisterFormat(const std::string& name) override {
    return p_.clipboard.RegisterFormat(name);
  }
  ClipData GetBytes(std::uint32_t format, std::string& bytes) override {
    Require();
    if (format == kCfLocale && !p_.FindClip(kCfLocale) && p_.clipboard.HasText()) {
      bytes.assign("\x11\x04\0\0", 4);  // the system's own: Japanese
      return ClipData::Ok;
    }
    const Item* item = p_.FindClip(format);
    if (!item) return ClipData::Absent;
    if (!Rendered(*item)) return ClipData::Undelivered;
    bytes = item->data;
    return ClipData::Ok;
  }
  ClipData GetAnsi(std::string& text) override {
    Require();
    if (const Item* a = p_.FindClip(kCfText)) {
      if (!Rendered(*a)) return ClipData::Undelivered;
      text = AnsiFromBytes(a->data);
      return ClipData::Ok;
    }
    if (const Item* u = p_.FindClip(kCfUnicodeText)) {
      if (!Rendered(*u)) return ClipData::Undelivered;  // nothing to derive from
      text = HeadlessClipboard::UnicodeToCp932(UnicodeFromBytes(u->data));
      return ClipData::Ok;
    }
    return ClipData::Absent;
  }
  ClipData GetUnicode(std::u16string& text) override {
    Require();
    if (const Item* u = p_.FindClip(kCfUnicodeText)) {
      if (!Rendered(*u)) return ClipData::Undelivered;
      text = UnicodeFromBytes(u->data);
      return ClipData::Ok;
    }
    if (const Item* a = p_.FindClip(kCfText)) {
      if (!Rendered(*a)) return ClipData::Undelivered;
      text = HeadlessClipboard::Cp932ToUnicode(AnsiFromBytes(a->data));
      return ClipData::Ok;
    }
    return ClipData::Absent;
  }
  std::string AnsiFrom(const std::u16string& unicode, std::uint32_t) override {
    return HeadlessClipboard::UnicodeToCp932(unicode);
  }
  bool DerivedFrom(const std::string& ansi, const std::u16string& unicode) override {
    return HeadlessClipboard::Cp932ToUnicode(ansi) == unicode;
  }

  // When the reader lets the clipboard go, and whether it gave up waiting for an owner then.
  std::uint64_t HeldUntil() const { return gaveUp_ ? GiveUpAt() : std::max(waitedUntil_, p_.now_); }
  bool GaveUp() const { return gaveUp_; }
  std::uint64_t OwnerRendersAt() const { return ownerAt_; }

 private:
  void Require() const {
    if (!open_) throw std::logic_error("the clipboard is read while it is not open");
  }
  std::uint64_t GiveUpAt() const {
    return p_.now_ + (patient_ ? kOwnerAnsweredWaitMs : kOwnerRenderWaitMs);
  }
  bool Rendered(const Item& item) {
    if (!item.delivered || gaveUp_) return false;
    if (item.rendersAt <= std::max(waitedUntil_, p_.now_)) return true;
    if (item.rendersAt > GiveUpAt()) {
      gaveUp_ = true;
      ownerAt_ = item.rendersAt;
      return false;
    }
    waitedUntil_ = item.rendersAt;
    return true;
  }

  HeadlessPlatform& p_;
  bool patient_;
  bool open_ = false;
  bool gaveUp_ = false;
  std::uint64_t waitedUntil_ = 0, ownerAt_ = 0;
};

void HeadlessPlatform::At(std::uint64_t at, std::function<void()> action) {
  if (at <= now_) {
    action();
    return;
  }
  scheduled_.emplace(at, std::move(action));
}

bool HeadlessPlatform::StartClipboardRead(Handle notify) {
  if (reader_.busy) return false;
  reader_.busy = true;
  reader_.notify = notify;
  At(now_ + clipboard.readTiming.openAfterMs, [this] { ReaderOpens(); });
  return true;
}

void HeadlessPlatform::ReaderOpens() {
  Source source(*this, reader_.patient && *reader_.patient == clipSeq_);
  ClipboardRead read = ReadClipboard(source);
  if (source.GaveUp()) {
    // It let the clipboard go while the owner hung; the owner's answer comes later, and is
    // waited for once.
    reader_.holdsUntil = source.HeldUntil();
    const std::uint32_t seq = read.sequence;
    FinishRead(reader_.holdsUntil, {seq, ClipRead::OwnerHangs, {}});
    if (std::exchange(reader_.patient, seq) == seq) return;
    At(source.OwnerRendersAt(), [this, seq] {
      readsDone_.push_back({seq, ClipRead::OwnerAnswered, {}});
      windows.Post(reader_.notify, {EventKind::ClipboardRead});
    });
    return;
  }
  const bool opened = read.status != ClipRead::CannotOpen;
  reader_.holdsUntil = opened ? source.HeldUntil() + clipboard.readTiming.holdMs : now_;
  FinishRead(reader_.holdsUntil + (opened ? clipboard.readTiming.workMs : 0), std::move(read));
}

void HeadlessPlatform::FinishRead(std::uint64_t at, ClipboardRead read) {
  auto finish = [this, r = std::move(read)]() mutable {
    readsDone_.push_back(std::move(r));
    if (clipboard.withheldReadNotices > 0) --clipboard.withheldReadNotices;
    else windows.Post(reader_.notify, {EventKind::ClipboardRead});
  };
  At(at, std::move(finish));
}

bool HeadlessPlatform::TakeClipboardRead(ClipboardRead& read) {
  if (readsDone_.empty()) return false;
  read = std::move(readsDone_.front());
  readsDone_.pop_front();
  if (read.status != ClipRead::OwnerAnswered) reader_.busy = false;
  return true;
}

// ----- writing ----------------------------------------------------------------------------------

ClipWrite HeadlessPlatform::WriteClipboardText(Handle owner, const std::string& ansi,
                                               const std::u16string* unicode,
                                               std::uint32_t& sequence) {
  sequence = 0;
  ++clipboard.opens;
  if (clipboard.HeldByReader()) return ClipWrite::ReaderBusy;
  if (clipHeld_) return ClipWrite::CannotOpen;
  ClipWrite how = ClipWrite::Ok;
  if (failCount_ != 0) {
    how = failHow_;
    if (failCount_ > 0) --failCount_;
  }
  if (how == ClipWrite::CannotOpen) return how;
  ++clipboard.writes;
  clipboard.owner = owner;
  switch (how) {
    case ClipWrite::NoMemory:
      break;  // failed before the clipboard was emptied
    case ClipWrite::Failed:
      clipboard.Set({});
      break;
    default: {
      std::vector<HeadlessClipboard::Item> items{{kCfText, ansi}};
      if (unicode) items.push_back({kCfUnicodeText, UnicodeBytes(*unicode)});
      for (const char* mark : {"CanIncludeInClipboardHistory", "CanUploadToCloudClipboard"})
        items.push_back({clipboard.RegisterFormat(mark), std::string(4, '\0')});
      clipboard.Set(std::move(items));
      sequence = clipSeq_;
      break;
    }
  }
  return how;
}

std::uint32_t HeadlessPlatform::ClipboardSequence() { return clipSeq_; }

}  // namespace plat
