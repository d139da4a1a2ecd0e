// Windows and controls: creation, the window procedures that turn messages into events,
// geometry, text, colours and fonts.
#include <exception>

#include "platform/utf.h"
#include "platform/win32/win32_internal.h"

namespace plat::win32 {
namespace {

// Class name used when a spec's className is empty; InitState registers it at start-up through
// EnsureClass(std::string()).
constexpr wchar_t kFallbackClass[] = L"QuintorbWindow";
// Large enough that no text the program shows is cut by the control itself.
constexpr WPARAM kEditTextLimit = 0x7FFFFFFE;

// These four kinds get a class registered with OwnWindowProc and receive their WindowData through
// lpCreateParams. Memo, Edit, Button and Label use system classes and are subclassed with
// ControlProc after creation.
bool IsOwnClass(WindowKind k) {
  return k == WindowKind::Application || k == WindowKind::Form || k == WindowKind::Child ||
         k == WindowKind::Utility;
}

// The pointer is stored in GWLP_USERDATA. It is null before WM_NCCREATE attaches it and after
// WM_NCDESTROY clears it, and for windows not made by CreateWindow.
WindowData* DataOf(HWND hwnd) {
  return reinterpret_cast<WindowData*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The component layer promises that HandleEvent throws nothing; should it ever, stop here
// rather than unwind through the system's frames.
LRESULT Notify(WindowData* d, EventKind kind, UINT msg, WPARAM wp, LPARAM lp,
               const Rect& rect = {}) {
  // With no data, or a sink that DestroyWindow cleared, the event is dropped and the message
  // result is 0.
  WindowSink* sink = d ? d->sink : nullptr;
  if (!sink) return 0;
  Event e;
  e.kind = kind;
  e.message = msg;
  e.wParam = wp;
  e.lParam = lp;
  e.rect = rect;
  try {
    // The sink's answer becomes the message result, which matters for WM_QUERYENDSESSION and the
    // User range.
    return static_cast<LRESULT>(sink->HandleEvent(e));
  } catch (...) {
    std::terminate();
  }
}

// Answers WM_CTLCOLOR* for a child control. It returns 0 when the child is unknown or has no
// colours, so the caller falls back to default painting. The returned brush stays owned by the
// state's cache.
LRESULT ColorChild(WindowData* parent, HDC dc, HWND child) {
  WindowData* c = parent->state->Find(child);
  if (!c || !c->hasColors) return 0;
  SetTextColor(dc, ToColorRef(c->text));
  SetBkColor(dc, ToColorRef(c->background));
  return reinterpret_cast<LRESULT>(parent->state->BrushFor(c->background));
}

// Procedure of the program's own classes (application, forms, notification and utility windows).
LRESULT CALLBACK OwnWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // WM_NCCREATE is the first message that carries lpCreateParams, so attaching here lets every
  // later message, WM_CREATE included, find its data. A window created without a pointer keeps
  // empty user data and gets default handling only.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    if (auto* d = static_cast<WindowData*>(cs->lpCreateParams)) {
      d->hwnd = hwnd;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(d));
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  WindowData* d = DataOf(hwnd);
  if (!d) return DefWindowProcW(hwnd, msg, wp, lp);

