// The shell's notification area and icons.
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <vector>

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

Handle Win32Platform::CreateIconFromImage(const std::string& icoBytes) {
  // An .ico file: a 6-byte header (reserved 0, type 1, count), then 16-byte entries:
  // width, height, colours, reserved, planes, bits per pixel, size of image, offset of image.
  constexpr std::size_t kHeader = 6;
  constexpr std::size_t kEntry = 16;
  const auto* ico = reinterpret_cast<const std::uint8_t*>(icoBytes.data());
  const std::size_t total = icoBytes.size();
  if (total < kHeader + kEntry) return 0;
  if (ReadLe16(ico) != 0 || ReadLe16(ico + 2) != 1 || ReadLe16(ico + 4) == 0) return 0;

  const std::uint8_t* entry = ico + kHeader;
  const int width = entry[0] ? entry[0] : 256;
  const int height = entry[1] ? entry[1] : 256;
  const std::uint32_t size = ReadLe32(entry + 8);
  const std::uint32_t offset = ReadLe32(entry + 12);
  if (size == 0 || offset > total || size > total - offset) return 0;

  // The call wants a writable buffer.
  std::vector<BYTE> image(ico + offset, ico + offset + size);
  HICON icon = CreateIconFromResourceEx(image.data(), size, TRUE, 0x00030000, width, height,
                                        LR_DEFAULTCOLOR);
  return win32::ToHandle(icon);
}

void Win32Platform::DestroyIcon(Handle icon) { ::DestroyIcon(reinterpret_cast<HICON>(icon)); }

}  // namespace plat
