// The driver's clipboard commands: text put and read back byte for byte, several formats as one
// copy, and the clipboard kept open for a while as a slow program keeps it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "qdriver.h"

namespace qdriver {
namespace {

// The clipboard, open for this process until the end of the scope. It is opened through a hidden
// window of ours: under Wine OpenClipboard(NULL) does not keep other programs out, a real window
// does.
class OpenClipboardScope {
 public:
  OpenClipboardScope()
      : owner_(CreateWindowExW(0, L"STATIC", L"qdriver", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr)),
        open_(OpenRetrying()) {}
  ~OpenClipboardScope() {
    Close();
    if (owner_) DestroyWindow(owner_);
  }
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;

  bool open() const { return open_; }
  void Close() {
    if (open_) CloseClipboard();
    open_ = false;
  }
  // Closes it, so that others see what was put there, and takes it again at once.
  bool Reopen() {
    Close();
    open_ = OpenRetrying();
    return open_;
  }

 private:
  // Others (Wine's own clipboard manager among them) hold the clipboard for short moments. Five
  // seconds of tries from the first refusal: under Wine a single open may itself take up to 5 s
  // (it waits for the X side), which must not use them up. How long the refusals lasted is kept.
  bool OpenRetrying() {
    if (OpenClipboard(owner_)) return true;
    const DWORD start = GetTickCount();
    ++refusals_;
    while (!OpenClipboard(owner_)) {
      ++refusals_;
      if (GetTickCount() - start > 5000) {
        const DWORD error = GetLastError();
        // Who keeps it open: a test that fails here should say so.
        HWND holder = GetOpenClipboardWindow();
        DWORD pid = 0;
        if (holder) GetWindowThreadProcessId(holder, &pid);
        Print("error=OpenClipboard " + std::to_string(error) + " holder=" + HexPtr(holder) +
              " holder_class=" + Utf8(holder ? ClassOf(holder) : std::wstring()) +
              " holder_pid=" + std::to_string(pid));
        return false;
      }
      Sleep(10);
    }
    refusedMs_ = GetTickCount() - start;
    return true;
  }

 public:
  // How often and how long the clipboard was refused before it opened.
  int refusals() const { return refusals_; }
  DWORD refusedMs() const { return refusedMs_; }
  HWND owner() const { return owner_; }

 private:
  HWND owner_;
  int refusals_ = 0;
  DWORD refusedMs_ = 0;
  bool open_;
};

// Adds a block of data in a format to the open clipboard (after EmptyClipboard: one copy).
bool Put(UINT format, const std::string& data) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, data.size());
  void* p = mem ? GlobalLock(mem) : nullptr;
  if (!p) {
    if (mem) GlobalFree(mem);
    Print("error=GlobalAlloc");
    return false;
  }
  std::memcpy(p, data.data(), data.size());
  GlobalUnlock(mem);
  if (!SetClipboardData(format, mem)) {
    GlobalFree(mem);
    Print("error=SetClipboardData " + std::to_string(format));
    return false;
  }
  return true;
}

// Makes bytes the open clipboard's only content, as CF_TEXT.
bool PutText(const std::string& bytes, bool terminate) {
  EmptyClipboard();
  return Put(CF_TEXT, terminate ? bytes + '\0' : bytes);
}

// Copies a format's block off the clipboard as the system hands it over (it may hold more than
// the data); `block` stays empty when the format is not there. False when the clipboard could
// not be opened. `opened` is when it was (GetTickCount).
bool ReadBlock(UINT format, std::optional<std::string>& block, DWORD* opened = nullptr) {
  OpenClipboardScope clipboard;
  if (!clipboard.open()) return false;
  if (opened) *opened = GetTickCount();
  HANDLE data = GetClipboardData(format);
  if (const auto* p = data ? static_cast<const char*>(GlobalLock(data)) : nullptr) {
    block.emplace(p, GlobalSize(data));
    GlobalUnlock(data);
  }
  return true;
}

