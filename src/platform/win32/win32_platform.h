// The real platform: Win32 windows, messages, clipboard, shell tray.
//
// Only the entry includes this header. It pulls in no system header, so the entry may include
// it before or after <windows.h>: the names below that <windows.h> turns into macros
// (CreateWindow, MessageBox, PeekMessage, DispatchMessage) are shielded while it is read.
#pragma once

#pragma push_macro("CreateWindow")
#pragma push_macro("MessageBox")
#pragma push_macro("PeekMessage")
#pragma push_macro("DispatchMessage")
#undef CreateWindow
#undef MessageBox
#undef PeekMessage
#undef DispatchMessage

#include <memory>

#include "platform/platform.h"

namespace plat {

// The class keeps all of its Win32 state in State, behind state_, so this header needs no system
// header; it cannot be copied because it owns that state. Its methods are spread over
// win32_platform.cpp, win32_shell.cpp and win32_clipboard_write.cpp.
class Win32Platform final : public Platform {
 public:
  // `instance` is the module's HINSTANCE as WinMain receives it.
  explicit Win32Platform(void* instance);
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  // Returns the path in UTF-8, or an empty string when the system cannot supply it.
  std::string ExecutablePath() override;
  // Returns the handle together with the last error taken right after creation;
  // kErrorAlreadyExists there means the name was already in use.
  MutexResult CreateNamedMutex(const std::string& name) override;
  void ReleaseNamedMutex(Handle mutex) override;
  // Ends the process through ::ExitProcess, which never returns.
  [[noreturn]] void ExitProcess(int status) override;

  Handle CreateWindow(const WindowSpec& spec, WindowSink* sink) override;
  void DestroyWindow(Handle w) override;
  WindowSink* SinkOf(Handle w) override;
  void SetVisible(Handle w, bool visible) override;
  bool IsVisible(Handle w) override;
  void BringToFront(Handle w) override;
  void SetBounds(Handle w, const Rect& outer) override;
  Rect GetBounds(Handle w) override;
  Size FrameSizeFor(Border border, std::uint32_t style, int clientWidth, int clientHeight,
                    int dpi) override;
  void SetTextUtf8(Handle w, const std::string& utf8) override;
  std::string GetTextUtf8(Handle w) override;
  void SetTextAnsi(Handle w, const std::string& ansi) override;
  void SetTextUnicode(Handle w, const std::u16string& text) override;
  void SetColors(Handle w, Color background, Color text) override;
  void SetFont(Handle w, const std::string& faceUtf8, int heightPx, int charset) override;
  void SetFocus(Handle w) override;
  Handle GetFocus() override;
  bool SetForegroundWindow(Handle w) override;
  Size ScreenSize() override;
  // Describes the monitor nearest to r: its bounds, its work area, and its DPI.
  Monitor MonitorOf(const Rect& r) override;
  Point CursorPos() override;
  bool IsLeadByte(std::uint8_t b) override;

  void MessageBox(Handle owner, const std::string& textUtf8, const std::string& captionUtf8,
                  BoxIcon icon) override;

  // Takes one message off the queue without waiting and returns false when the queue is empty;
  // WaitMessage blocks until another message arrives.
  bool PeekMessage(Message& m) override;
  void WaitMessage() override;
  void DispatchMessage(const Message& m) override;
  void PostQuit(int code) override;
  void PostUserMessage(Handle w, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam) override;

  bool SetTimer(Handle w, std::uintptr_t id, std::uint32_t ms) override;
  void KillTimer(Handle w, std::uintptr_t id) override;
  std::uint32_t TickCount() override;

  std::int16_t GetAsyncKeyState(int vk) override;
  bool IsKeyDown(int vk) override;
  std::uint32_t LastInputTime() override;

  bool StartClipboardRead(Handle notify) override;
  bool TakeClipboardRead(ClipboardRead& read) override;
  // Returns ReaderBusy while one of the program's own readers holds the clipboard. sequence is set
  // to zero unless the write succeeded with an owner window that still owns the clipboard, with
  // the sequence number unchanged around that check.
  ClipWrite WriteClipboardText(Handle owner, const std::string& ansi,
                               const std::u16string* unicode, std::uint32_t& sequence) override;
  std::uint32_t ClipboardSequence() override;
  bool ListenToClipboard(Handle w) override;

  // The block uses the 32-bit short NOTIFYICONDATAA layout; on 64-bit builds its fields are read
  // one by one and the handles are sign-extended. An add also starts the watch that hands a stolen
  // focus back.
  bool ShellNotifyIcon(std::uint32_t op,
                       const std::array<std::uint8_t, kNotifyDataSize>& block) override;
  // Gives the small-icon size at the primary monitor's DPI.
  int TrayIconSize() override;
  Handle CreateIconFromImage(const std::string& icoBytes, int size) override;
  void DestroyIcon(Handle icon) override;

  // Window classes, per-window data, cached brushes and fonts (win32_internal.h).
  struct State;

 private:
  // Created by the constructor and freed in the .cpp file, where State is complete.
  std::unique_ptr<State> state_;
};

}  // namespace plat

#pragma pop_macro("DispatchMessage")
#pragma pop_macro("PeekMessage")
#pragma pop_macro("MessageBox")
#pragma pop_macro("CreateWindow")