  switch (msg) {
    case WM_CLOSE:
      // The component layer decides whether the window goes; the default would destroy it.
      Notify(d, EventKind::Close, msg, wp, lp);
      // Not calling DefWindowProcW keeps the window alive.
      return 0;
    case WM_TIMER:
      Notify(d, EventKind::Timer, msg, wp, lp);
      return 0;
    case WM_ACTIVATE: {
      // Default first (it gives the window the focus), so that the sink can move the focus
      // on to one of its controls.
      LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
      // WA_ACTIVE and WA_CLICKACTIVE both count as Activate.
      Notify(d, LOWORD(wp) == WA_INACTIVE ? EventKind::Deactivate : EventKind::Activate, msg, wp,
             lp);
      return r;
    }
    case WM_QUERYENDSESSION:
      // With no sink the default runs, and DefWindowProcW lets the session end.
      if (!d->sink) break;
      return Notify(d, EventKind::QueryEndSession, msg, wp, lp);
    case WM_ENDSESSION:
      Notify(d, EventKind::EndSession, msg, wp, lp);
      return 0;
    case WM_COMMAND:
      // lp is the control's window. Menu and accelerator commands carry lp 0 and go to the
      // default. A button's click is reported to the button's own sink, not to the parent's.
      if (HIWORD(wp) == BN_CLICKED && lp != 0) {
        WindowData* b = d->state->Find(reinterpret_cast<HWND>(lp));
        if (b && b->kind == WindowKind::Button) {
          Notify(b, EventKind::Click, msg, wp, lp);
          return 0;
        }
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
      if (LRESULT brush =
              ColorChild(d, reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp))) {
        return brush;
      }
      break;
    // Returning 1 tells the system the background is done. Without colours, the class brush
    // (button face) paints it.
    case WM_ERASEBKGND:
      if (d->hasColors) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(reinterpret_cast<HDC>(wp), &rc, d->state->BrushFor(d->background));
        return 1;
      }
      break;
    case WM_DPICHANGED: {
      // wParam: the new DPI (twice); lParam: the rectangle the system suggests for it.
      const RECT* r = reinterpret_cast<const RECT*>(lp);
      // LOWORD gives the new DPI. The corners become left, top, width and height, e.g.
      // {100,50,900,650} becomes {100,50,800,600}. The window is not moved here; the sink decides.
      Notify(d, EventKind::DpiChanged, msg, LOWORD(wp), lp,
             {r->left, r->top, r->right - r->left, r->bottom - r->top});
      return 0;
    }
    // The state is copied before erasing, which destroys d. User data is cleared first, so
    // messages sent during the default handling find no data. The erase comes after the default so
    // nothing still in use is freed.
    case WM_NCDESTROY: {
      Win32Platform::State* state = d->state;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
      state->windows.erase(hwnd);  // frees d
      return r;
    }
    // As a case label this wins over the User range checked in default.
    case kMsgClipboardRead:
      Notify(d, EventKind::ClipboardRead, msg, wp, lp);
      return 0;
    case WM_CLIPBOARDUPDATE:
      Notify(d, EventKind::ClipboardChanged, msg, wp, lp);
      return 0;
    case WM_DISPLAYCHANGE:
      Notify(d, EventKind::DisplayChanged, msg, wp, lp);
      // Unlike the other notifications, this one still reaches DefWindowProcW.
      break;
    case WM_SETTINGCHANGE:
      // The taskbar moved or changed its size, or a monitor its scale.
      if (wp == SPI_SETWORKAREA) Notify(d, EventKind::DisplayChanged, msg, wp, lp);
      break;
    default:
      // WM_USER..0xBFFF are class-private messages and their result is the sink's. From 0xC000 up
      // are registered messages, matched below.
      if (msg >= WM_USER && msg < 0xC000) return Notify(d, EventKind::User, msg, wp, lp);
      // RegisterWindowMessageW gives 0 on failure; the check keeps message 0 from being taken for
      // TaskbarCreated.
      if (msg == d->state->taskbarCreated && msg != 0) {
        Notify(d, EventKind::TaskbarCreated, msg, wp, lp);
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Subclass procedure of the system-class controls (EDIT, BUTTON, STATIC). A sink may destroy
// its window while handling an event, so `d` is looked up again after the control's own
// procedure ran and never used after Notify.
LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  WindowData* d = DataOf(hwnd);
  if (!d) return DefWindowProcW(hwnd, msg, wp, lp);
  // Copied up front because d may be freed inside the control's procedure or a Notify.
  Win32Platform::State* state = d->state;
  WNDPROC old = d->oldProc;
  // Only memos and edits get clicks made up here; buttons report theirs through BN_CLICKED in the
  // parent's WM_COMMAND.
  const bool clicks = d->kind == WindowKind::Memo || d->kind == WindowKind::Edit;

  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:  // the second press of a double click: a second click
      if (clicks) d->leftDown = true;
      break;
    case WM_CAPTURECHANGED:
      // Something else took the mouse between press and release: no click.
      d->leftDown = false;
      break;
    case WM_LBUTTONUP: {
      // The coordinates are signed. The casts keep negatives when a captured mouse is released
      // left of or above the control.
      POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      RECT rc;
      GetClientRect(hwnd, &rc);
      // A press inside, then a release outside (say at x = -5), gives no click.
      const bool click = d->leftDown && PtInRect(&rc, pt);
      d->leftDown = false;
      // The control handles the release first (ending selection and capture), then the click is
      // reported.
      LRESULT r = CallWindowProcW(old, hwnd, msg, wp, lp);
      // Looked up again: if the control was destroyed meanwhile, Find gives null and Notify does
      // nothing.
      if (click) Notify(state->Find(hwnd), EventKind::Click, msg, wp, lp);
      return r;
    }
    case WM_SETFOCUS: {
      LRESULT r = CallWindowProcW(old, hwnd, msg, wp, lp);
      Notify(state->Find(hwnd), EventKind::FocusGained, msg, wp, lp);
      return r;
    }
    case WM_NCDESTROY: {
      // The original procedure is restored before it handles WM_NCDESTROY, so no later message
      // reaches ControlProc once the data is gone.
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      LRESULT r = CallWindowProcW(old, hwnd, msg, wp, lp);
      state->windows.erase(hwnd);  // frees d
      return r;
    }
    default:
      break;
  }
  return CallWindowProcW(old, hwnd, msg, wp, lp);
}

// The window itself, or a window below it by parent or owner.
bool IsWithin(HWND w, HWND top) {
  // Child windows step to their parent, top-level ones to their owner. The walk ends at top
  // (true), at a null window, or after 64 steps (false).
  for (int depth = 0; w && depth < 64; ++depth) {
    if (w == top) return true;
    w = (GetWindowLongW(w, GWL_STYLE) & WS_CHILD) ? GetAncestor(w, GA_PARENT)
                                                   : GetWindow(w, GW_OWNER);
  }
  return false;
}

// Callback for EnumResourceNamesW: param points at the HICON to fill, and returning FALSE stops
// the enumeration after the first icon group.
BOOL CALLBACK FirstIconGroup(HMODULE module, LPCWSTR, LPWSTR name, LONG_PTR param) {
  *reinterpret_cast<HICON*>(param) = LoadIconW(module, name);
  return FALSE;  // the first one is the program's icon
}

}  // namespace

