// Shared by the Win32 backend's own .cpp files only.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

// These macros would rename the Platform members of the same names.
#undef CreateWindow
#undef MessageBox
#undef PeekMessage
#undef DispatchMessage

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "platform/win32/win32_platform.h"

namespace plat::win32 {

inline HWND ToHwnd(Handle h) { return reinterpret_cast<HWND>(h); }
inline Handle ToHandle(const void* p) { return reinterpret_cast<Handle>(p); }

// Posted to a window that asked for a clipboard read (StartClipboardRead) when it has finished.
constexpr UINT kMsgClipboardRead = WM_APP + 0x51;
// The readers of the clipboard and the GUI thread's side of them (win32_clipboard_reader.cpp).
struct ClipboardReaderHost;
ClipboardReaderHost* NewReaderHost();
void DeleteReaderHost(ClipboardReaderHost* host);

// Opens the clipboard through `open`, trying again for a moment while another program holds it
// (win32_clipboard_write.cpp; the reader opens it the same way).
bool OpenClipboardWithRetries(BOOL(WINAPI* open)(HWND), HWND owner);
// Whether one of the program's own readers has the clipboard open now: then it lets go within
// moments, and a write need not stand in line behind other programs (win32_clipboard_reader.cpp).
bool ReaderHoldsClipboard(ClipboardReaderHost& host);

// A global block locked for the scope: its data, or null when it cannot be locked.
class GlobalLockScope {
 public:
  explicit GlobalLockScope(HGLOBAL block) : block_(block), data_(GlobalLock(block)) {}
  ~GlobalLockScope() {
    if (data_) GlobalUnlock(block_);
  }
  GlobalLockScope(const GlobalLockScope&) = delete;
  GlobalLockScope& operator=(const GlobalLockScope&) = delete;
  void* Data() const { return data_; }

 private:
  HGLOBAL block_;
  void* data_;
};

// The clipboard calls a write makes, so that a test can stand in for the system's clipboard.
struct ClipboardWriteCalls {
  BOOL(WINAPI* open)(HWND);
  BOOL(WINAPI* empty)();
  HANDLE(WINAPI* set)(UINT, HANDLE);
  BOOL(WINAPI* close)();
};
extern const ClipboardWriteCalls kSystemClipboard;
// Opens the clipboard (trying again for a moment while another program holds it), empties it
// and leaves the text alone on it: CF_TEXT, then CF_UNICODETEXT when `unicode` is given, with the
// marks that keep it out of the clipboard history and the cloud clipboard.
ClipWrite WriteClipboardText(const ClipboardWriteCalls& sys, HWND owner, const std::string& ansi,
                             const std::u16string* unicode);

// Faults of the clipboard's reader that tests make happen on purpose; all off in the program,
// and set only by the Windows build's unit tests and by the end-to-end tests' build of the
// program (test_switches.cpp).
struct Switches {
  int withheldReadNotices = 0;  // the next reads' notices are not posted
  int failedDeliveries = 0;     // the next finished reads find no memory to be kept
  bool failGuardTimer = false;  // no read can make its guard timer
};
Switches& TestSwitches();

// The cursor's position in screen coordinates. Where it cannot be read (another desktop has
// the input, as while the workstation is locked), where it was at the message being handled.
Point CursorPosition(BOOL(WINAPI* getCursorPos)(POINT*), DWORD(WINAPI* getMessagePos)());

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// What the backend keeps for every window it created.
struct WindowData {
  Win32Platform::State* state = nullptr;
  WindowSink* sink = nullptr;  // null once the window is being destroyed
  WindowKind kind = WindowKind::Child;
  HWND hwnd = nullptr;
  WNDPROC oldProc = nullptr;  // system-class controls: the class's own procedure
  bool hasColors = false;
  Color background = 0;
  Color text = 0;
  bool leftDown = false;  // memo/edit: a left press inside, not released yet
};

// Style and extended style of a form; CreateWindow and FrameSizeFor must agree.
struct FrameStyle {
  DWORD style = 0;
  DWORD exStyle = 0;
};
FrameStyle FormFrameStyle(Border border, std::uint32_t style);

COLORREF ToColorRef(Color c);

// The DPI calls of newer Windows versions, found at start-up; null where the system lacks them
// (before Windows 8.1 and 10), and the callers fall back on the system-wide DPI.
struct DpiCalls {
  BOOL(WINAPI* adjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
  int(WINAPI* getSystemMetricsForDpi)(int, UINT) = nullptr;
  HRESULT(WINAPI* getDpiForMonitor)(HMONITOR, int, UINT*, UINT*) = nullptr;
};

// The clipboard's change notices (Windows Vista on); null where the system lacks them, and the
// program then sees changes at its periodic look alone.
using AddClipboardFormatListenerCall = BOOL(WINAPI*)(HWND);
}  // namespace plat::win32

struct plat::Win32Platform::State {
  HINSTANCE instance = nullptr;
  win32::DpiCalls dpi;
  win32::AddClipboardFormatListenerCall addClipboardListener = nullptr;
  HICON classIcon = nullptr;  // the module's first icon group, if it has one
  UINT taskbarCreated = 0;
  std::set<std::wstring> classes;  // class names registered so far
  std::unordered_map<HWND, std::unique_ptr<win32::WindowData>> windows;
  std::map<Color, HBRUSH> brushes;  // solid brushes of plain colours (system ones are shared)
  std::map<std::tuple<std::wstring, int, int>, HFONT> fonts;
  UINT nextControlId = 1;
  win32::ClipboardReaderHost* readers = nullptr;  // made at the first read

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State();

  win32::WindowData* Find(HWND h) const;
  win32::ClipboardReaderHost& ClipboardReaders();
  const wchar_t* EnsureClass(const std::string& nameUtf8);
  HBRUSH BrushFor(Color c);
};

namespace plat::win32 {
// Registers the fallback class and the shell's broadcast message; finds the program's icon.
void InitState(Win32Platform::State& state);
}  // namespace plat::win32
