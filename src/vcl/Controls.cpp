/*
 * Windowed controls of the component layer. Each TWinControl keeps its bounds, caption, colours
 * and font, and HandleNeeded creates its native window on demand, parent first, with the control
 * as the platform sink. Platform events come in through HandleEvent, which catches exceptions, and
 * are dispatched by WndProc. Layout properties arrive through SetProperty. There positions are
 * stored as design values and scaled to the form's DPI. A handle-to-control map, filled at
 * creation and emptied in DestroyHandle, serves FindControl.
 */
#include "vcl/Controls.h"

#include <algorithm>
#include <map>

#include "vcl/Forms.h"

namespace vcl {

namespace {

// A function-local static, so the map exists at first use whatever the static initialisation
// order.
std::map<plat::Handle, TWinControl*>& HandleMap() {
  static std::map<plat::Handle, TWinControl*> m;
  return m;
}

}  // namespace

// Only these six identifiers are known; any other throws EReadError naming it.
TColor ColorFromIdent(const std::string& ident) {
  static const struct {
    const char* name;
    TColor color;
  } kColors[] = {{"clBlack", clBlack},   {"clWhite", clWhite},   {"clSilver", clSilver},
                 {"clBtnFace", clBtnFace}, {"clWindow", clWindow}, {"clWindowText", clWindowText}};
  for (const auto& c : kColors)
    if (ident == c.name) return c.color;
  throw EReadError("色 " + ident + " がありません");
}

// Returns false for an unknown Font.* field so the caller can report it. Font.Style accepts only
// an empty set.
bool TFont::SetField(const std::string& field, const layout::Value& v) {
  if (field == "Font.Name") {
    Name = v.AsString();
  } else if (field == "Font.Height") {
    Height = v.AsInt();
  } else if (field == "Font.Charset") {
    // DEFAULT_CHARSET is the value 1; a number is taken as it stands.
    if (v.kind == layout::Value::Kind::Ident && v.text == "SHIFTJIS_CHARSET")
      Charset = SHIFTJIS_CHARSET;
    else if (v.kind == layout::Value::Kind::Ident && v.text == "DEFAULT_CHARSET")
      Charset = 1;
    else
      Charset = v.AsInt();
  } else if (field == "Font.Color") {
    Color = v.kind == layout::Value::Kind::Ident ? ColorFromIdent(v.text)
                                                 : static_cast<TColor>(v.AsInt());
  } else if (field == "Font.Style") {
    if (v.kind != layout::Value::Kind::Set || !v.items.empty())
      throw EReadError("文字スタイルは使えません");
  } else {
    return false;
  }
  return true;
}

// Null for handles not made by a TWinControl or already destroyed.
TWinControl* FindControl(plat::Handle h) {
  auto it = HandleMap().find(h);
  return it == HandleMap().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner) : TComponent(owner) {}

// Owned components go first. Remaining children lose their parent pointer so they never reach this
// object. Then the control is unlinked from its parent, and the window is destroyed last.
TWinControl::~TWinControl() {
  DestroyComponents();
  for (TWinControl* c : controls_) c->parent_ = nullptr;
  controls_.clear();
  if (parent_) {
    auto& siblings = parent_->controls_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  DestroyHandle();
}

// The handle and map entry are cleared before the platform call, so messages during destruction
// find no control. With no platform left at shutdown, the window is not destroyed by this call.
void TWinControl::DestroyHandle() {
  if (!handle_) return;
  plat::Handle h = handle_;
  handle_ = 0;
  HandleMap().erase(h);
  if (plat::Platform* p = plat::CurrentIfAny()) p->DestroyWindow(h);
}

// The control leaves the old parent's list and joins the end of the new one, which is realigned.
// Its window is created at once if the new parent already has one.
void TWinControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) {
    auto& siblings = parent_->controls_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (!parent_) return;
  parent_->controls_.push_back(this);
  parent_->Realign();
  if (parent_->HandleAllocated()) HandleNeeded();
}

// Walks to the topmost parent; null when that is not a TForm.
TForm* TWinControl::ParentForm() {
  TWinControl* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<TForm*>(c);
}

// A child needs its parent's window. Creating the parent also creates its children, so handle_ may
// already be set on return. Throws EOutOfResources when the platform returns 0.
void TWinControl::HandleNeeded() {
  if (handle_) return;
  if (parent_) {
    parent_->HandleNeeded();  // creates this one among its children
    if (handle_) return;
  }
  handle_ = plat::Current().CreateWindow(CreateParams(), this);
  if (!handle_) throw EOutOfResources(kCannotCreateWindow);
  HandleMap()[handle_] = this;
  InitWindow();
  for (TWinControl* c : controls_) c->HandleNeeded();
}

plat::WindowSpec TWinControl::CreateParams() {
  plat::WindowSpec s;
  s.kind = plat::WindowKind::Child;
  // Without a parent, the Child kind becomes a hidden top-level window.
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
  // Unchanged bounds return early without moving or realigning.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (handle_) plat::Current().SetBounds(handle_, {left_, top_, width_, height_});
  Realign();
  // An aligned control's change can move its siblings, so the parent realigns too.
  if (parent_ && align_ != TAlign::None) parent_->Realign();
}

int TWinControl::Scaled(int designValue) {
  TForm* form = ParentForm();
  // E.g. a design value of 100 on a 144-DPI form designed at 96 gives 150.
  return form ? plat::MulDiv(designValue, form->Dpi(), form->DesignDpi()) : designValue;
}

// Redoes the whole subtree from design values; controls without design values keep their bounds
// but still rescale their font.
void TWinControl::ScaleFromDesign() {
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
  // Before the first call colorSet_ is false, so even the current colour is applied once.
  if (colorSet_ && c == color_) return;
  color_ = c;
  colorSet_ = true;
  ApplyColors();
}

const TFont& TWinControl::EffectiveFont() const {
  // Follows parents as long as each one uses its parent's font.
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
  // SetColors needs a background, so nothing is sent until a colour has been set.
  if (handle_ && colorSet_) plat::Current().SetColors(handle_, color_, EffectiveFont().Color);
}

void TWinControl::ApplyFont() {
  if (!handle_) return;
  const TFont& f = EffectiveFont();
  // Layout heights may be negative or positive; both become a pixel height before scaling, e.g.
  // -12 on a 144-DPI form designed at 96 gives 18.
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
    return WndProc(e);
  } catch (const std::exception& ex) {
    // Only std::exception is caught; anything else reaches Notify's catch, which terminates.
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
      // The form learns which of its controls took the focus; a form's own focus is not reported.
      if (TForm* f = ParentForm(); f && f != this) f->FocusChanged(this);
      break;
    default:
      break;
  }
  return 0;
}