// Shared by CreateWindow and FrameSizeFor, so the frame measured is the frame created. Forms are
// always WS_POPUP top-level windows. Border::None gives no caption or frame. kSysMenu adds
// minimise and maximise boxes only for Single and Sizeable.
FrameStyle FormFrameStyle(Border border, std::uint32_t style) {
  const bool sysMenu = (style & kSysMenu) != 0;
  FrameStyle f;
  f.style = WS_POPUP | WS_CLIPCHILDREN;
  switch (border) {
    case Border::None:
      break;
    case Border::Single:
      f.style |= WS_CAPTION | WS_BORDER;
      if (sysMenu) f.style |= WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
      break;
    case Border::Sizeable:
      f.style |= WS_CAPTION | WS_THICKFRAME;
      if (sysMenu) f.style |= WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
      break;
    case Border::Dialog:
      f.style |= WS_CAPTION | WS_DLGFRAME;
      f.exStyle |= WS_EX_DLGMODALFRAME;
      if (sysMenu) f.style |= WS_SYSMENU;
      break;
    case Border::ToolWindow:
      f.style |= WS_CAPTION;
      f.exStyle |= WS_EX_TOOLWINDOW;
      if (sysMenu) f.style |= WS_SYSMENU;
      break;
  }
  if (style & kTopmost) f.exStyle |= WS_EX_TOPMOST;
  return f;
}

// With the high bit set, the low 31 bits are a system colour index, e.g. 0x80000000 | COLOR_WINDOW
// gives GetSysColor(COLOR_WINDOW). Otherwise the low 24 bits pass through as a COLORREF
// (0x00BBGGRR) and the top byte is dropped.
COLORREF ToColorRef(Color c) {
  if (c & 0x80000000u) return GetSysColor(static_cast<int>(c & 0x7FFFFFFFu));
  return static_cast<COLORREF>(c & 0x00FFFFFFu);
}

