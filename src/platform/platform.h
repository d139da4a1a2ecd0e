// The seam between the program and the operating system.
//
// Everything above this header (components/, the program's own units) sees the system only through
// the abstract class Platform. Two backends implement it: platform/win32 (the real thing) and
// platform/headless (in memory, deterministic, for tests). No system header leaks through here:
// handles are opaque integers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace plat {

// Opaque handle of a window, icon or mutex. 0 means "none".
using Handle = std::uintptr_t;

// Colour as the component layer stores it: 0x00BBGGRR, or 0x80000000 + n for system colour n.
using Color = std::uint32_t;

enum class WindowKind : std::uint8_t {
  Application,  // hidden top-level window that owns the forms and carries the title
  Form,         // top-level window, owned by the application window
  Memo,         // multi-line text view (child)
  Edit,         // single-line edit (child)
  Button,       // push button (child)
  Label,        // static text (child)
  Child,        // empty child window, e.g. the tray notification window
  Utility,      // hidden top-level window that only receives messages (timers)
};

enum class Border : std::uint8_t {
  None,
  Single,
  Sizeable,
  Dialog,      // caption bar and fixed dialog frame
  ToolWindow,  // narrow caption bar, thin fixed border
};

// Style bits of a window, fixed at creation.
enum Style : std::uint32_t {
  kVisible = 1u << 0,
  kTopmost = 1u << 1,    // forms: stay above ordinary windows
  kSysMenu = 1u << 2,    // forms: window menu and caption buttons
  kReadOnly = 1u << 3,   // memo/edit
  kTabStop = 1u << 4,    // controls that take part in keyboard navigation
  kWordWrap = 1u << 5,   // memo
  kScrollBars = 1u << 6, // memo
  kBorder = 1u << 7,     // sunken single border of memo/edit
};

struct WindowSpec {
  WindowKind kind = WindowKind::Child;
  Border border = Border::None;  // forms only
  std::uint32_t style = 0;       // Style bits
  Handle parent = 0;             // controls: parent window; forms: owner window
  int left = 0, top = 0;         // forms: screen position of the outer frame; controls: in parent's client area
  int width = 0, height = 0;     // outer size
  std::string caption;           // UTF-8
  // Window class name for Application/Form/Child/Utility windows (e.g. "TForm1"), so that other
  // processes and tests can find the program's windows by class. Controls use the system classes.
  std::string className;
};

struct Point {
  int x = 0, y = 0;
};
struct Size {
  int width = 0, height = 0;
};
struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The pixel density that sizes in stored layouts and icons are designed for (100 %).
constexpr int kDesignDpi = 96;

// number * numerator / denominator rounded to the nearest integer, halves away from zero, as the
// system's MulDiv rounds when it scales sizes from one DPI to another. denominator > 0.
constexpr int MulDiv(int number, int numerator, int denominator) {
  const std::int64_t p = std::int64_t{number} * numerator, d = denominator;
  return static_cast<int>(p >= 0 ? (2 * p + d) / (2 * d) : -((-2 * p + d) / (2 * d)));
}

// A display: its whole area and the part of it that windows may use (without the taskbar), in
// screen pixels, and its pixel density (dots per inch; 96 is 100 %, 144 is 150 %).
struct Monitor {
  Rect bounds;
  Rect workArea;
  int dpi = kDesignDpi;
};

// What a window reports to the component layer that owns it.
enum class EventKind : std::uint8_t {
  Close,            // close request (WM_CLOSE), from the user or from outside
  Click,            // button clicked; memo/edit: left press and release inside it
  Timer,            // a timer of this window fired; id in wParam
  Activate,         // a form became the active window
  Deactivate,       // a form stopped being the active window
  FocusGained,      // this control received the keyboard focus
  QueryEndSession,  // the logon may end?  Return non-zero to agree.
  EndSession,       // the logon ends now (wParam non-zero) or not
  User,             // any message number >= 1024 (WM_USER); message, wParam, lParam as sent
  TaskbarCreated,   // the shell's notification area was (re)created; top-level windows only
  ClipboardRead,    // a read started by StartClipboardRead has finished (TakeClipboardRead)
  ClipboardChanged, // the clipboard's content changed (to a window given to ListenToClipboard)
  DpiChanged,       // forms: the window's DPI is now wParam (it was moved to another monitor, or
                    // the user changed the scale); `rect` is the place and size the system suggests
  DisplayChanged,   // top-level windows: a monitor, its scale or its work area changed (told to
                    // hidden windows too, unlike DpiChanged)
};