void TWinControl::SetProperty(const std::string& name, const layout::Value& v, TComponent* root) {
  // Positions and sizes are kept as stored, and laid out at the form's DPI.
  if (name == "Left") {
    design_.left = v.AsInt();
    hasDesign_ = true;
    SetBounds(Scaled(design_.left), top_, width_, height_);
  } else if (name == "Top") {
    design_.top = v.AsInt();
    hasDesign_ = true;
    SetBounds(left_, Scaled(design_.top), width_, height_);
  } else if (name == "Width") {
    design_.width = v.AsInt();
    hasDesign_ = true;
    SetBounds(left_, top_, Scaled(design_.width), height_);
  } else if (name == "Height") {
    design_.height = v.AsInt();
    hasDesign_ = true;
    SetBounds(left_, top_, width_, Scaled(design_.height));
  } else if (name == "Visible") {
    SetVisible(v.AsBool());
  } else if (name == "Color") {
    SetColor(ColorFromIdent(v.text));
  } else if (name == "ParentFont") {
    // A later Font.* entry clears this again, so the last entry wins.
    parentFont_ = v.AsBool();
  } else if (name.rfind("Font.", 0) == 0) {
    if (!font_.SetField(name, v)) UnknownProperty(name);
    parentFont_ = false;
  } else if (name == "Caption") {
    SetCaption(v.AsString());
  } else if (name == "TabOrder") {
    tabOrder_ = v.AsInt();
  } else if (name == "TabStop") {
    tabStop_ = v.AsBool();
  } else if (name == "Align") {
    if (v.text == "alTop")
      align_ = TAlign::Top;
    else if (v.text == "alNone")
      align_ = TAlign::None;
    else
      UnknownProperty(name + " = " + v.text);
    if (parent_) parent_->Realign();
  } else if (name == "OnClick") {
    OnClick = BindMethod<TNotifyEvent>(root, v);
  } else {
    TComponent::SetProperty(name, v, root);
  }
}