// The program's own codec rather than the system's, so that both backends convert alike.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// Each UTF-16 unit is copied into one wchar_t; the static_assert guarantees they are the same
// size.
std::wstring Utf8ToWide(std::string_view utf8) {
  const std::u16string units = utf::Utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string WideToUtf8(std::wstring_view wide) {
  return utf::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

}  // namespace plat::win32

namespace plat {

using win32::ToHandle;
using win32::ToHwnd;
using win32::WindowData;

// Deletes the brushes and fonts created by BrushFor and SetFont. System brushes are never stored,
// so they are never deleted.
Win32Platform::State::~State() {
  if (readers) win32::DeleteReaderHost(readers);
  for (auto& [color, brush] : brushes) DeleteObject(brush);
  for (auto& [key, font] : fonts) DeleteObject(font);
}

WindowData* Win32Platform::State::Find(HWND h) const {
  auto it = windows.find(h);
  return it == windows.end() ? nullptr : it->second.get();
}

// Registers each name once and returns the c_str of the name kept in `classes`.
// ERROR_CLASS_ALREADY_EXISTS counts as success. Any other failure returns null, which makes
// CreateWindow return 0.
const wchar_t* Win32Platform::State::EnsureClass(const std::string& nameUtf8) {
  std::wstring name = nameUtf8.empty() ? std::wstring(win32::kFallbackClass)
                                       : win32::Utf8ToWide(nameUtf8);
  auto found = classes.find(name);
  if (found != classes.end()) return found->c_str();

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // Without CS_DBLCLKS, own windows would get no double-click messages.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = win32::OwnWindowProc;
  wc.hInstance = instance;
  wc.hIcon = classIcon;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // A system colour index plus one is how a class brush names a system colour.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = name.c_str();
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  return classes.insert(std::move(name)).first->c_str();
}

// System colours use shared system brushes, neither cached nor deleted. Each custom colour gets
// one brush, kept until the State dies. A failed creation is not cached, so the next call tries
// again.
HBRUSH Win32Platform::State::BrushFor(Color c) {
  if (c & 0x80000000u) return GetSysColorBrush(static_cast<int>(c & 0x7FFFFFFFu));
  auto it = brushes.find(c);
  if (it != brushes.end()) return it->second;
  HBRUSH b = CreateSolidBrush(win32::ToColorRef(c));
  if (b) brushes.emplace(c, b);
  return b;
}

// Own kinds pass their data through lpCreateParams; system controls are subclassed after creation.
// The data enters state_->windows only on success; on failure the unique_ptr frees it.
Handle Win32Platform::CreateWindow(const WindowSpec& spec, WindowSink* sink) {
  auto data = std::make_unique<WindowData>();
  data->state = state_.get();
  data->sink = sink;
  data->kind = spec.kind;

  const bool own = win32::IsOwnClass(spec.kind);
  const std::uint32_t st = spec.style;
  HWND parent = ToHwnd(spec.parent);
  DWORD style = 0;
  DWORD exStyle = 0;
  const wchar_t* cls = nullptr;
  const DWORD tabStop = (st & kTabStop) ? WS_TABSTOP : 0;
  const DWORD readOnly = (st & kReadOnly) ? ES_READONLY : 0;
  const DWORD edge = (st & kBorder) ? WS_EX_CLIENTEDGE : 0;

  switch (spec.kind) {
    case WindowKind::Application:
      style = WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX;
      // The application window is always top-level, whatever spec.parent says.
      parent = nullptr;
      break;
    case WindowKind::Form: {
      const win32::FrameStyle f = win32::FormFrameStyle(spec.border, st);
      style = f.style;
      exStyle = f.exStyle;
      break;
    }
    case WindowKind::Child:
      // Without a parent it can still receive messages as a hidden top-level window.
      style = parent ? WS_CHILD : WS_POPUP;
      break;
    case WindowKind::Utility:
      // A real top-level window (not message-only), so that broadcasts reach it.
      style = WS_POPUP;
      parent = nullptr;
      break;
    case WindowKind::Memo:
      cls = L"EDIT";
      style = WS_CHILD | ES_MULTILINE | readOnly | tabStop;
      if (!(st & kWordWrap)) style |= ES_AUTOHSCROLL;
      if (st & kScrollBars) style |= WS_VSCROLL | WS_HSCROLL;
      exStyle = edge;
      break;
    case WindowKind::Edit:
      cls = L"EDIT";
      style = WS_CHILD | ES_AUTOHSCROLL | readOnly | tabStop;
      exStyle = edge;
      break;
    case WindowKind::Button:
      cls = L"BUTTON";
      style = WS_CHILD | BS_PUSHBUTTON | tabStop;
      break;
    case WindowKind::Label:
      cls = L"STATIC";
      style = WS_CHILD | SS_LEFT | SS_NOPREFIX;
      break;
  }
  // A Utility window is never shown, even with kVisible.
  if ((st & kVisible) && spec.kind != WindowKind::Utility) style |= WS_VISIBLE;
  if (own) {
    cls = state_->EnsureClass(spec.className);
    if (!cls) return 0;
  }
  HMENU id = nullptr;
  // A child window needs a control id in the menu slot; each child gets the next number.
  if (style & WS_CHILD) id = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(state_->nextControlId++));

  const std::wstring caption = win32::Utf8ToWide(spec.caption);
  HWND hwnd = CreateWindowExW(exStyle, cls, caption.c_str(), style, spec.left, spec.top,
                              spec.width, spec.height, parent, id, state_->instance,
                              own ? data.get() : nullptr);
  if (!hwnd) return 0;

  if (!own) {
    data->hwnd = hwnd;
    // User data is set before the procedure is swapped, so the first message ControlProc sees
    // finds its data. The previous procedure is kept for forwarding.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data.get()));
    data->oldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(win32::ControlProc)));
    if (spec.kind == WindowKind::Memo || spec.kind == WindowKind::Edit) {
      SendMessageW(hwnd, EM_SETLIMITTEXT, win32::kEditTextLimit, 0);
    }
  }
  state_->windows[hwnd] = std::move(data);
  return ToHandle(hwnd);
}