int CmdClipSet(int argc, wchar_t** argv, bool terminate) {
  std::string bytes;
  if (argc > 1) return kUsage;
  if (argc == 1 && !ParseHex(argv[0], bytes)) return kUsage;
  if (!terminate && bytes.empty()) return kUsage;  // a block of zero bytes cannot be locked
  size_t size = bytes.size() + (terminate ? 1 : 0);

  OpenClipboardScope clipboard;
  if (!clipboard.open() || !PutText(bytes, terminate)) return kFail;
  clipboard.Close();
  Print("size=" + std::to_string(size) + " at=" + std::to_string(GetTickCount()));
  return kOk;
}

}  // namespace

bool CopyText(const std::string& bytes) {
  OpenClipboardScope clipboard;
  return clipboard.open() && PutText(bytes, true);
}

namespace {

// The clipboard's CF_TEXT; with when the read began and when the clipboard opened for it
// (GetTickCount: under Wine an open can wait seconds for the clipboard's owner).
int CmdClipGet(int argc, wchar_t**) {
  if (argc != 0) return kUsage;
  std::optional<std::string> block;
  const DWORD started = GetTickCount();
  DWORD opened = 0;
  if (!ReadBlock(CF_TEXT, block, &opened)) return kFail;
  const std::string times =
      " started_at=" + std::to_string(started) + " opened_at=" + std::to_string(opened);
  if (!block) {
    Print("none=1" + times);
    return kOk;
  }
  // The text ends at its zero byte or its block's end; size: of the whole block.
  Print("size=" + std::to_string(block->size()) + times +
        " hex=" + Hex(block->substr(0, block->find('\0'))));
  return kOk;
}

// Puts several formats on the clipboard as one copy, the way an application does: pairs of a
// format and its data in hex. The format is "text" (CF_TEXT), "unicode" (CF_UNICODETEXT, the
// data UTF-16LE), "dib" (CF_DIB, a picture) or the name of a registered format. Text data gets
// its zero (unit) appended; other data is taken as it is. No conversion: what is not given, the
// system derives.
int CmdClipPut(int argc, wchar_t** argv) {
  if (argc < 2 || argc % 2) return kUsage;
  struct Item {
    UINT format;
    std::string data;
  };
  std::vector<Item> items;
  for (int i = 0; i < argc; i += 2) {
    Item item;
    if (!ParseHex(argv[i + 1], item.data)) return kUsage;
    std::wstring name = argv[i];
    if (name == L"text") {
      item.format = CF_TEXT;
      item.data.push_back('\0');
    } else if (name == L"unicode") {
      item.format = CF_UNICODETEXT;
      item.data.append(2, '\0');
    } else if (name == L"dib") {
      item.format = CF_DIB;
      if (item.data.empty()) return kUsage;
    } else {
      item.format = RegisterClipboardFormatW(name.c_str());
      if (!item.format) return kUsage;
      if (item.data.empty()) item.data.push_back('\0');  // a block of zero bytes cannot be locked
    }
    items.push_back(std::move(item));
  }
  OpenClipboardScope clipboard;
  if (!clipboard.open()) return kFail;
  EmptyClipboard();
  for (const Item& item : items)
    if (!Put(item.format, item.data)) return kFail;
  clipboard.Close();
  Print("formats=" + std::to_string(items.size()) + " at=" + std::to_string(GetTickCount()));
  return kOk;
}

// The formats the clipboard lists, in the system's order (the ones a program put come first, then
// those the system derives from them), and the size of the block each text format reads as.
int CmdClipFormats(int argc, wchar_t**) {
  if (argc != 0) return kUsage;
  OpenClipboardScope clipboard;
  if (!clipboard.open()) return kFail;
  std::string formats;
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
    if (!formats.empty()) formats += ',';
    formats += std::to_string(f);
  }
  std::string sizes;
  for (UINT f : {CF_TEXT, CF_UNICODETEXT}) {
    HANDLE data = GetClipboardData(f);
    sizes += " size" + std::to_string(f) + "=" +
             (data ? std::to_string(GlobalSize(data)) : std::string("null"));
  }
  // The marks that keep a content out of the clipboard history and the cloud clipboard: their
  // first four bytes in hex, or "absent".
  std::string marks;
  for (const auto& [key, name] : {std::pair{"history", L"CanIncludeInClipboardHistory"},
                                  std::pair{"cloud", L"CanUploadToCloudClipboard"}}) {
    HANDLE data = IsClipboardFormatAvailable(RegisterClipboardFormatW(name))
                      ? GetClipboardData(RegisterClipboardFormatW(name))
                      : nullptr;
    std::string value = "absent";
    if (const char* p = data ? static_cast<const char*>(GlobalLock(data)) : nullptr) {
      value = Hex(std::string(p, std::min<SIZE_T>(GlobalSize(data), 4)));
      GlobalUnlock(data);
    }
    marks += std::string(" ") + key + "=" + value;
  }
  Print("formats=" + formats + sizes + marks);
  return kOk;
}