// ---------------------------------------------------------------------------------------------
// TMemo, TEdit

TMemo::TMemo(TComponent* owner) : TWinControl(owner) {
  color_ = clWindow;  // class default, and the memo always paints its own colours
  colorSet_ = true;
  tabStop_ = true;
}

// Setting identical text does nothing. generation_ counts each real change. When unicode_ is
// present, it is shown instead of the bytes.
void TMemo::SetText(std::string text, std::optional<std::u16string> unicode) {
  if (text == text_ && unicode == unicode_) return;
  text_ = std::move(text);
  unicode_ = std::move(unicode);
  ++generation_;
  if (handle_) ShowText();
}

// The native control gets a bounded beginning of the text, cut at a character boundary so the
// view never ends in half a character.
void TMemo::ShowText() {
  plat::Platform& p = plat::Current();
  if (unicode_) {
    std::size_t end = std::min(unicode_->size(), kDisplayLimit);
    // A last unit in 0xD800..0xDBFF is a high surrogate, dropped so the pair is not split. E.g.
    // with limit 4 and units [a,b,c,D800,DC00], end becomes 3.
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
    // A lead byte takes two bytes. E.g. with limit 5 and bytes A, lead, trail, lead, trail, B, end
    // goes 1, 3, 5 and stops there. The text is longer than the limit, so the index stays inside
    // it.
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
  // The memo's text goes through ShowText, not the window caption.
  s.caption.clear();
  return s;
}

void TMemo::InitWindow() {
  TWinControl::InitWindow();
  if (!text_.empty() || unicode_) ShowText();
}

void TMemo::SetProperty(const std::string& name, const layout::Value& v, TComponent* root) {
  if (name == "ReadOnly") {
    readOnly_ = v.AsBool();
  } else if (name == "WordWrap") {
    wordWrap_ = v.AsBool();
  } else if (name == "ScrollBars") {
    // Only ssNone is accepted; scroll bars are always off.
    if (v.text != "ssNone") UnknownProperty(name + " = " + v.text);
    scrollBars_ = false;
  } else if (name == "Lines.Strings") {
    std::string joined;
    // Lines are joined with CRLF, with no break after the last one.
    for (std::size_t i = 0; i < v.items.size(); ++i) joined += (i ? "\r\n" : "") + v.items[i];
    SetText(joined);
  } else if (name == "Text") {
    SetText(v.AsString());
  } else {
    TWinControl::SetProperty(name, v, root);
  }
}

TEdit::TEdit(TComponent* owner) : TMemo(owner) { wordWrap_ = false; }

plat::WindowSpec TEdit::CreateParams() {
  plat::WindowSpec s = TMemo::CreateParams();
  s.kind = plat::WindowKind::Edit;
  // A single-line edit never word-wraps, whatever TMemo set.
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

void TBitBtn::SetProperty(const std::string& name, const layout::Value& v, TComponent* root) {
  if (name == "NumGlyphs") {
    numGlyphs_ = v.AsInt();
  } else if (name == "Kind") {
    // Only the custom kind: no default or cancel role, no modal result.
    if (v.text != "bkCustom") UnknownProperty(name + " = " + v.text);
  } else {
    TButton::SetProperty(name, v, root);
  }
}

TLabel::TLabel(TComponent* owner) : TWinControl(owner) {}

plat::WindowSpec TLabel::CreateParams() {
  plat::WindowSpec s = TWinControl::CreateParams();
  s.kind = plat::WindowKind::Label;
  // A label is never a tab stop, whatever TabStop says.
  s.style &= ~plat::kTabStop;
  return s;
}

void TLabel::SetProperty(const std::string& name, const layout::Value& v, TComponent* root) {
  if (name == "AutoSize") return;  // the laid-out size already fits the caption
  TWinControl::SetProperty(name, v, root);
}

}  // namespace vcl
