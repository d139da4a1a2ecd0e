// Forms: the frame around the client area and its DPI, showing, closing, the dialog keyboard
// and the control that has the focus.
#include "components/Forms.h"

#include <algorithm>

namespace components {

namespace {

plat::Border ToPlatform(TFormBorderStyle b) {
  switch (b) {
    case TFormBorderStyle::None: return plat::Border::None;
    case TFormBorderStyle::Single: return plat::Border::Single;
    case TFormBorderStyle::Sizeable: return plat::Border::Sizeable;
    case TFormBorderStyle::Dialog: return plat::Border::Dialog;
    case TFormBorderStyle::ToolWindow: return plat::Border::ToolWindow;
  }
  return plat::Border::None;
}

}  // namespace

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  visible_ = false;
  font_.Color = clWindowText;
  parentFont_ = false;
}

plat::Size TForm::FrameSize(int clientWidth, int clientHeight, int dpi) {
  std::uint32_t style = systemMenu_ ? std::uint32_t{plat::kSysMenu} : 0u;
  return plat::Current().FrameSizeFor(ToPlatform(borderStyle_), style, clientWidth, clientHeight,
                                      dpi);
}

void TForm::UpdateFrameSize() {
  plat::Size outer = FrameSize(clientWidth_, clientHeight_, dpi_);
  SetBounds(left_, top_, outer.width, outer.height);
}

void TForm::LayOutForDpi(int dpi, const plat::Rect& outer) {
  dpi_ = dpi;
  const plat::Size frame = FrameSize(0, 0, dpi);
  clientWidth_ = std::max(0, outer.width - frame.width);
  clientHeight_ = std::max(0, outer.height - frame.height);
  SetBounds(outer.left, outer.top, outer.width, outer.height);
  ApplyFont();
  for (TWinControl* c : controls_) c->ScaleFromDesign();
  for (TComponent* c : Components()) c->DisplayScaleChanged();
}

void TForm::KeepInside(const plat::Rect& area) {
  const int left = std::max(area.left, std::min(left_, area.left + area.width - width_));
  const int top = std::max(area.top, std::min(top_, area.top + area.height - height_));
  SetBounds(left, top, width_, height_);
}

void TForm::PlaceForDisplay() {
  plat::Platform& p = plat::Current();
  // Moved since it was laid out at its designed place (the user dragged it): that place is kept.
  const plat::Rect now = handle_ ? p.GetBounds(handle_) : plat::Rect{left_, top_, width_, height_};
  const bool moved = !laidOut_ || now.left != laidOut_->left || now.top != laidOut_->top;
  auto designedAt = [&](int dpi) {
    return plat::Point{plat::MulDiv(design_.left, dpi, designDpi_),
                       plat::MulDiv(design_.top, dpi, designDpi_)};
  };
  plat::Point at = moved ? plat::Point{now.left, now.top} : designedAt(dpi_);
  const plat::Monitor monitor = p.MonitorOf({at.x, at.y, width_, height_});
  if (monitor.dpi != dpi_) {
    if (!moved) at = designedAt(monitor.dpi);
    const plat::Size outer =
        FrameSize(plat::MulDiv(designClientWidth_, monitor.dpi, designDpi_),
                  plat::MulDiv(designClientHeight_, monitor.dpi, designDpi_), monitor.dpi);
    LayOutForDpi(monitor.dpi, {at.x, at.y, outer.width, outer.height});
  } else {
    SetBounds(at.x, at.y, width_, height_);
  }
  KeepInside(monitor.workArea);
  if (!moved) laidOut_ = plat::Rect{left_, top_, width_, height_};
}

void TForm::Realign() {
  int y = 0;
  for (TWinControl* c : controls_) {
    if (c->Align() != TAlign::Top) continue;
    c->SetBounds(0, y, clientWidth_, c->Height());
    y += c->Height();
  }
}

plat::WindowSpec TForm::CreateParams() {
  plat::WindowSpec s = TWinControl::CreateParams();
  s.kind = plat::WindowKind::Form;
  s.className = className_;
  s.border = ToPlatform(borderStyle_);
  s.parent = Application ? Application->Handle() : 0;
  s.style &= ~plat::kTabStop;
  if (systemMenu_) s.style |= plat::kSysMenu;
  if (stayOnTop_) s.style |= plat::kTopmost;
  return s;
}