// Empties the clipboard and puts nothing, as a password manager does a while after a copy.
int CmdClipEmpty(int argc, wchar_t**) {
  if (argc != 0) return kUsage;
  OpenClipboardScope clipboard;
  if (!clipboard.open()) return kFail;
  if (!EmptyClipboard()) {
    Print("error=EmptyClipboard " + std::to_string(GetLastError()));
    return kFail;
  }
  clipboard.Close();
  Print("emptied=1 at=" + std::to_string(GetTickCount()));
  return kOk;
}

// CF_UNICODETEXT up to its first zero unit, as UTF-16LE hex.
int CmdClipGetUnicode(int argc, wchar_t**) {
  if (argc != 0) return kUsage;
  std::optional<std::string> block;
  if (!ReadBlock(CF_UNICODETEXT, block)) return kFail;
  if (!block) {
    Print("none");
    return kOk;
  }
  size_t end = 0;
  while (end + 1 < block->size() && ((*block)[end] || (*block)[end + 1])) end += 2;
  Print("hex=" + Hex(block->substr(0, end)));
  return kOk;
}

// Keeps the clipboard open for a while. With text (hex), that is copied first and the
// clipboard taken again at once: others see that something new was copied (Wine counts the
// change when the clipboard is closed) but cannot read it until the hold ends. With
// "kept-open", the text is put and the clipboard not closed in between, as a program that
// renders slowly keeps it while it writes.
int CmdClipHold(int argc, wchar_t** argv) {
  unsigned long long ms = 0;
  std::string bytes;
  if (argc < 1 || argc > 3 || !ParseU64(argv[0], ms)) return kUsage;
  if (argc >= 2 && !ParseHex(argv[1], bytes)) return kUsage;
  const bool keptOpen = argc == 3 && std::wstring(argv[2]) == L"kept-open";
  if (argc == 3 && !keptOpen) return kUsage;
  OpenClipboardScope clipboard;
  if (!clipboard.open()) return kFail;
  // Put and closed, then held again; or, kept open, still being written as far as others see.
  if (argc >= 2 && (!PutText(bytes, true) || (!keptOpen && !clipboard.Reopen()))) return kFail;
  Print("held=1 at=" + std::to_string(GetTickCount()) + " refusals=" +
        std::to_string(clipboard.refusals()) + " refused_ms=" + std::to_string(clipboard.refusedMs()));
  Sleep(static_cast<DWORD>(ms));
  DWORD released = GetTickCount();
  clipboard.Close();
  Print("released=1 at=" + std::to_string(released));
  return kOk;
}

// Takes the clipboard with a Unicode text it would render only when asked, then stops answering
// messages for `ms`, as a hung program would: whoever reads that text waits for it.
int CmdClipHungOwner(int argc, wchar_t** argv) {
  unsigned long long ms = 0;
  if (argc != 1 || !ParseU64(argv[0], ms)) return kUsage;
  OpenClipboardScope clipboard;
  if (!clipboard.open() || !EmptyClipboard()) return kFail;
  SetClipboardData(CF_UNICODETEXT, nullptr);
  clipboard.Close();
  Print("owner=1 at=" + std::to_string(GetTickCount()));
  Sleep(static_cast<DWORD>(ms));
  Print("answers=1 at=" + std::to_string(GetTickCount()));
  return kOk;
}