void Win32Platform::DestroyWindow(Handle w) {
  HWND hwnd = ToHwnd(w);
  // The sinks of this window, its children and the windows it owns may already be half torn
  // down: destruction sends deactivation and focus messages that must not reach them.
  for (auto& [h, d] : state_->windows) {
    // Owned popups and descendants are silenced as well, because IsWithin follows owners too.
    if (win32::IsWithin(h, hwnd)) d->sink = nullptr;
  }
  ::DestroyWindow(hwnd);  // per-window data goes with WM_NCDESTROY
}

// Null for unknown handles and for windows whose sink DestroyWindow cleared.
WindowSink* Win32Platform::SinkOf(Handle w) {
  const WindowData* d = state_->Find(ToHwnd(w));
  return d ? d->sink : nullptr;
}

void Win32Platform::SetVisible(Handle w, bool visible) {
  // SW_SHOWNA shows without activating; BringToFront is the call that activates.
  ShowWindow(ToHwnd(w), visible ? SW_SHOWNA : SW_HIDE);
}

bool Win32Platform::IsVisible(Handle w) { return IsWindowVisible(ToHwnd(w)) != FALSE; }

void Win32Platform::BringToFront(Handle w) {
  HWND hwnd = ToHwnd(w);
  ShowWindow(hwnd, SW_SHOW);
  // With NOMOVE and NOSIZE only the z-order changes.
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetForegroundWindow(hwnd);
}

void Win32Platform::SetBounds(Handle w, const Rect& r) {
  MoveWindow(ToHwnd(w), r.left, r.top, r.width, r.height, TRUE);
}