void TForm::Show() {
  if (position_ == TPosition::ScreenCenter) {
    // Centred once, on the first showing, at the DPI of the screen's monitor and inside its work
    // area; afterwards it stays where it was left.
    plat::Size screen = plat::Current().ScreenSize();
    plat::Monitor monitor = plat::Current().MonitorOf({0, 0, screen.width, screen.height});
    plat::Size outer = {width_, height_};
    if (monitor.dpi != dpi_) {
      outer = FrameSize(plat::MulDiv(designClientWidth_, monitor.dpi, designDpi_),
                        plat::MulDiv(designClientHeight_, monitor.dpi, designDpi_), monitor.dpi);
    }
    plat::Rect centred{std::max(0, (screen.width - outer.width) / 2),
                       std::max(0, (screen.height - outer.height) / 2), outer.width, outer.height};
    if (monitor.dpi != dpi_)
      LayOutForDpi(monitor.dpi, centred);
    else
      SetBounds(centred.left, centred.top, centred.width, centred.height);
    KeepInside(monitor.workArea);
    position_ = TPosition::Designed;
    laidOut_.reset();  // from now on it stays where it is left
  } else if (!visible_) {
    PlaceForDisplay();
  }
  // A form first shown here gets its window now, hidden and with all its controls, and is
  // shown after: a window made visible would be activated before its controls exist, and the
  // focus would go to none of them.
  HandleNeeded();
  visible_ = true;
  plat::Current().BringToFront(handle_);
}

void TForm::Close() {
  // No close-query or close handler: the action is to hide, and for the main form to end the run.
  if (Application && Application->MainForm() == this)
    Application->Terminate();
  else
    Hide();
}

std::vector<TWinControl*> TForm::TabList() {
  std::vector<TWinControl*> list;
  for (TWinControl* c : controls_)
    if (c->TabStop() && c->Visible() && c->HandleAllocated()) list.push_back(c);
  std::stable_sort(list.begin(), list.end(),
                   [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
  return list;
}

bool TForm::DialogKey(int key) {
  std::vector<TWinControl*> list = TabList();
  auto focused = std::find_if(list.begin(), list.end(), [](TWinControl* c) { return c->Focused(); });
  TWinControl* current = focused != list.end() ? *focused : nullptr;
  // Text views keep their arrows and Enter for the caret.
  bool onButton = dynamic_cast<TButton*>(current) != nullptr;
  auto move = [&](int step) {
    if (list.empty()) return;
    std::ptrdiff_t n = static_cast<std::ptrdiff_t>(list.size());
    std::ptrdiff_t i = focused != list.end() ? focused - list.begin() : (step > 0 ? -1 : 0);
    list[static_cast<std::size_t>(((i + step) % n + n) % n)]->SetFocus();
  };
  switch (key) {
    case plat::kVkTab:
      move(plat::Current().IsKeyDown(plat::kVkShift) ? -1 : 1);
      return true;
    case plat::kVkLeft:
    case plat::kVkUp:
    case plat::kVkRight:
    case plat::kVkDown:
      if (!onButton) return false;
      move(key == plat::kVkRight || key == plat::kVkDown ? 1 : -1);
      return true;
    case plat::kVkReturn:
      if (!onButton) return false;
      if (!plat::Current().IsKeyDown(plat::kVkShift) && !plat::Current().IsKeyDown(plat::kVkControl) &&
          !plat::Current().IsKeyDown(plat::kVkMenu))
        current->Click();
      return true;
    case plat::kVkEscape:
      return true;  // no cancel button: Escape does nothing
    default:
      return false;
  }
}

void TForm::FocusChanged(TWinControl* control) { activeControl_ = control; }

void TForm::Notification(TComponent* component, TOperation op) {
  TWinControl::Notification(component, op);
  if (op == TOperation::Remove && component == activeControl_) activeControl_ = nullptr;
}

std::intptr_t TForm::WndProc(const plat::Event& e) {
  switch (e.kind) {
    case plat::EventKind::Close:
      Close();
      return 0;
    case plat::EventKind::Activate: {
      // The focus comes back to the control that last had it, else the first in tab order.
      TWinControl* target = activeControl_;
      if (!target) {
        std::vector<TWinControl*> list = TabList();
        if (!list.empty()) target = list.front();
      }
      if (target && target->HandleAllocated()) target->SetFocus();
      return 0;
    }
    case plat::EventKind::QueryEndSession:
      return 1;
    case plat::EventKind::DpiChanged:
      // A form the program moved itself was laid out for its new DPI before.
      if (static_cast<int>(e.wParam) != dpi_) LayOutForDpi(static_cast<int>(e.wParam), e.rect);
      return 0;
    default:
      return TWinControl::WndProc(e);
  }
}

}  // namespace components