struct Event {
  EventKind kind = EventKind::User;
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  Rect rect{};  // DpiChanged: the suggested outer rectangle, in screen pixels
};

// Implemented by the component layer; one per native window.
class WindowSink {
 public:
  virtual std::intptr_t HandleEvent(const Event& e) = 0;

 protected:
  ~WindowSink() = default;
};

// One message taken from the thread's queue. The backend fills kind/key so that the component
// layer can pre-process keys (dialog keyboard) without knowing the native message.
struct Message {
  enum class Kind : std::uint8_t { Quit, KeyDown, Other };
  Kind kind = Kind::Other;
  Handle window = 0;  // target window (for KeyDown: the focused control)
  int key = 0;        // virtual-key code for KeyDown
  int quitCode = 0;   // for Quit
  std::array<std::uintptr_t, 8> native{};  // backend's own copy of the message
};

// Virtual-key codes the layers above use.
enum VKey : int {
  kVkTab = 0x09,
  kVkReturn = 0x0D,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,  // Alt
  kVkEscape = 0x1B,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
};

// The last-error code of a create that found an object of that name already there.
constexpr std::uint32_t kErrorAlreadyExists = 183;

struct MutexResult {
  Handle handle = 0;          // 0 when the create failed
  std::uint32_t lastError = 0;  // GetLastError() read right after the create (kErrorAlreadyExists)
};

// Clipboard formats the program reads and writes.
enum ClipFormat : std::uint32_t { kCfText = 1, kCfUnicodeText = 13 };

// A text as the clipboard carries it. `ansi` is the code-page text (CF_TEXT) up to its first
// zero byte. `unicode` is the Unicode text (CF_UNICODETEXT) that came with it, kept only when the
// system would not give it back from `ansi` (characters outside the code page, or a text that
// some program put on the clipboard in both forms, differently); for every text the code page
// holds it is empty, and the bytes alone say everything.
struct ClipText {
  std::string ansi;
  std::optional<std::u16string> unicode;
  friend bool operator==(const ClipText&, const ClipText&) = default;
};

// What the open clipboard gives for one format.
enum class ClipData : std::uint8_t {
  Ok,           // the data was copied out
  Absent,       // the clipboard does not list the format
  Undelivered,  // listed, but its owner gave no data (delayed rendering that never came)
};

enum class ClipRead : std::uint8_t {
  Ok,             // the clipboard's text (an empty text is a text too)
  NoText,         // the clipboard holds no text at all (emptied, a picture, files)
  CannotOpen,     // another application holds the clipboard
  Undelivered,    // a text is listed, but its owner gave no data
  Excluded,       // marked by its owner as not to be recorded (a password)
  OwnerHangs,     // its owner did not render the text in time; the clipboard was let go again
  OwnerAnswered,  // the owner that hung while `sequence` was read has answered: read it again
  NoMemory,       // the text could not be copied for lack of memory
};

// A finished read of the clipboard's content. `text` is the content's text when the status is
// Ok; `sequence` names the content (the clipboard's sequence number while it was read).
struct ClipboardRead {
  std::uint32_t sequence = 0;
  ClipRead status = ClipRead::CannotOpen;
  ClipText text;
};

enum class ClipWrite : std::uint8_t {
  Ok,
  CannotOpen,  // the clipboard could not be had (another application holds it, or it would not
               // be emptied); nothing changed
  ReaderBusy,  // our own reader holds the clipboard for a moment; nothing changed
  NoMemory,    // the global block could not be had; nothing changed
  Failed,      // emptied but SetClipboardData refused
};