// GetWindowRect is in screen coordinates. A child's rect is mapped into its parent's client
// coordinates, the same space SetBounds takes. On failure the result is an all-zero rect.
Rect Win32Platform::GetBounds(Handle w) {
  HWND hwnd = ToHwnd(w);
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return {};
  if (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) {
    MapWindowPoints(HWND_DESKTOP, GetAncestor(hwnd, GA_PARENT), reinterpret_cast<POINT*>(&r), 2);
  }
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Returns the outer size for a client size. FALSE for the menu because forms have no menu bar. The
// rectangle is reset before the fallback because a failed call may have changed it.
Size Win32Platform::FrameSizeFor(Border border, std::uint32_t style, int clientWidth,
                                 int clientHeight, int dpi) {
  const win32::FrameStyle f = win32::FormFrameStyle(border, style);
  RECT r{0, 0, clientWidth, clientHeight};
  // Without the call (before Windows 10) every window has the system DPI's frame.
  if (!state_->dpi.adjustWindowRectExForDpi ||
      !state_->dpi.adjustWindowRectExForDpi(&r, f.style, FALSE, f.exStyle,
                                            static_cast<UINT>(dpi))) {
    r = RECT{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&r, f.style, FALSE, f.exStyle);
  }
  return {r.right - r.left, r.bottom - r.top};
}

void Win32Platform::SetTextUtf8(Handle w, const std::string& utf8) {
  SetWindowTextW(ToHwnd(w), win32::Utf8ToWide(utf8).c_str());
}

std::string Win32Platform::GetTextUtf8(Handle w) {
  HWND hwnd = ToHwnd(w);
  const int length = GetWindowTextLengthW(hwnd);
  // A length of zero or an error gives the empty text.
  if (length <= 0) return {};
  std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
  // Buffer and count include room for the terminating null. The result is trimmed to what was
  // really copied, since the length can be larger.
  const int got = GetWindowTextW(hwnd, buffer.data(), length + 1);
  buffer.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return win32::WideToUtf8(buffer);
}

void Win32Platform::SetTextAnsi(Handle w, const std::string& ansi) {
  SetWindowTextA(ToHwnd(w), ansi.c_str());
}

// Relies on the static_assert that wchar_t and char16_t have the same size.
void Win32Platform::SetTextUnicode(Handle w, const std::u16string& text) {
  SetWindowTextW(ToHwnd(w), reinterpret_cast<const wchar_t*>(text.c_str()));
}

// Colours are stored only for known handles and stay set once set. Invalidating with erase makes
// WM_ERASEBKGND and WM_CTLCOLOR* paint them.
void Win32Platform::SetColors(Handle w, Color background, Color text) {
  HWND hwnd = ToHwnd(w);
  if (WindowData* d = state_->Find(hwnd)) {
    d->hasColors = true;
    d->background = background;
    d->text = text;
  }
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Fonts are cached by face, height and charset, shared between windows, and deleted only in
// ~State. The negative height asks for a character height in pixels. If creation fails, the window
// keeps its font.
void Win32Platform::SetFont(Handle w, const std::string& faceUtf8, int heightPx, int charset) {
  std::wstring face = win32::Utf8ToWide(faceUtf8);
  auto key = std::make_tuple(face, heightPx, charset);
  HFONT font = nullptr;
  auto it = state_->fonts.find(key);
  if (it != state_->fonts.end()) {
    font = it->second;
  } else {
    font = CreateFontW(-heightPx, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       static_cast<DWORD>(charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
    if (!font) return;
    state_->fonts.emplace(std::move(key), font);
  }
  SendMessageW(ToHwnd(w), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void Win32Platform::SetFocus(Handle w) { ::SetFocus(ToHwnd(w)); }

Handle Win32Platform::GetFocus() { return ToHandle(::GetFocus()); }

bool Win32Platform::SetForegroundWindow(Handle w) {
  return ::SetForegroundWindow(ToHwnd(w)) != FALSE;
}

}  // namespace plat

namespace plat::win32 {

namespace {

// Resolves a call by name at run time, so the program still runs where it is absent. It returns
// null when the module or export is missing. A module already loaded is reused; one loaded here is
// never freed, so the pointers stay valid.
template <typename F>
F Find(const wchar_t* dll, const char* name) {
  HMODULE module = GetModuleHandleW(dll);
  if (!module) module = LoadLibraryW(dll);
  // The cast from FARPROC to the call's real type is how these calls are reached.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
  return module ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
#pragma GCC diagnostic pop
}

}  // namespace

// The icon is looked up before EnsureClass registers the fallback class, because classes take
// classIcon. Each resolved pointer may be null; FrameSizeFor checks its own before use.
void InitState(Win32Platform::State& state) {
  state.dpi.adjustWindowRectExForDpi =
      Find<decltype(state.dpi.adjustWindowRectExForDpi)>(L"user32.dll", "AdjustWindowRectExForDpi");
  state.dpi.getSystemMetricsForDpi =
      Find<decltype(state.dpi.getSystemMetricsForDpi)>(L"user32.dll", "GetSystemMetricsForDpi");
  state.dpi.getDpiForMonitor =
      Find<decltype(state.dpi.getDpiForMonitor)>(L"shcore.dll", "GetDpiForMonitor");
  state.addClipboardListener = Find<win32::AddClipboardFormatListenerCall>(
      L"user32.dll", "AddClipboardFormatListener");
  EnumResourceNamesW(state.instance, reinterpret_cast<LPCWSTR>(RT_GROUP_ICON),
                     FirstIconGroup, reinterpret_cast<LONG_PTR>(&state.classIcon));
  // Explorer broadcasts this message to top-level windows when the taskbar is recreated. A result
  // of 0 is guarded in OwnWindowProc.
  state.taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  state.EnsureClass(std::string());
}

}  // namespace plat::win32
