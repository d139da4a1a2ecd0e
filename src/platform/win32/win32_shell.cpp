// The shell's notification area and icons.
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <optional>
#include <vector>

#include "platform/icon_file.h"
#include "platform/little_endian.h"
#include "platform/notify_block.h"
#include "platform/win32/win32_internal.h"

namespace plat {
namespace {

using namespace nid;

#ifndef _WIN64
static_assert(offsetof(NOTIFYICONDATAA, cbSize) == 0);
static_assert(offsetof(NOTIFYICONDATAA, hWnd) == kHWnd);
static_assert(offsetof(NOTIFYICONDATAA, uID) == kUID);
static_assert(offsetof(NOTIFYICONDATAA, uFlags) == kUFlags);
static_assert(offsetof(NOTIFYICONDATAA, uCallbackMessage) == kCallbackMessage);
static_assert(offsetof(NOTIFYICONDATAA, hIcon) == kHIcon);
static_assert(offsetof(NOTIFYICONDATAA, szTip) == kSzTip);
// The full record's tip is 128 bytes; the short form ends after the first 64 of them.
static_assert(sizeof(NOTIFYICONDATAA::szTip) >= kTipBytes);
static_assert(NOTIFYICONDATAA_V1_SIZE == kNotifyDataSize);
static_assert(sizeof(NOTIFYICONDATAA) >= kNotifyDataSize);
#else
// Handles of windows and icons carry 32 significant bits; widening sign-extends them.
template <typename H>
H WidenHandle(std::uint32_t v) {
  return reinterpret_cast<H>(static_cast<std::intptr_t>(static_cast<std::int32_t>(v)));
}
#endif

// Under Wine with an XEmbed tray host such as trayer, the window of a newly added icon takes the
// keyboard focus some tens of milliseconds after NIM_ADD, once the host has embedded it, so that
// what the user types right after a switch (Ctrl+V after the chord) goes to the icon. For a short
// while after an add, a focus that lands on one of Wine's tray icon windows is handed back to the
// window that had it. Windows never moves the focus on NIM_ADD: there this finds nothing to do.
struct FocusWatch {
  HWND before = nullptr;
  DWORD since = 0;
  UINT_PTR timer = 0;
};
FocusWatch focusWatch;
constexpr UINT kFocusWatchPeriodMs = 10;
constexpr DWORD kFocusWatchMs = 1500;

bool IsWineTrayIcon(HWND w) {
  wchar_t cls[32];
  return w && GetClassNameW(w, cls, 32) && std::wcscmp(cls, L"__winex11_tray_icon") == 0;
}

void CALLBACK WatchFocus(HWND, UINT, UINT_PTR, DWORD) {
  HWND now = GetForegroundWindow();
  if (now != focusWatch.before && IsWineTrayIcon(now) && IsWindow(focusWatch.before))
    SetForegroundWindow(focusWatch.before);
  if (GetTickCount() - focusWatch.since >= kFocusWatchMs) {
    KillTimer(nullptr, focusWatch.timer);
    focusWatch.timer = 0;
  }
}

void KeepFocusAfterAdd() {
  HWND before = GetForegroundWindow();
  if (!before || IsWineTrayIcon(before)) return;
  focusWatch.before = before;
  focusWatch.since = GetTickCount();
  if (!focusWatch.timer) focusWatch.timer = ::SetTimer(nullptr, 0, kFocusWatchPeriodMs, WatchFocus);
}

}  // namespace

bool Win32Platform::ShellNotifyIcon(std::uint32_t op,
                                    const std::array<std::uint8_t, kNotifyDataSize>& block) {
  NOTIFYICONDATAA data{};
#ifndef _WIN64
  // Same layout: hand the block over as it is, cbSize included.
  std::memcpy(&data, block.data(), kNotifyDataSize);
#else
  const std::uint8_t* b = block.data();
  data.cbSize = NOTIFYICONDATAA_V1_SIZE;
  data.hWnd = WidenHandle<HWND>(ReadLe32(b + kHWnd));
  data.uID = ReadLe32(b + kUID);
  data.uFlags = ReadLe32(b + kUFlags);
  data.uCallbackMessage = ReadLe32(b + kCallbackMessage);
  data.hIcon = WidenHandle<HICON>(ReadLe32(b + kHIcon));
  std::memcpy(data.szTip, b + kSzTip, kTipBytes);
#endif
  if (op == kNimAdd) KeepFocusAfterAdd();
  return Shell_NotifyIconA(static_cast<DWORD>(op), &data) != FALSE;
}

Handle Win32Platform::CreateIconFromImage(const std::string& icoBytes, int size) {
  const std::optional<std::vector<ico::Image>> images = ico::Parse(icoBytes);
  if (!images) return 0;
  const ico::Image& image = ico::Pick(*images, size);
  const int width = size > 0 ? size : image.width, height = size > 0 ? size : image.height;
  // The call wants a writable buffer.
  std::vector<BYTE> bytes(image.bytes.begin(), image.bytes.end());
  HICON icon = CreateIconFromResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), TRUE,
                                        0x00030000, width, height, LR_DEFAULTCOLOR);
  return win32::ToHandle(icon);
}

void Win32Platform::DestroyIcon(Handle icon) { ::DestroyIcon(reinterpret_cast<HICON>(icon)); }

}  // namespace plat