// Shell_NotifyIconA operations.
enum NotifyOp : std::uint32_t { kNimAdd = 0, kNimModify = 1, kNimDelete = 2 };
constexpr std::size_t kNotifyDataSize = 88;

enum class BoxIcon : std::uint8_t { None, Stop };

class Platform {
 public:
  virtual ~Platform() = default;

  // --- process -------------------------------------------------------------------------------
  // File name of the running executable (UTF-8), with or without directories.
  virtual std::string ExecutablePath() = 0;
  virtual MutexResult CreateNamedMutex(const std::string& name) = 0;
  // The entry releases its guard after the run loop. The program never owns the guard (nothing
  // waits on it), so the system refuses: the name stays claimed until the process ends. Nothing
  // follows from the refusal, so the call gives no answer.
  virtual void ReleaseNamedMutex(Handle mutex) = 0;
  // Ends the process at once with the status. Never returns. (Headless: throws ProcessExit.)
  [[noreturn]] virtual void ExitProcess(int status) = 0;

  // --- windows -------------------------------------------------------------------------------
  virtual Handle CreateWindow(const WindowSpec& spec, WindowSink* sink) = 0;
  virtual void DestroyWindow(Handle w) = 0;
  // The sink a window was created with; null for a window that is gone or being destroyed, or
  // that CreateWindow did not make. The platform is the one place that maps windows to sinks.
  virtual WindowSink* SinkOf(Handle w) = 0;
  virtual void SetVisible(Handle w, bool visible) = 0;  // plain show/hide, no activation
  virtual bool IsVisible(Handle w) = 0;
  virtual void BringToFront(Handle w) = 0;              // raise and activate a shown window
  virtual void SetBounds(Handle w, const Rect& outer) = 0;
  virtual Rect GetBounds(Handle w) = 0;                 // forms: screen; controls: parent client
  // Outer size of a form of this border/style for the given client size, with the frame drawn
  // at the given DPI.
  virtual Size FrameSizeFor(Border border, std::uint32_t style, int clientWidth, int clientHeight,
                            int dpi) = 0;
  virtual void SetTextUtf8(Handle w, const std::string& utf8) = 0;
  virtual std::string GetTextUtf8(Handle w) = 0;
  // Text in the system ANSI code page, handed to the native control as bytes.
  virtual void SetTextAnsi(Handle w, const std::string& ansi) = 0;
  // Unicode text, handed to the native control as it is.
  virtual void SetTextUnicode(Handle w, const std::u16string& text) = 0;
  virtual void SetColors(Handle w, Color background, Color text) = 0;
  // Font of a window: face (UTF-8), character height in pixels, character set (128: Shift-JIS).
  virtual void SetFont(Handle w, const std::string& faceUtf8, int heightPx, int charset) = 0;
  virtual void SetFocus(Handle w) = 0;
  virtual Handle GetFocus() = 0;
  virtual bool SetForegroundWindow(Handle w) = 0;
  virtual Size ScreenSize() = 0;
  // The monitor a rectangle of the screen lies on most, or the nearest one when it lies on none.
  virtual Monitor MonitorOf(const Rect& r) = 0;
  virtual Point CursorPos() = 0;
  // System ANSI code page: is this byte the first of a double-byte character?
  virtual bool IsLeadByte(std::uint8_t b) = 0;

  // Error box: text and caption UTF-8, one OK button, modal over the program's windows.
  virtual void MessageBox(Handle owner, const std::string& textUtf8,
                          const std::string& captionUtf8, BoxIcon icon) = 0;

  // --- message queue -------------------------------------------------------------------------
  virtual bool PeekMessage(Message& m) = 0;  // takes the next message without waiting
  virtual void WaitMessage() = 0;            // sleeps until a message arrives
  virtual void DispatchMessage(const Message& m) = 0;
  virtual void PostQuit(int code) = 0;
  virtual void PostUserMessage(Handle w, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam) = 0;

