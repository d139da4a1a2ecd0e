// The headless platform's windows: creation, visibility, activation and z-order, bounds, text,
// colours, fonts and focus.
#include <algorithm>
#include <tuple>

#include "platform/headless/headless.h"

namespace plat {

namespace {

// True for controls and for plain Child windows. These take neither a DPI of their own nor
// activation; both go to the top-level window above them.
bool IsChildKind(WindowKind k) {
  switch (k) {
    case WindowKind::Memo:
    case WindowKind::Edit:
    case WindowKind::Button:
    case WindowKind::Label:
    case WindowKind::Child:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ----- windows ---------------------------------------------------------------------------------

WindowState* HeadlessPlatform::Alive(Handle w) {
  // A destroyed window keeps its entry with alive false, so Get and All still see it, but this
  // returns null for it as it does for an unknown handle.
  auto it = windows_.find(w);
  return it != windows_.end() && it->second.alive ? &it->second : nullptr;
}

const WindowState* HeadlessPlatform::Alive(Handle w) const {
  auto it = windows_.find(w);
  return it != windows_.end() && it->second.alive ? &it->second : nullptr;
}

Handle HeadlessPlatform::CreateWindow(const WindowSpec& spec, WindowSink* sink) {
  // Windows refuses a parent or owner that is gone.
  if (spec.parent != 0 && !Alive(spec.parent)) return 0;
  if (refusedClasses_.contains(spec.className)) return 0;
  const Handle h = NewHandle();
  WindowState& s = windows_[h];
  s.handle = h;
  s.spec = spec;
  s.bounds = {spec.left, spec.top, spec.width, spec.height};
  s.visible = (spec.style & kVisible) != 0;
  s.textUtf8 = spec.caption;
  s.zOrder = ++zCounter_;
  s.sink = sink;
  // Only top-level windows take the DPI of the monitor their bounds lie on. Controls keep the
  // default.
  if (!IsChildKind(spec.kind)) s.dpi = MonitorOf(s.bounds).dpi;
  return h;
}

void HeadlessPlatform::DestroyWindow(Handle w) {
  WindowState* s = Alive(w);
  if (!s) return;
  // Children and owned windows go first, as on Windows.
  for (Handle child : windows.All()) {
    const WindowState* c = Alive(child);
    if (c && c->spec.parent == w) DestroyWindow(child);
  }
  s->alive = false;
  s->visible = false;
  for (auto it = timers_.begin(); it != timers_.end();) {
    // Timers are keyed by a pair whose first member is the window, so every timer of this window
    // goes.
    it = it->first.first == w ? timers_.erase(it) : std::next(it);
  }
  // Messages still queued for it are thrown away.
  std::erase_if(queue_, [w](const Queued& q) { return q.window == w; });
  // Focus and activation are cleared without sending Deactivate.
  if (focus_ == w) focus_ = 0;
  if (active_ == w) active_ = 0;
}

WindowSink* HeadlessPlatform::SinkOf(Handle w) {
  const WindowState* s = Alive(w);
  return s ? s->sink : nullptr;
}

void HeadlessPlatform::SetVisible(Handle w, bool visible) {
  if (WindowState* s = Alive(w)) s->visible = visible;
}

// Walks up through the chain of controls and stops at the first top-level window. An Edit that is
// visible inside a hidden Form gives false. A control whose parent is gone or 0 also gives false.
bool HeadlessPlatform::IsVisible(Handle w) {
  // As IsWindowVisible: a control shows only if its parents do. A form's owner does not count.
  for (const WindowState* s = Alive(w); s; s = Alive(s->spec.parent)) {
    if (!s->visible) return false;
    if (!IsChildKind(s->spec.kind)) return true;
  }
  return false;
}

void HeadlessPlatform::BringToFront(Handle w) {
  WindowState* s = Alive(w);
  if (!s) return;
  s->visible = true;
  s->zOrder = ++zCounter_;
  Activate(w);
}

void HeadlessPlatform::Activate(Handle w) {
  // Activation belongs to the top-level window a control sits in.
  const WindowState* s = Alive(w);
  while (s && IsChildKind(s->spec.kind)) s = Alive(s->spec.parent);
  // Only a Form or an Application window can become active. A Utility window, or a control with no
  // live top-level parent, changes nothing.
  if (!s || (s->spec.kind != WindowKind::Form && s->spec.kind != WindowKind::Application)) return;
  const Handle target = s->handle;
  // Activating the window that is already active sends nothing.
  if (target == active_) return;
  const Handle old = active_;
  active_ = target;
  // The old window is told Deactivate before the new one gets Activate. The old one is skipped if
  // it has been destroyed.
  if (Alive(old)) windows.Send(old, Event{EventKind::Deactivate});
  windows.Send(target, Event{EventKind::Activate});
}

void HeadlessPlatform::SetBounds(Handle w, const Rect& outer) {
  WindowState* s = Alive(w);
  if (!s) return;
  s->bounds = outer;
  MoveToDpi(*s, MonitorOf(outer).dpi);
}

void HeadlessPlatform::MoveToDpi(WindowState& s, int dpi) {
  // The position is kept and the size is scaled by the DPI ratio. For example, 800x600 moving from
  // 96 to 144 DPI suggests 1200x900.
  if (IsChildKind(s.spec.kind) || s.dpi == dpi) return;
  Event e{EventKind::DpiChanged};
  e.wParam = static_cast<std::uintptr_t>(dpi);
  e.rect = {s.bounds.left, s.bounds.top, MulDiv(s.bounds.width, dpi, s.dpi),
            MulDiv(s.bounds.height, dpi, s.dpi)};
  // The DPI is stored before sending, so a sink that reads the state during DpiChanged sees the
  // new value.
  s.dpi = dpi;
  windows.Send(s.handle, e);
}

Rect HeadlessPlatform::GetBounds(Handle w) {
  const WindowState* s = Alive(w);
  return s ? s->bounds : Rect{};
}

Size HeadlessPlatform::FrameSizeFor(Border border, std::uint32_t, int clientWidth,
                                    int clientHeight, int dpi) {
  // The style argument is ignored. Single, Sizeable and Dialog all take the default branch with
  // the full caption; ToolWindow uses the narrower one.
  const int frame = MulDiv(kFrameBorder, dpi, kDesignDpi);
  switch (border) {
    case Border::None:
      return {clientWidth, clientHeight};
    case Border::ToolWindow:
      return {clientWidth + 2 * frame,
              clientHeight + 2 * frame + MulDiv(kToolCaptionHeight, dpi, kDesignDpi)};
    default:
      return {clientWidth + 2 * frame,
              clientHeight + 2 * frame + MulDiv(kCaptionHeight, dpi, kDesignDpi)};
  }
}

void HeadlessPlatform::SetTextUtf8(Handle w, const std::string& utf8) {
  if (WindowState* s = Alive(w)) {
    s->textUtf8 = utf8;
    // textSets counts the writes from all three text setters. UTF-8 text is kept apart from the
    // ANSI/Unicode pair, so GetTextUtf8 does not see text set through them.
    ++s->textSets;
  }
}

std::string HeadlessPlatform::GetTextUtf8(Handle w) {
  const WindowState* s = Alive(w);
  return s ? s->textUtf8 : std::string();
}

void HeadlessPlatform::SetTextAnsi(Handle w, const std::string& ansi) {
  if (WindowState* s = Alive(w)) {
    s->textAnsi = ansi;
    // Keeps the Unicode copy in step with the ANSI bytes by converting through code page 932.
    s->textUnicode = HeadlessClipboard::Cp932ToUnicode(ansi);
    ++s->textSets;
  }
}

void HeadlessPlatform::SetTextUnicode(Handle w, const std::u16string& text) {
  if (WindowState* s = Alive(w)) {
    s->textUnicode = text;
    s->textAnsi = HeadlessClipboard::UnicodeToCp932(text);
    ++s->textSets;
  }
}

void HeadlessPlatform::SetColors(Handle w, Color background, Color text) {
  if (WindowState* s = Alive(w)) {
    s->background = background;
    s->textColor = text;
    ++s->colorSets;
  }
}

void HeadlessPlatform::SetFont(Handle w, const std::string& faceUtf8, int heightPx, int charset) {
  if (WindowState* s = Alive(w)) {
    s->fontFace = faceUtf8;
    s->fontHeight = heightPx;
    s->fontCharset = charset;
  }
}

void HeadlessPlatform::SetFocus(Handle w) {
  // Clearing the focus sends no event.
  if (w == 0) {
    focus_ = 0;
    return;
  }
  // Windows sends nothing when the focus does not move.
  if (!Alive(w) || w == focus_) return;
  focus_ = w;
  windows.Send(w, Event{EventKind::FocusGained});
}

Handle HeadlessPlatform::GetFocus() { return focus_; }

bool HeadlessPlatform::SetForegroundWindow(Handle w) {
  // Every request is logged, even one for a dead handle, before that handle is checked.
  windows.foregroundLog.push_back(w);
  WindowState* s = Alive(w);
  if (!s) return false;
  // Raises the window without changing its visibility, unlike BringToFront.
  s->zOrder = ++zCounter_;
  Activate(w);
  return true;
}

// ----- what a test steers and reads --------------------------------------------------------------

void HeadlessWindows::RefuseClass(const std::string& className) {
  // From now on, CreateWindow with this class name returns 0.
  p_.refusedClasses_.insert(className);
}

// Returns destroyed windows too. Throws for a handle that was never created.
const WindowState& HeadlessWindows::Get(Handle w) const { return p_.windows_.at(w); }

std::vector<Handle> HeadlessWindows::All() const {
  std::vector<Handle> out;
  for (const auto& [h, s] : p_.windows_) out.push_back(h);
  return out;
}

Handle HeadlessWindows::Active() const { return p_.active_; }

Handle HeadlessWindows::Top() const {
  const WindowState* top = nullptr;
  auto rank = [](const WindowState* s) {
    // Topmost windows outrank all others. Among windows of the same rank, the higher zOrder wins,
    // so a topmost window with z 3 beats an ordinary one with z 9.
    return std::make_tuple((s->spec.style & kTopmost) != 0, s->zOrder);
  };
  for (const auto& [h, s] : p_.windows_) {
    if (!s.alive || !s.visible || IsChildKind(s.spec.kind)) continue;
    if (!top || rank(&s) > rank(top)) top = &s;
  }
  return top ? top->handle : 0;
}

Handle HeadlessWindows::FindByText(const std::string& utf8) const {
  for (const auto& [h, s] : p_.windows_) {
    // Returns the first live match in the map's order. It compares only the UTF-8 text.
    if (s.alive && s.textUtf8 == utf8) return h;
  }
  return 0;
}

}  // namespace plat
