// The driver's clipboard commands: text put and read back byte for byte, several formats as one
// copy, and the clipboard kept open for a while as a slow program keeps it.
#include <algorithm>
#include <cstring>

#include "qdriver.h"

namespace qdriver {
namespace {

// A hidden top-level window to own the clipboard: under Wine OpenClipboard(NULL) does not keep
// other programs out, a real window does.
HWND ClipboardWindow() {
  return CreateWindowExW(0, L"STATIC", L"qdriver", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// Others (Wine's own clipboard manager among them) hold the clipboard for short moments.
bool OpenClipboardRetrying(HWND owner) {
  DWORD start = GetTickCount();
  while (!OpenClipboard(owner)) {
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

// Puts bytes on the clipboard, which this process has open, as its only CF_TEXT.
bool PutText(const std::string& bytes, bool terminate) {
  size_t size = bytes.size() + (terminate ? 1 : 0);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
  char* p = mem ? static_cast<char*>(GlobalLock(mem)) : nullptr;
  if (!p) {
    if (mem) GlobalFree(mem);
    Print("error=GlobalAlloc");
    return false;
  }
  std::memcpy(p, bytes.data(), bytes.size());
  if (terminate) p[bytes.size()] = '\0';
  GlobalUnlock(mem);
  EmptyClipboard();
  if (!SetClipboardData(CF_TEXT, mem)) {
    GlobalFree(mem);
    Print("error=SetClipboardData");
    return false;
  }
  return true;
}

int CmdClipSet(int argc, wchar_t** argv, bool terminate) {
  std::string bytes;
  if (argc > 1) return kUsage;
  if (argc == 1 && !ParseHex(argv[0], bytes)) return kUsage;
  if (!terminate && bytes.empty()) return kUsage;  // a block of zero bytes cannot be locked
  size_t size = bytes.size() + (terminate ? 1 : 0);

  HWND owner = ClipboardWindow();
  if (!OpenClipboardRetrying(owner)) return kFail;
  bool ok = PutText(bytes, terminate);
  CloseClipboard();
  DestroyWindow(owner);
  if (!ok) return kFail;
  Print("size=" + std::to_string(size) + " at=" + std::to_string(GetTickCount()));
  return kOk;
}

int CmdClipGet(int argc, wchar_t**) {
  if (argc != 0) return kUsage;
  HWND owner = ClipboardWindow();
  if (!OpenClipboardRetrying(owner)) return kFail;
  std::string bytes;
  bool have = false;
  SIZE_T size = 0;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const auto* p = static_cast<const char*>(GlobalLock(data))) {
      // GlobalSize may be larger than the text; it bounds the search for the zero byte.
      size = GlobalSize(data);
      bytes.assign(p, std::find(p, p + size, '\0'));
      have = true;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  DestroyWindow(owner);
  // size: of the block as the system hands it over (it may hold more than the text)
  Print(have ? "hex=" + HexOf(bytes) + " size=" + std::to_string(size) : "none");
  return kOk;
}

// Puts several formats on the clipboard as one copy, the way an application does: pairs of a
// format and its data in hex. The format is "text" (CF_TEXT), "unicode" (CF_UNICODETEXT, the
// data UTF-16LE) or the name of a registered format. Text data gets its zero (unit) appended;
// a registered format's data is taken as it is. No conversion: what is not given, the system
// derives.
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
    } else {
      item.format = RegisterClipboardFormatW(name.c_str());
      if (!item.format) return kUsage;
      if (item.data.empty()) item.data.push_back('\0');  // a block of zero bytes cannot be locked
    }
    items.push_back(std::move(item));
  }
  HWND owner = ClipboardWindow();
  if (!OpenClipboardRetrying(owner)) return kFail;
  EmptyClipboard();
  bool ok = true;
  for (const Item& item : items) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, item.data.size());
    void* p = mem ? GlobalLock(mem) : nullptr;
    if (p) {
      std::memcpy(p, item.data.data(), item.data.size());
      GlobalUnlock(mem);
    }
    if (!p || !SetClipboardData(item.format, mem)) {
      if (mem) GlobalFree(mem);
      Print("error=SetClipboardData " + std::to_string(item.format));
      ok = false;
      break;
    }
  }
  CloseClipboard();
  DestroyWindow(owner);
  if (!ok) return kFail;
  Print("formats=" + std::to_string(items.size()) + " at=" + std::to_string(GetTickCount()));
  return kOk;
}

// CF_UNICODETEXT up to its first zero unit, as UTF-16LE hex.
int CmdClipGetUnicode(int argc, wchar_t**) {
  if (argc != 0) return kUsage;
  HWND owner = ClipboardWindow();
  if (!OpenClipboardRetrying(owner)) return kFail;
  std::string bytes;
  bool have = false;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
      const SIZE_T units = GlobalSize(data) / sizeof(wchar_t);
      for (SIZE_T i = 0; i < units && p[i]; ++i) {
        bytes += static_cast<char>(p[i] & 0xFF);
        bytes += static_cast<char>(p[i] >> 8);
      }
      have = true;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  DestroyWindow(owner);
  Print(have ? "hex=" + HexOf(bytes) : "none");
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
  HWND owner = ClipboardWindow();
  if (!OpenClipboardRetrying(owner)) return kFail;
  if (argc == 2) {
    bool ok = PutText(bytes, true);
    CloseClipboard();
    if (!ok || !OpenClipboardRetrying(owner)) {
      DestroyWindow(owner);
      return kFail;
    }
  }
  Print("held=1 at=" + std::to_string(GetTickCount()));
  Sleep(static_cast<DWORD>(ms));
  DWORD released = GetTickCount();
  CloseClipboard();
  DestroyWindow(owner);
  Print("released=1 at=" + std::to_string(released));
  return kOk;
}

int CmdClipSetHex(int argc, wchar_t** argv) { return CmdClipSet(argc, argv, true); }
int CmdClipSetRawHex(int argc, wchar_t** argv) { return CmdClipSet(argc, argv, false); }

constexpr Command kCommands[] = {
    {"clip-set-hex", "<hex>   (CF_TEXT with its zero byte)", CmdClipSetHex},
    {"clip-set-raw-hex", "<hex>   (CF_TEXT as given, no zero byte)", CmdClipSetRawHex},
    {"clip-get-hex", "", CmdClipGet},
    {"clip-hold", "<ms> [hex]", CmdClipHold},
    {"clip-put", "<text|unicode|registered-name> <hex> ...   (one copy of several formats)",
     CmdClipPut},
    {"clip-get-unicode-hex", "", CmdClipGetUnicode},
};

}  // namespace

std::span<const Command> ClipboardCommands() { return kCommands; }

}  // namespace qdriver