  // --- timers --------------------------------------------------------------------------------
  virtual bool SetTimer(Handle w, std::uintptr_t id, std::uint32_t ms) = 0;
  virtual void KillTimer(Handle w, std::uintptr_t id) = 0;
  // Milliseconds since the system started, wrapping around after 2^32 (GetTickCount).
  virtual std::uint32_t TickCount() = 0;

  // --- keyboard ------------------------------------------------------------------------------
  virtual std::int16_t GetAsyncKeyState(int vk) = 0;  // system-wide, as GetAsyncKeyState
  virtual bool IsKeyDown(int vk) = 0;                 // thread's key state (GetKeyState < 0)
  // When the user last pressed or let go a key or a button, or moved the mouse, anywhere on the
  // desktop: on the TickCount clock (GetLastInputInfo). Where the system cannot say, now.
  virtual std::uint32_t LastInputTime() = 0;

  // --- clipboard ---------------------------------------------------------------------------
  // Reading depends on other programs (an owner may render late, hang, or stop answering after
  // its copy), so it happens away from the GUI thread, on a reader of the backend's own. Starts
  // reading the clipboard's content; false while a read is under way. When it has finished,
  // the backend posts EventKind::ClipboardRead to `notify`, and TakeClipboardRead gives what it
  // found. A reader that waits for a hung owner lets the clipboard go after a while and reports
  // OwnerHangs; when that owner answers, the backend reports OwnerAnswered the same way.
  virtual bool StartClipboardRead(Handle notify) = 0;
  virtual bool TakeClipboardRead(ClipboardRead& read) = 0;
  // Opens, empties and leaves the text alone on the clipboard: CF_TEXT with the bytes of `ansi`,
  // and CF_UNICODETEXT with `unicode` when it is given (else the system derives it), marked as
  // not for the clipboard history and not for the cloud clipboard (the registered formats
  // CanIncludeInClipboardHistory and CanUploadToCloudClipboard, each a DWORD 0): the program
  // only puts back texts that were copied before. On Ok,
  // `sequence` is the clipboard's sequence number that this write produced, when it is certain
  // that nobody changed the clipboard after it; otherwise 0.
  virtual ClipWrite WriteClipboardText(Handle owner, const std::string& ansi,
                                       const std::u16string* unicode,
                                       std::uint32_t& sequence) = 0;
  // Changes whenever the clipboard's content changes (GetClipboardSequenceNumber).
  virtual std::uint32_t ClipboardSequence() = 0;
  // From now on `w` gets EventKind::ClipboardChanged whenever the clipboard's content changes
  // (AddClipboardFormatListener), until it is destroyed; false where the system cannot tell.
  virtual bool ListenToClipboard(Handle w) = 0;

  // --- shell tray ----------------------------------------------------------------------------
  // `block` is the 88-byte NOTIFYICONDATAA as the tray component fills it.
  virtual bool ShellNotifyIcon(std::uint32_t op,
                               const std::array<std::uint8_t, kNotifyDataSize>& block) = 0;
  // The size in pixels at which the notification area shows its icons now (it follows the DPI of
  // the taskbar's monitor).
  virtual int TrayIconSize() = 0;
  // Builds an icon of `size` pixels from a standard .ico file, from its image of that size (else
  // the one that ico::Pick chooses); 0 when the file is not a valid one.
  virtual Handle CreateIconFromImage(const std::string& icoBytes, int size) = 0;
  virtual void DestroyIcon(Handle icon) = 0;
};

// The platform chosen at start-up. Set once by the entry (or by a test); raises
// std::logic_error while none is chosen.
Platform& Current();
void SetCurrent(Platform* p);
// The same, or null while none is chosen: for destructors, which must not throw. Whatever they
// would give back to a platform that is gone went with it.
Platform* CurrentIfAny() noexcept;

}  // namespace plat