// FNV-1a over bytes: large clipboard contents are compared by it, not passed around.
std::string Digest(const void* data, size_t size) {
  std::uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// A large content as another program puts it, in one format only: "text", `bytes` of code-page
// text (the tag, then 'x', then a 'y'), or "unicode", `bytes` of Unicode text (the tag, then
// "é😀" again and again, none of it in code page 932, then a 'y'). Prints the digest of the
// text (up to its zero) and when the clipboard was closed. With "then-chord", Ctrl+Shift is
// pressed right after, held `hold` ms and let go, as press-keys does it: while the program still
// reads the copy.
int CmdClipFill(int argc, wchar_t** argv) {
  unsigned long long bytes = 0, hold = 0;
  HWND marker = nullptr;
  std::wstring want;
  if ((argc != 3 && argc != 7) || !ParseU64(argv[0], bytes) || bytes < 2) return kUsage;
  if (argc == 7 && (std::wstring(argv[3]) != L"then-chord" || !ParseHwnd(argv[4], marker) ||
                    !ParseUtf8Hex(argv[5], want) || !ParseU64(argv[6], hold)))
    return kUsage;
  const std::wstring form = argv[1];
  const std::wstring tag = argv[2];
  const bool unicode = form == L"unicode";
  if (!unicode && form != L"text") return kUsage;
  const size_t unit = unicode ? 2 : 1;
  const size_t units = static_cast<size_t>(bytes) / unit;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (units + 1) * unit);
  void* p = block ? GlobalLock(block) : nullptr;
  if (!p) {
    if (block) GlobalFree(block);
    Print("error=GlobalAlloc");
    return kFail;
  }
  if (unicode) {
    auto* u = static_cast<wchar_t*>(p);
    const wchar_t pattern[] = {0x00E9, 0xD83D, 0xDE00};
    for (size_t i = 0; i < units; ++i) u[i] = pattern[i % 3];
    for (size_t i = 0; i < tag.size() && i < units; ++i) u[i] = tag[i];
    if ((u[units - 2] & 0xFC00) == 0xD800) u[units - 2] = L'x';  // no half pair before the end
    if (tag.size() < units && (u[tag.size()] & 0xFC00) == 0xDC00) u[tag.size()] = L'x';
    u[units - 1] = L'y';
    u[units] = 0;
  } else {
    auto* c = static_cast<char*>(p);
    std::memset(c, 'x', units);
    for (size_t i = 0; i < tag.size() && i < units; ++i) c[i] = static_cast<char>(tag[i]);
    c[units - 1] = 'y';
    c[units] = 0;
  }
  const std::string digest = Digest(p, units * unit);
  GlobalUnlock(block);
  OpenClipboardScope clipboard;
  if (!clipboard.open()) {
    GlobalFree(block);
    return kFail;
  }
  EmptyClipboard();
  if (!SetClipboardData(unicode ? CF_UNICODETEXT : CF_TEXT, block)) {
    GlobalFree(block);
    Print("error=SetClipboardData");
    return kFail;
  }
  clipboard.Close();
  Print("digest=" + digest + " at=" + std::to_string(GetTickCount()));
  if (!marker) return kOk;
  wchar_t ctrl[] = L"ctrl", shift[] = L"shift";
  wchar_t* names[] = {ctrl, shift};
  return PressKeys(marker, want, hold, 10000, 2, names);
}

// The digest and size of a text form on the clipboard, as a reader gets it (up to its zero).
int CmdClipDigest(int argc, wchar_t** argv) {
  if (argc != 1) return kUsage;
  const std::wstring form = argv[0];
  const bool unicode = form == L"unicode";
  if (!unicode && form != L"text") return kUsage;
  OpenClipboardScope clipboard;
  if (!clipboard.open()) return kFail;
  HANDLE data = GetClipboardData(unicode ? CF_UNICODETEXT : CF_TEXT);
  const void* p = data ? GlobalLock(data) : nullptr;
  if (!p) {
    Print("none");
    return kOk;
  }
  const size_t block = GlobalSize(data);
  size_t size = 0;
  if (unicode) {
    const auto* u = static_cast<const wchar_t*>(p);
    while (size < block / 2 && u[size]) ++size;
    size *= 2;
  } else {
    const void* zero = std::memchr(p, 0, block);
    size = zero ? static_cast<const char*>(zero) - static_cast<const char*>(p) : block;
  }
  Print("digest=" + Digest(p, size) + " size=" + std::to_string(size));
  GlobalUnlock(data);
  return kOk;
}

