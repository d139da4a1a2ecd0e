// Windowed controls: their native windows, position and size at their form's DPI, colours,
// fonts, captions and focus, and the events their windows report.
#include "components/Controls.h"

#include <algorithm>

namespace components {

// The platform knows which sink each window has: no map of our own that could outlive it.
TWinControl* FindControl(plat::Handle h) {
  // Null when the handle has no sink or the sink is not a windowed control, as with the
  // application window.
  return dynamic_cast<TWinControl*>(plat::Current().SinkOf(h));
}

// ---------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner) : TComponent(owner) {}

TWinControl::~TWinControl() {
  // Owned components go first, while this control's links to parent and children still hold.
  DestroyComponents();
  // Children that are owned elsewhere are only detached, so they keep no pointer to a freed
  // parent.
  for (TWinControl* c : controls_) c->parent_ = nullptr;
  controls_.clear();
  if (parent_) {
    auto& siblings = parent_->controls_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  DestroyHandle();
}

void TWinControl::DestroyHandle() {
  if (!handle_) return;
  plat::Handle h = handle_;
  // Cleared first, so the control no longer counts a window during destruction; with no platform
  // left, nothing is called.
  handle_ = 0;
  if (plat::Platform* p = plat::CurrentIfAny()) p->DestroyWindow(h);
}

void TWinControl::SetParent(TWinControl* parent) {
  // The same parent does nothing, which keeps the parent's list free of duplicates.
  if (parent == parent_) return;
  if (parent_) {
    auto& siblings = parent_->controls_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (!parent_) return;
  parent_->controls_.push_back(this);
  parent_->Realign();
  // Under a parent with a window, the child gets its own window at once; otherwise the parent's
  // HandleNeeded makes it later.
  if (parent_->HandleAllocated()) HandleNeeded();
}

void TWinControl::HandleNeeded() {
  if (handle_) return;
  if (parent_) {
    // If the parent had no window yet, it creates all its children, this one among them; if it had
    // one, handle_ is still 0 and the window is made below.
    parent_->HandleNeeded();  // creates this one among its children
    if (handle_) return;
  }
  handle_ = plat::Current().CreateWindow(CreateParams(), this);
  // On failure nothing is stored, and the exception leaves the control without a window.
  if (!handle_) throw EOutOfResources(kCannotCreateWindow);
  InitWindow();
  // Children come after this window exists, because their spec takes its handle as parent.
  for (TWinControl* c : controls_) c->HandleNeeded();
}

plat::WindowSpec TWinControl::CreateParams() {
  plat::WindowSpec s;
  s.kind = plat::WindowKind::Child;
  s.parent = parent_ ? parent_->handle_ : 0;
  s.left = left_;
  s.top = top_;
  s.width = width_;
  s.height = height_;
  s.caption = caption_;
  if (visible_) s.style |= plat::kVisible;
  if (tabStop_) s.style |= plat::kTabStop;
  return s;
}

void TWinControl::InitWindow() {
  ApplyFont();
  ApplyColors();
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  // Unchanged bounds make no native call and no realignment.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (handle_) plat::Current().SetBounds(handle_, {left_, top_, width_, height_});
  Realign();
  // An aligned control changes its parent's layout, so the parent realigns too.
  if (parent_ && align_ != TAlign::None) parent_->Realign();
}

int TWinControl::Scaled(int designValue) {
  // From design pixels to current ones: a design value of 100, Dpi 144 and DesignDpi 96 give 150.
  return plat::MulDiv(designValue, Dpi(), DesignDpi());
}

// Both DPIs come from the top of the parent chain; a control without a parent uses
// plat::kDesignDpi.
int TWinControl::Dpi() const { return parent_ ? parent_->Dpi() : plat::kDesignDpi; }

int TWinControl::DesignDpi() const { return parent_ ? parent_->DesignDpi() : plat::kDesignDpi; }

void TWinControl::FocusChanged(TWinControl* control) {
  if (parent_) parent_->FocusChanged(control);
}

void TWinControl::ScaleFromDesign() {
  // Only a control with a stored design rectangle moves; the font is rescaled in every case, then
  // each child in turn.
  if (hasDesign_)
    SetBounds(Scaled(design_.left), Scaled(design_.top), Scaled(design_.width),
              Scaled(design_.height));
  ApplyFont();
  for (TWinControl* c : controls_) c->ScaleFromDesign();
}

void TWinControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (handle_) plat::Current().SetVisible(handle_, visible_);
}

void TWinControl::SetColor(TColor c) {
  // The first call always applies, even when the colour equals the class default already in
  // color_.
  if (colorSet_ && c == color_) return;
  color_ = c;
  colorSet_ = true;
  ApplyColors();
}

const TFont& TWinControl::EffectiveFont() const {
  // Follows parentFont_ up to the first control that keeps its own font; without a parent, font_
  // is used.
  return parentFont_ && parent_ ? parent_->EffectiveFont() : font_;
}

void TWinControl::SetFontColor(TColor c) {
  if (parentFont_) {
    // The control takes its own copy of the font it showed until now.
    font_ = EffectiveFont();
    parentFont_ = false;
  }
  if (font_.Color == c) return;
  font_.Color = c;
  ApplyColors();
}

void TWinControl::ApplyColors() {
  // Until a colour is set the native defaults stay, the font's colour included.
  if (handle_ && colorSet_) plat::Current().SetColors(handle_, color_, EffectiveFont().Color);
}

void TWinControl::ApplyFont() {
  if (!handle_) return;
  const TFont& f = EffectiveFont();
  // A negative height is taken as its absolute value, then scaled: -12 at 144 DPI over a design
  // DPI of 96 becomes 18.
  plat::Current().SetFont(handle_, f.Name, Scaled(f.Height < 0 ? -f.Height : f.Height), f.Charset);
}

void TWinControl::SetCaption(const std::string& utf8) {
  if (utf8 == caption_) return;
  caption_ = utf8;
  if (handle_) plat::Current().SetTextUtf8(handle_, caption_);
}

void TWinControl::Click() {
  if (OnClick) OnClick(this);
}

void TWinControl::SetFocus() { plat::Current().SetFocus(Handle()); }

bool TWinControl::Focused() { return handle_ && plat::Current().GetFocus() == handle_; }

std::intptr_t TWinControl::HandleEvent(const plat::Event& e) {
  // Exceptions stop here, where the message was dispatched, and go to the application's
  // default handler; the message loop goes on.
  try {
    // Subclasses change behaviour in WndProc; the catch here covers all of them.
    return WndProc(e);
  } catch (const std::exception& ex) {
    HandleEventException(ex);
    return 0;
  }
}

std::intptr_t TWinControl::WndProc(const plat::Event& e) {
  switch (e.kind) {
    case plat::EventKind::Click:
      Click();
      break;
    case plat::EventKind::FocusGained:
      // Focus is reported up the parent chain.
      if (parent_) parent_->FocusChanged(this);
      break;
    default:
      break;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// TMemo, TEdit

TMemo::TMemo(TComponent* owner) : TWinControl(owner) {
  color_ = clWindow;  // class default, and the memo always paints its own colours
  colorSet_ = true;
  tabStop_ = true;
}

void TMemo::SetText(std::string text, std::optional<std::u16string> unicode) {
  // The same text and Unicode text cause no native update.
  if (text == text_ && unicode == unicode_) return;
  text_ = std::move(text);
  unicode_ = std::move(unicode);
  // Without a window the text is only kept; InitWindow shows it once the window exists.
  if (handle_) ShowText();
}

// The native control gets a bounded beginning of the text, cut at a character boundary so the
// view never ends in half a character.
void TMemo::ShowText() {
  plat::Platform& p = plat::Current();
  if (unicode_) {
    std::size_t end = std::min(unicode_->size(), kDisplayLimit);
    // A cut whose last unit is a high surrogate (0xD800–0xDBFF) loses that unit: with a limit of 4
    // and units a, b, c, D83D, DE00, end goes from 4 to 3.
    if (end < unicode_->size() && end > 0 && ((*unicode_)[end - 1] & 0xFC00) == 0xD800) --end;
    p.SetTextUnicode(handle_, unicode_->substr(0, end));
    return;
  }
  if (text_.size() <= kDisplayLimit) {
    p.SetTextAnsi(handle_, text_);
    return;
  }
  std::size_t end = 0;
  for (;;) {
    // Walks whole characters, a lead byte taking two bytes, and stops before one that would pass
    // the limit. With a limit of 5 and "ab" followed by two double-byte characters, end goes 1, 2,
    // 4, and the next would be 6, so 4 bytes are shown.
    std::size_t next = end + (p.IsLeadByte(static_cast<std::uint8_t>(text_[end])) ? 2 : 1);
    if (next > kDisplayLimit) break;
    end = next;
  }
  p.SetTextAnsi(handle_, text_.substr(0, end));
}

plat::WindowSpec TMemo::CreateParams() {
  plat::WindowSpec s = TWinControl::CreateParams();
  s.kind = plat::WindowKind::Memo;
  s.style |= plat::kBorder;
  if (readOnly_) s.style |= plat::kReadOnly;
  if (wordWrap_) s.style |= plat::kWordWrap;
  if (scrollBars_) s.style |= plat::kScrollBars;
  // A memo's text goes through ShowText, never through the caption.
  s.caption.clear();
  return s;
}

void TMemo::InitWindow() {
  TWinControl::InitWindow();
  // An empty memo with no Unicode text makes no call.
  if (!text_.empty() || unicode_) ShowText();
}

TEdit::TEdit(TComponent* owner) : TMemo(owner) { wordWrap_ = false; }

plat::WindowSpec TEdit::CreateParams() {
  plat::WindowSpec s = TMemo::CreateParams();
  s.kind = plat::WindowKind::Edit;
  // Cleared whatever TMemo set, so an edit never wraps.
  s.style &= ~plat::kWordWrap;
  return s;
}

// ---------------------------------------------------------------------------------------------
// TButton, TBitBtn, TLabel

TButton::TButton(TComponent* owner) : TWinControl(owner) { tabStop_ = true; }

plat::WindowSpec TButton::CreateParams() {
  plat::WindowSpec s = TWinControl::CreateParams();
  s.kind = plat::WindowKind::Button;
  return s;
}

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {}

TLabel::TLabel(TComponent* owner) : TWinControl(owner) {}

plat::WindowSpec TLabel::CreateParams() {
  plat::WindowSpec s = TWinControl::CreateParams();
  s.kind = plat::WindowKind::Label;
  // A label is never a tab stop, whatever tabStop_ holds.
  s.style &= ~plat::kTabStop;
  return s;
}

}  // namespace components
