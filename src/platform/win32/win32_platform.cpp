// Process, message queue, timers, keyboard, screen and the error box.
#include <cstring>
#include <vector>

#include "platform/win32/win32_internal.h"

namespace plat {

using win32::ToHandle;
using win32::ToHwnd;

// The State must exist before InitState is called on it, and the module instance is stored in it
// first; from here on state_ is never null, and methods such as MonitorOf and TrayIconSize read
// state_->dpi without checking.
Win32Platform::Win32Platform(void* instance) : state_(std::make_unique<State>()) {
  state_->instance = static_cast<HINSTANCE>(instance);
  win32::InitState(*state_);
}

// The destructor is defaulted here rather than in the header because deleting the
// unique_ptr<State> needs State to be a complete type, which it is only after win32_internal.h.
Win32Platform::~Win32Platform() = default;

// --- process ---------------------------------------------------------------------------------

std::string Win32Platform::ExecutablePath() {
  // The buffer starts at MAX_PATH wide characters; a result of zero is a failure and gives an
  // empty string.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means the path was cut off, so the size doubles (260, 520,
    // 1040, and so on) until the whole path fits.
    if (n < path.size()) {
      path.resize(n);
      return win32::WideToUtf8(path);
    }
    path.resize(path.size() * 2);  // cut off: try a larger buffer
  }
}

// The check ties the platform's own constant to the Win32 code, so that callers can compare
// MutexResult::lastError with kErrorAlreadyExists without including <windows.h>.
static_assert(kErrorAlreadyExists == ERROR_ALREADY_EXISTS);

MutexResult Win32Platform::CreateNamedMutex(const std::string& name) {
  MutexResult r;
  // Because initial ownership is FALSE, the mutex is never owned; when the name already exists the
  // call still returns a handle, and the last error tells the caller so.
  HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
  r.lastError = GetLastError();  // before any other call can change it
  r.handle = ToHandle(h);
  return r;
}

void Win32Platform::ReleaseNamedMutex(Handle mutex) {
  // Refused with ERROR_NOT_OWNER for the guard, which is never owned.
  ReleaseMutex(reinterpret_cast<HANDLE>(mutex));
}

// A negative status wraps around in the cast, so -1 becomes 0xFFFFFFFF as the exit code.
void Win32Platform::ExitProcess(int status) { ::ExitProcess(static_cast<UINT>(status)); }

// --- screen, keyboard ------------------------------------------------------------------------

Size Win32Platform::ScreenSize() {
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

namespace {

// The DPI of the whole system, which every monitor has where the system knows no other.
int SystemDpi() {
  // A missing screen DC or a non-positive answer falls back on kDesignDpi.
  HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : kDesignDpi;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : kDesignDpi;
}

// Only the horizontal effective DPI is used; when the call is absent, fails, or reports zero, the
// system DPI stands in.
int MonitorDpi(const win32::DpiCalls& calls, HMONITOR monitor) {
  UINT x = 0, y = 0;
  constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
  if (calls.getDpiForMonitor && calls.getDpiForMonitor(monitor, kEffectiveDpi, &x, &y) == S_OK &&
      x > 0)
    return static_cast<int>(x);
  return SystemDpi();
}

Rect ToRect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

}  // namespace

Monitor Win32Platform::MonitorOf(const Rect& r) {
  const RECT rc{r.left, r.top, r.left + r.width, r.top + r.height};
  HMONITOR handle = MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // When no monitor can be found or described, the primary screen serves as both the monitor and
  // its work area, at the system DPI.
  if (!handle || !GetMonitorInfoW(handle, &info)) {
    const Rect screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return {screen, screen, SystemDpi()};
  }
  return {ToRect(info.rcMonitor), ToRect(info.rcWork), MonitorDpi(state_->dpi, handle)};
}

int Win32Platform::TrayIconSize() {
  // The taskbar's notification area lives on the primary monitor and draws small icons.
  const int dpi = MonitorDpi(state_->dpi, MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
  // When the per-DPI metric is missing or gives a non-positive size, the result is the small-icon
  // size at the system DPI.
  if (state_->dpi.getSystemMetricsForDpi) {
    const int size = state_->dpi.getSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(dpi));
    if (size > 0) return size;
  }
  return GetSystemMetrics(SM_CXSMICON);
}

Point win32::CursorPosition(BOOL(WINAPI* getCursorPos)(POINT*), DWORD(WINAPI* getMessagePos)()) {
  POINT p{};
  if (getCursorPos(&p)) return {p.x, p.y};
  // Two signed 16-bit coordinates: left of or above the primary monitor they are negative.
  const DWORD packed = getMessagePos();
  // For example, a packed value of 0xFFF6000A gives x = 10 and y = -10.
  return {static_cast<std::int16_t>(LOWORD(packed)), static_cast<std::int16_t>(HIWORD(packed))};
}

Point Win32Platform::CursorPos() { return win32::CursorPosition(::GetCursorPos, ::GetMessagePos); }

bool Win32Platform::IsLeadByte(std::uint8_t b) { return IsDBCSLeadByte(b) != FALSE; }

std::int16_t Win32Platform::GetAsyncKeyState(int vk) { return ::GetAsyncKeyState(vk); }

// GetKeyState sets the high bit while the key is down, which makes the SHORT negative.
bool Win32Platform::IsKeyDown(int vk) { return ::GetKeyState(vk) < 0; }

std::uint32_t Win32Platform::LastInputTime() {
  LASTINPUTINFO info{sizeof info, 0};
  // If GetLastInputInfo fails, the current tick count is returned, so the last input reads as
  // happening right now.
  return GetLastInputInfo(&info) ? info.dwTime : GetTickCount();
}

// --- error box -------------------------------------------------------------------------------

namespace {

struct DisabledWindows {
  HWND keep = nullptr;  // the box's owner: MessageBoxW disables and re-enables it itself
  std::vector<HWND> windows;
};

// Only visible, enabled windows are collected, so afterwards only the windows this code disabled
// are enabled again; returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectEnabled(HWND h, LPARAM param) {
  auto* c = reinterpret_cast<DisabledWindows*>(param);
  if (h != c->keep && IsWindowVisible(h) && IsWindowEnabled(h)) c->windows.push_back(h);
  return TRUE;
}

}  // namespace

