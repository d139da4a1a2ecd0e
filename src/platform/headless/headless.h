// The headless platform: Windows in memory, for unit tests of the program.
//
// One HeadlessPlatform is one process of the program; a test makes a fresh one per case. It
// behaves like Windows where the program depends on it (activation order, one pending timer tick,
// the async key bit, clipboard failures, the shell's icon set, named objects) and lets the test
// read and steer everything through one member per area (p.windows, p.clock, p.clipboard, ...),
// each an object of the class below that documents it. Nothing here sleeps: time moves only when
// the test calls p.clock.Advance().
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace plat {

// Thrown by HeadlessPlatform::ExitProcess. Deliberately not a std::exception, so that the
// program's own catch-all handlers for errors do not swallow the end of the process.
struct ProcessExit {
  int status = 0;
};

// Thrown by WaitMessage when the program would sleep forever: the queue is empty and the test's
// onWait hook brought nothing.
class HeadlessStall : public std::logic_error {
 public:
  HeadlessStall();
};

// Who holds a name in the named-object table.
enum class NamedKind : std::uint8_t { Mutex, Other };

struct WindowState {
  Handle handle = 0;
  WindowSpec spec;
  Rect bounds;
  bool visible = false;  // its own flag; IsVisible() also asks its parents, as Windows does
  bool alive = true;
  std::string textUtf8;  // from the caption, SetTextUtf8
  std::string textAnsi;  // from SetTextAnsi, bytes exactly as given (from SetTextUnicode: as
                         // a code-page reader of the control would get it)
  std::u16string textUnicode;  // from SetTextUnicode as given; from SetTextAnsi as derived
  Color background = 0, textColor = 0;
  std::string fontFace;
  int fontHeight = 0, fontCharset = 0;
  int dpi = kDesignDpi;  // top-level windows: their monitor's, as Windows keeps it; controls: 96
  int textSets = 0;   // SetTextUtf8 + SetTextAnsi calls
  int colorSets = 0;  // SetColors calls
  std::uint64_t zOrder = 0;  // larger is nearer the top (topmost windows rank above all others)
  WindowSink* sink = nullptr;
};

struct BoxRecord {
  Handle owner = 0;
  std::string text, caption;
  BoxIcon icon = BoxIcon::None;
};

struct ShellCall {
  std::uint32_t op = 0;
  std::array<std::uint8_t, kNotifyDataSize> block{};
  bool result = false;
};

// An icon the tray holds: its key (window and id, from the block) and what add/modify gave it.
struct TrayIcon {
  std::uint32_t window = 0, id = 0;
  std::uint32_t callbackMessage = 0, icon = 0;
  std::string tip;  // bytes up to the first zero
};

// Frame metrics of FrameSizeFor (outer = client + 2 * border + caption).
constexpr int kFrameBorder = 3;         // Single, Sizeable, Dialog, ToolWindow: each side
constexpr int kCaptionHeight = 19;      // Single, Sizeable, Dialog
constexpr int kToolCaptionHeight = 15;  // ToolWindow
// Shortest timer period; Windows raises smaller ones to this (USER_TIMER_MINIMUM).
constexpr std::uint32_t kMinTimerPeriod = 10;

class HeadlessPlatform;

// What an area's steering object works on: the platform it is a member of. Assigning a platform
// (a test starting over with a fresh one) copies the state and the records, never which platform
// an area belongs to.
class HeadlessArea {
 public:
  explicit HeadlessArea(HeadlessPlatform& p) : p_(p) {}
  HeadlessArea(const HeadlessArea&) = delete;

 protected:
  HeadlessArea& operator=(const HeadlessArea&) { return *this; }
  ~HeadlessArea() = default;

  HeadlessPlatform& p_;
};

// Windows and the message queue (p.windows).
class HeadlessWindows : public HeadlessArea {
 public:
  using HeadlessArea::HeadlessArea;

  // Every later creation of a window of this class fails (0), as when the system is out of
  // window resources.
  void RefuseClass(const std::string& className);
  // Throws std::out_of_range for a handle that was never a window. Destroyed windows stay
  // readable (alive == false).
  const WindowState& Get(Handle w) const;
  std::vector<Handle> All() const;  // every window ever created, in creation order
  Handle Active() const;
  // Top of the z-order among visible top-level windows; topmost ones rank above the rest.
  Handle Top() const;
  Handle FindByText(const std::string& utf8) const;  // first alive window; 0 if none
  std::vector<Handle> foregroundLog;  // every SetForegroundWindow, in order

  // Delivers an event at once and returns the sink's answer, as SendMessage (0 if the window
  // is gone). Post queues it, as PostMessage; false if the window is gone.
  std::intptr_t Send(Handle w, const Event& e);
  bool Post(Handle w, const Event& e);
  // Queues a key press for the focused window (or the active one if none has the focus).
  // The key state is not touched: combine with keys.SetDown for modifiers.
  void PostKeyDown(int vk);
  // Key messages that reached DispatchMessage (the program did not consume them first).
  struct DispatchedKey {
    Handle window = 0;
    int key = 0;
  };
  std::vector<DispatchedKey> dispatchedKeys;
  std::size_t QueueLength() const;

  // Called by WaitMessage when the queue is empty: a test advances time or posts here.
  std::function<void()> onWait;
};

// The virtual clock and timers (p.clock).
class HeadlessClock : public HeadlessArea {
 public:
  using HeadlessArea::HeadlessArea;

  // Moves the clock forward by ms. Each time a timer's due time is reached it queues one Timer
  // event, unless a tick of that timer is still queued; periods missed are not made up.
  void Advance(std::uint64_t ms);
  // Advances to the earliest due time of any timer; false (and no change) when none is armed.
  bool AdvanceToNextTimer();
  std::uint64_t Now() const;
  void RefuseTimers(bool refuse);
  bool TimerArmed(Handle w, std::uintptr_t id) const;
  std::uint32_t TimerPeriod(Handle w, std::uintptr_t id) const;  // 0 when not armed
};

// The keyboard as GetAsyncKeyState sees it (p.keys).
class HeadlessKeys : public HeadlessArea {
 public:
  using HeadlessArea::HeadlessArea;

  // Pressing (up -> down) also sets the key's "pressed since the last query" bit.
  void SetDown(int vk, bool down);
  // Down and up again between two queries: sets only the bit.
  void Tap(int vk);
  std::vector<int> queries;  // every GetAsyncKeyState, in order
  // The virtual time of the last change SetDown or Tap made: what LastInputTime answers.
  std::uint64_t lastInput = 0;
};

// The clipboard, and the program's reader and writer of it (p.clipboard).
//
// Like Windows, the clipboard lists CF_TEXT whenever it holds CF_UNICODETEXT and the other way
// round (after the formats put, as the system appends what it derives: CF_LOCALE, then the
// missing text forms), and derives the missing one when it is read, in code page 932 and as
// lossily as the system: a character the code page cannot hold becomes "?" (one per UTF-16
// unit), bytes that are no character become U+30FB. Formats are kept as raw bytes,
// CF_UNICODETEXT as UTF-16LE.
class HeadlessClipboard : public HeadlessArea {
 public:
  using HeadlessArea::HeadlessArea;

  struct Item {
    std::uint32_t format = 0;
    std::string data;
    bool delivered = true;  // false: listed, but the owner never gives the data
    // Rendered late: the owner hangs until this virtual time, and a read of the item waits for
    // it until then (0: the data is there).
    std::uint64_t rendersAt = 0;
  };
  // Another application put these formats on the clipboard: one change of its content. Windows
  // that listen to the clipboard are told at once, or, while the clipboard is held, when the
  // holder lets it go (the holder's own copy, kept open).
  void Set(std::vector<Item> items);
  void SetText(const std::string& bytes);       // CF_TEXT only
  void SetUnicode(const std::u16string& text);  // CF_UNICODETEXT only, as today's programs
  void SetNonText();                            // a picture
  void Clear();                                 // emptied
  bool HasText() const;
  // The text a program reading the format would get (derived if need be); "" if there is none.
  std::string Text() const;
  std::u16string Unicode() const;
  std::vector<std::uint32_t> Formats() const;  // as put, derived ones not included
  // The bytes put in a format; nullopt when it was not put.
  std::optional<std::string> Data(std::uint32_t format) const;
  // As the system lists them: those put, then CF_LOCALE and the derived text forms.
  std::vector<std::uint32_t> ListedFormats() const;
  std::uint32_t RegisterFormat(const std::string& name);  // one id a name, as Windows
  void Hold(bool held);  // while held, every open fails
  // Whether windows that listen are told of changes (false: a system that never tells).
  bool changeNotices = true;
  // The ends of the next `withheldReadNotices` reads are not posted: their notices are lost.
  int withheldReadNotices = 0;
  // The next `count` writes that open the clipboard end with `how` (-1: all of them; 0 or
  // how == Ok: none). CannotOpen fails the open itself.
  void FailWrites(ClipWrite how, int count);
  // How a read of the clipboard spends virtual time: it opens the clipboard `openAfterMs` after
  // it was started (and reads the content that is there then), keeps it open `holdMs` (a large
  // text is copied out) or as long as it waits for an owner that renders late, then takes
  // `workMs` with it closed (conversions) before its end is posted. All 0: a read is done at
  // once, within the tick that started it. A read that waits for an owner longer than
  // kOwnerRenderWaitMs lets the clipboard go and reports OwnerHangs, then OwnerAnswered when the
  // owner renders; a read of that content after that waits as long as it takes.
  struct ReadTiming {
    std::uint32_t openAfterMs = 0, holdMs = 0, workMs = 0;
  } readTiming;
  bool Reading() const;       // a read was started and its end not taken
  bool HeldByReader() const;  // the read has the clipboard open now
  int opens = 0;   // every open or write attempt, failed ones included
  int reads = 0;   // opens for reading that succeeded
  int writes = 0;  // writes that opened the clipboard, whatever happened next
  Handle owner = 0;  // owner given to the last write that opened the clipboard
  // Code page 932 as the system converts it (the derivation above).
  static std::u16string Cp932ToUnicode(const std::string& ansi);
  static std::string UnicodeToCp932(const std::u16string& text);
};

// The shell's notification area (p.tray).
class HeadlessTray : public HeadlessArea {
 public:
  using HeadlessArea::HeadlessArea;

  // Consulted before the tray applies a call; false makes the call fail and change nothing.
  std::function<bool(std::uint32_t op, const std::array<std::uint8_t, kNotifyDataSize>&)> filter;
  std::vector<ShellCall> calls;  // every Shell_NotifyIcon, in order
  const std::vector<TrayIcon>& Icons() const;  // in insertion order
  void RestartShell();  // a new notification area holds no icon
};

// Icons made from .ico images (p.icons).
class HeadlessIcons : public HeadlessArea {
 public:
  using HeadlessArea::HeadlessArea;

  // The .ico file an icon was made from, and the width of the image in it that the icon shows.
  // std::out_of_range if not a live icon.
  const std::string& Image(Handle icon) const;
  int Width(Handle icon) const;
  std::size_t Count() const;  // live icons
};

// Named objects and the process itself (p.process).
class HeadlessProcess : public HeadlessArea {
 public:
  using HeadlessArea::HeadlessArea;

  // Another process holds `name` (as a mutex, or as another kind of object such as an event).
  void ClaimName(const std::string& name, NamedKind kind);
  void UnclaimName(const std::string& name);  // that other process ended
  bool NameExists(const std::string& name) const;
  // This process ended: the names it created or opened are let go. ExitProcess does it too.
  void End();
  int mutexReleases = 0;
  void SetExecutablePath(const std::string& path);
};

// Message boxes (p.boxes).
class HeadlessBoxes {
 public:
  // Every box, in order. onShow runs while the box is open, as its modal loop would: a test may
  // run the program's messages there.
  std::vector<BoxRecord> shown;
  std::function<void(const BoxRecord&)> onShow;
  int open = 0;  // boxes open now, nested ones each
};

// The screen, its monitors and the cursor (p.screen).
class HeadlessScreen : public HeadlessArea {
 public:
  using HeadlessArea::HeadlessArea;

  // The primary monitor (the first) becomes this size, all of it a work area.
  void SetSize(Size s);
  // The monitors, the primary one first (at 0,0). A top-level window takes the DPI of its
  // monitor when it is made and keeps it until it changes: when SetBounds (the program's or the
  // user's move) puts it on a monitor of another DPI, or SetMonitorDpi changes its monitor's, it
  // gets DpiChanged with the rectangle Windows suggests, the same top-left corner and the outer
  // size scaled from the old DPI to the new one. SetMonitors gives no window DpiChanged (a
  // monitor that went or came, a laptop docked: whether a hidden window hears of it is not
  // certain).
  void SetMonitors(std::vector<Monitor> monitors);
  // The user changes the scale of a monitor.
  void SetMonitorDpi(std::size_t monitor, int dpi);
  // (SetSize, SetMonitors and SetMonitorDpi each post DisplayChanged to every top-level window,
  // hidden ones too.)

  void SetCursorPos(Point p);

 private:
  void TellDisplayChanged();
};

class HeadlessPlatform : public Platform {
 public:
  HeadlessPlatform() = default;

  // ===== Platform =============================================================================
  // Where Windows would fail on a window that is gone (or never was), these do nothing and
  // answer 0/false/empty. Points worth knowing: creating a window never activates it; a control
  // whose parent is gone is refused (0); SetFocus on the focused window sends nothing; activation
  // by BringToFront/SetForegroundWindow goes to the Form/Application window a control sits in.
  std::string ExecutablePath() override;
  MutexResult CreateNamedMutex(const std::string& name) override;
  void ReleaseNamedMutex(Handle mutex) override;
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
  Monitor MonitorOf(const Rect& r) override;
  Point CursorPos() override;
  bool IsLeadByte(std::uint8_t b) override;
  void MessageBox(Handle owner, const std::string& textUtf8, const std::string& captionUtf8,
                  BoxIcon icon) override;

  bool PeekMessage(Message& m) override;
  void WaitMessage() override;
  void DispatchMessage(const Message& m) override;
  void PostQuit(int code) override;
  void PostUserMessage(Handle w, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam) override;

  bool SetTimer(Handle w, std::uintptr_t id, std::uint32_t ms) override;
  void KillTimer(Handle w, std::uintptr_t id) override;
  std::uint32_t TickCount() override;  // the virtual clock

  std::int16_t GetAsyncKeyState(int vk) override;
  bool IsKeyDown(int vk) override;
  std::uint32_t LastInputTime() override;  // keys.lastInput

  bool StartClipboardRead(Handle notify) override;
  bool TakeClipboardRead(ClipboardRead& read) override;
  ClipWrite WriteClipboardText(Handle owner, const std::string& ansi,
                               const std::u16string* unicode, std::uint32_t& sequence) override;
  std::uint32_t ClipboardSequence() override;
  bool ListenToClipboard(Handle w) override;

  bool ShellNotifyIcon(std::uint32_t op,
                       const std::array<std::uint8_t, kNotifyDataSize>& block) override;
  int TrayIconSize() override;
  Handle CreateIconFromImage(const std::string& icoBytes, int size) override;
  void DestroyIcon(Handle icon) override;

  // ===== Steering, one member per area ========================================================
  HeadlessWindows windows{*this};
  HeadlessClock clock{*this};
  HeadlessKeys keys{*this};
  HeadlessClipboard clipboard{*this};
  HeadlessTray tray{*this};
  HeadlessIcons icons{*this};
  HeadlessProcess process{*this};
  HeadlessBoxes boxes;
  HeadlessScreen screen{*this};

 private:
  friend class HeadlessWindows;
  friend class HeadlessClock;
  friend class HeadlessKeys;
  friend class HeadlessClipboard;
  friend class HeadlessTray;
  friend class HeadlessIcons;
  friend class HeadlessProcess;
  friend class HeadlessScreen;

  struct Queued {
    Message::Kind kind = Message::Kind::Other;
    Handle window = 0;
    Event event;
    int key = 0;
    int quitCode = 0;
    bool tick = false;  // queued by a timer (as opposed to posted)
  };
  struct Timer {
    std::uint32_t period = 0;
    std::uint64_t due = 0;
    std::uint64_t armed = 0;  // order of arming, so timers due together tick in that order
    bool pending = false;     // a tick of it is in the queue
  };
  struct Key {
    bool down = false, pressedBit = false;
  };
  struct Named {
    NamedKind kind = NamedKind::Mutex;
    bool heldByOther = false, heldByUs = false;
  };
  struct Reader {
    bool busy = false;
    Handle notify = 0;
    std::uint64_t holdsUntil = 0;  // our reader has the clipboard open until then
    std::optional<std::uint32_t> patient;  // a content whose owner hung once
  };
  class Source;  // the open clipboard as the reader sees it (headless_clipboard.cpp)

  WindowState* Alive(Handle w);
  const WindowState* Alive(Handle w) const;
  Handle NewHandle() { return nextHandle_++; }
  void Activate(Handle w);
  void DropTick(Handle w, std::uintptr_t id);
  const HeadlessClipboard::Item* FindClip(std::uint32_t format) const;
  // Runs `action` at virtual time `at`: at once when that is now, else when Advance gets there.
  void At(std::uint64_t at, std::function<void()> action);
  void ReaderOpens();
  void FinishRead(std::uint64_t at, ClipboardRead read);

  Handle nextHandle_ = 0x100;
  std::map<Handle, WindowState> windows_;  // handles only grow: map order is creation order
  std::uint64_t zCounter_ = 0;
  Handle active_ = 0, focus_ = 0;
  std::set<std::string> refusedClasses_;

  std::deque<Queued> queue_;
  std::uint64_t now_ = 0, armCounter_ = 0;
  std::map<std::pair<Handle, std::uintptr_t>, Timer> timers_;
  bool refuseTimers_ = false;

  std::array<Key, 256> keys_{};

  std::vector<HeadlessClipboard::Item> clip_;
  std::uint32_t clipSeq_ = 1;
  bool clipHeld_ = false;
  bool changedWhileHeld_ = false;
  std::vector<Handle> clipListeners_;
  void TellListeners();
  Reader reader_;
  std::deque<ClipboardRead> readsDone_;
  std::multimap<std::uint64_t, std::function<void()>> scheduled_;  // equal times: in order
  std::map<std::string, std::uint32_t> clipFormatNames_;
  ClipWrite failHow_ = ClipWrite::Ok;
  int failCount_ = 0;

  void MoveToDpi(WindowState& s, int dpi);

  std::vector<TrayIcon> tray_;
  struct Icon {
    std::string file;
    int width = 0;
  };
  std::map<Handle, Icon> icons_;
  std::map<std::string, Named> names_;

  std::string exePath_ = "C:\\Program Files\\Quintorb\\Quintorb.exe";
  std::vector<Monitor> monitors_{Monitor{{0, 0, 1024, 768}, {0, 0, 1024, 768}, kDesignDpi}};
  Point cursor_{};
};

}  // namespace plat