// Another program's copy after which it stays the owner and answers no message for `ms`, as a
// script or a console tool waiting at its prompt: "text" (CF_TEXT with the bytes given) or
// "picture" (a CF_DIB). With `hold-ms`, it keeps the clipboard open that long after putting its
// content, first. Prints when its copy could be read (the clipboard closed).
int CmdClipQuietOwner(int argc, wchar_t** argv) {
  unsigned long long ms = 0, hold = 0;
  std::string bytes;
  if (argc < 3 || argc > 4 || !ParseU64(argv[0], ms) || !ParseHex(argv[2], bytes) ||
      (argc == 4 && !ParseU64(argv[3], hold)))
    return kUsage;
  const std::wstring kind = argv[1];
  if (kind != L"text" && kind != L"picture") return kUsage;
  OpenClipboardScope clipboard;
  if (!clipboard.open()) return kFail;
  if (kind == L"text") {
    if (!PutText(bytes, true)) return kFail;
  } else {
    // A picture of one pixel: its BITMAPINFOHEADER (40 bytes, 1x1, 24 bits) and a padded row.
    std::string dib(40, '\0');
    dib[0] = 40;
    dib[4] = 1;
    dib[8] = 1;
    dib[12] = 1;
    dib[14] = 24;
    dib += std::string("\x10\x20\x30\0", 4);
    EmptyClipboard();
    if (!Put(CF_DIB, dib)) return kFail;
  }
  Sleep(static_cast<DWORD>(hold));
  clipboard.Close();
  Print("copied=1 at=" + std::to_string(GetTickCount()));
  // No message is taken from here on: the owner's window stays, and answers nothing.
  Sleep(static_cast<DWORD>(ms));
  Print("answers=1 at=" + std::to_string(GetTickCount()));
  return kOk;
}

int CmdClipSetHex(int argc, wchar_t** argv) { return CmdClipSet(argc, argv, true); }
int CmdClipSetRawHex(int argc, wchar_t** argv) { return CmdClipSet(argc, argv, false); }

constexpr Command kCommands[] = {
    {"clip-set-hex", "<hex>   (CF_TEXT with its zero byte)", CmdClipSetHex},
    {"clip-set-raw-hex", "<hex>   (CF_TEXT as given, no zero byte)", CmdClipSetRawHex},
    {"clip-get-hex", "", CmdClipGet},
    {"clip-hold", "<ms> [hex [kept-open]]   (put, then held; kept-open: held from the put on)",
     CmdClipHold},
    {"clip-put", "<text|unicode|dib|registered-name> <hex> ...   (one copy of several formats)",
     CmdClipPut},
    {"clip-get-unicode-hex", "", CmdClipGetUnicode},
    {"clip-empty", "   (emptied, nothing put)", CmdClipEmpty},
    {"clip-formats", "   (listed formats, text block sizes, the history and cloud marks)",
     CmdClipFormats},
    {"clip-fill",
     "<bytes> <text|unicode> <tag> [then-chord <marker-hwnd> <utf8-hex> <hold-ms>]   (a large "
     "copy; prints its digest)",
     CmdClipFill},
    {"clip-digest", "<text|unicode>", CmdClipDigest},
    {"clip-quiet-owner", "<ms> <text|picture> <hex> [hold-ms]   (copies, then answers nothing)",
     CmdClipQuietOwner},
    {"clip-hung-owner", "<ms>   (a delayed text, then no answer for ms)", CmdClipHungOwner},
};

}  // namespace

std::span<const Command> ClipboardCommands() { return kCommands; }

}  // namespace qdriver
