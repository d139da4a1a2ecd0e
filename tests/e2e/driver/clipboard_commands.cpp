// The driver's clipboard commands: text put and read back byte for byte, several formats as one
// copy, and the clipboard kept open for a while as a slow program keeps it.
#include <cstring>
#include <optional>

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
  // Others (Wine's own clipboard manager among them) hold the clipboard for short moments.
  bool OpenRetrying() {
    DWORD start = GetTickCount();
    while (!OpenClipboard(owner_)) {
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
    return true;
  }

  HWND owner_;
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
// not be opened.
bool ReadBlock(UINT format, std::optional<std::string>& block) {
  OpenClipboardScope clipboard;
  if (!clipboard.open()) return false;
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

int CmdClipGet(int argc, wchar_t**) {
  if (argc != 0) return kUsage;
  std::optional<std::string> block;
  if (!ReadBlock(CF_TEXT, block)) return kFail;
  if (!block) {
    Print("none");
    return kOk;
  }
  // The text ends at its zero byte or its block's end; size: of the whole block.
  Print("hex=" + Hex(block->substr(0, block->find('\0'))) +
        " size=" + std::to_string(block->size()));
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
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
    formats += (formats.empty() ? "" : ",") + std::to_string(f);
  std::string sizes;
  for (UINT f : {CF_TEXT, CF_UNICODETEXT}) {
    HANDLE data = GetClipboardData(f);
    sizes += " size" + std::to_string(f) + "=" +
             (data ? std::to_string(GlobalSize(data)) : std::string("null"));
  }
  Print("formats=" + formats + sizes);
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
// change when the clipboard is closed) but cannot read it until the hold ends.
int CmdClipHold(int argc, wchar_t** argv) {
  unsigned long long ms = 0;
  std::string bytes;
  if (argc < 1 || argc > 2 || !ParseU64(argv[0], ms)) return kUsage;
  if (argc == 2 && !ParseHex(argv[1], bytes)) return kUsage;
  OpenClipboardScope clipboard;
  if (!clipboard.open()) return kFail;
  if (argc == 2 && (!PutText(bytes, true) || !clipboard.Reopen())) return kFail;
  Print("held=1 at=" + std::to_string(GetTickCount()));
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

int CmdClipSetHex(int argc, wchar_t** argv) { return CmdClipSet(argc, argv, true); }
int CmdClipSetRawHex(int argc, wchar_t** argv) { return CmdClipSet(argc, argv, false); }

constexpr Command kCommands[] = {
    {"clip-set-hex", "<hex>   (CF_TEXT with its zero byte)", CmdClipSetHex},
    {"clip-set-raw-hex", "<hex>   (CF_TEXT as given, no zero byte)", CmdClipSetRawHex},
    {"clip-get-hex", "", CmdClipGet},
    {"clip-hold", "<ms> [hex]", CmdClipHold},
    {"clip-put", "<text|unicode|dib|registered-name> <hex> ...   (one copy of several formats)",
     CmdClipPut},
    {"clip-get-unicode-hex", "", CmdClipGetUnicode},
    {"clip-empty", "   (emptied, nothing put)", CmdClipEmpty},
    {"clip-formats", "   (listed formats, text block sizes)", CmdClipFormats},
    {"clip-hung-owner", "<ms>   (a delayed text, then no answer for ms)", CmdClipHungOwner},
};

}  // namespace

std::span<const Command> ClipboardCommands() { return kCommands; }

}  // namespace qdriver