void Win32Platform::MessageBox(Handle owner, const std::string& textUtf8,
                               const std::string& captionUtf8, BoxIcon icon) {
  HWND ownerWnd = ToHwnd(owner);
  HWND wasActive = GetActiveWindow();

  // Under Wine a task-modal box leaves the program's other windows usable; disable them
  // ourselves for as long as the box is up.
  DisabledWindows disabled;
  disabled.keep = ownerWnd;
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, reinterpret_cast<LPARAM>(&disabled));
  for (HWND h : disabled.windows) EnableWindow(h, FALSE);

  UINT flags = MB_OK;
  if (icon == BoxIcon::Stop) flags |= MB_ICONSTOP;
  // Without an owner the box is task-modal; with an owner, MessageBoxW disables that owner by
  // itself.
  if (!ownerWnd) flags |= MB_TASKMODAL;
  MessageBoxW(ownerWnd, win32::Utf8ToWide(textUtf8).c_str(),
              win32::Utf8ToWide(captionUtf8).c_str(), flags);

  for (HWND h : disabled.windows) {
    // A window may have been destroyed while the box ran its own message loop.
    if (IsWindow(h)) EnableWindow(h, TRUE);
  }
  // Activation is given back only after the other windows are enabled again, because a disabled
  // window cannot be activated.
  if (wasActive && IsWindow(wasActive) && GetActiveWindow() != wasActive) {
    SetActiveWindow(wasActive);
  }
}

// --- message queue ---------------------------------------------------------------------------

static_assert(sizeof(MSG) <= sizeof(Message::native), "MSG must fit in Message::native");

bool Win32Platform::PeekMessage(Message& m) {
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  // Resetting m first keeps the fields of an earlier message from surviving; only Quit and KeyDown
  // get a kind of their own.
  m = Message{};
  // The whole MSG is kept as raw bytes, so that DispatchMessage can rebuild it exactly as it was.
  std::memcpy(m.native.data(), &msg, sizeof msg);
  m.window = ToHandle(msg.hwnd);
  if (msg.message == WM_QUIT) {
    m.kind = Message::Kind::Quit;
    m.quitCode = static_cast<int>(msg.wParam);
  } else if (msg.message == WM_KEYDOWN) {
    m.kind = Message::Kind::KeyDown;
    m.key = static_cast<int>(msg.wParam);
  }
  return true;
}

void Win32Platform::WaitMessage() { ::WaitMessage(); }

void Win32Platform::DispatchMessage(const Message& m) {
  MSG msg;
  std::memcpy(&msg, m.native.data(), sizeof msg);
  // TranslateMessage runs before dispatch so that key-down messages produce their WM_CHAR
  // messages.
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void Win32Platform::PostQuit(int code) { PostQuitMessage(code); }

void Win32Platform::PostUserMessage(Handle w, std::uint32_t message, std::uintptr_t wParam,
                                    std::intptr_t lParam) {
  PostMessageW(ToHwnd(w), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

// --- timers ----------------------------------------------------------------------------------

bool Win32Platform::SetTimer(Handle w, std::uintptr_t id, std::uint32_t ms) {
  // Setting a timer again with the same window and id replaces the old timer; a return of zero
  // means the timer was not made.
  return ::SetTimer(ToHwnd(w), static_cast<UINT_PTR>(id), ms, nullptr) != 0;
}

void Win32Platform::KillTimer(Handle w, std::uintptr_t id) {
  ::KillTimer(ToHwnd(w), static_cast<UINT_PTR>(id));
}

// The count is in milliseconds and wraps to zero about every 49.7 days.
std::uint32_t Win32Platform::TickCount() { return GetTickCount(); }

}  // namespace plat
