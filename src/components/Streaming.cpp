// Reading stored layouts: how a form is built from its layout (components in stored order,
// depth first, each property in stored order, fields filled in, after-load, then the create
// event), and the stored properties each class of the component layer takes.
#include <algorithm>

#include "components/Controls.h"
#include "components/Forms.h"
#include "resources/Resources.h"

namespace components {

namespace {

// An integer the stored layout gives the form itself, or `fallback`.
int FormInt(const layout::Node& root, const char* name, int fallback) {
  for (const layout::Property& p : root.properties)
    if (p.name == name) return p.value.AsInt();
  return fallback;
}

// Colour names a stored layout may use.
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

}  // namespace

// ---------------------------------------------------------------------------------------------
// Forms

void TForm::InitFromLayout(const char* resourceName) {
  layout::Node root = layout::Parse(res::Find(resourceName));
  // The form is laid out for the DPI of the monitor its designed place lies on, from the start:
  // every position, size and font height is scaled as it is read.
  designDpi_ = FormInt(root, "PixelsPerInch", plat::kDesignDpi);
  if (designDpi_ <= 0) throw EReadError("PixelsPerInch は正の数でなければなりません");
  const plat::Monitor monitor = plat::Current().MonitorOf(
      {FormInt(root, "Left", 0), FormInt(root, "Top", 0), FormInt(root, "ClientWidth", 0),
       FormInt(root, "ClientHeight", 0)});
  dpi_ = monitor.dpi;
  className_ = root.className;
  SetName(root.name);
  BeginLoading();
  std::vector<TComponent*> loaded{this};
  for (const layout::Property& p : root.properties) SetProperty(p.name, p.value, this);
  // Children are read depth first, in stored order.
  std::vector<std::pair<const layout::Node*, TWinControl*>> stack;
  for (auto it = root.children.rbegin(); it != root.children.rend(); ++it) stack.push_back({&*it, this});
  while (!stack.empty()) {
    auto [node, parent] = stack.back();
    stack.pop_back();
    TComponent* c = CreateComponent(node->className, this);
    c->SetName(node->name);
    if (auto f = fields_.find(node->name); f != fields_.end()) f->second(c);
    c->BeginLoading();
    loaded.push_back(c);
    auto* control = dynamic_cast<TWinControl*>(c);
    if (control) control->SetParent(parent);
    for (const layout::Property& p : node->properties) c->SetProperty(p.name, p.value, this);
    TWinControl* childParent = control ? control : parent;
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
      stack.push_back({&*it, childParent});
  }
  // A designed place that small screens or high scales would cut is pulled onto the monitor.
  KeepInside(monitor.workArea);
  laidOut_ = plat::Rect{left_, top_, width_, height_};
  for (TComponent* c : loaded) c->EndLoading();
  if (OnCreate) {
    // The create handler's own errors are shown; the form is built all the same.
    try {
      OnCreate(this);
    } catch (const std::exception& e) {
      HandleEventException(e);
    }
  }
}

void TForm::SetProperty(const std::string& name, const layout::Value& v, TComponent* root) {
  if (name == "ClientWidth") {
    designClientWidth_ = v.AsInt();
    clientWidth_ = Scaled(designClientWidth_);
    UpdateFrameSize();
  } else if (name == "ClientHeight") {
    designClientHeight_ = v.AsInt();
    clientHeight_ = Scaled(designClientHeight_);
    UpdateFrameSize();
  } else if (name == "BorderStyle") {
    static const std::pair<const char*, TFormBorderStyle> kStyles[] = {
        {"bsNone", TFormBorderStyle::None},         {"bsSingle", TFormBorderStyle::Single},
        {"bsSizeable", TFormBorderStyle::Sizeable}, {"bsDialog", TFormBorderStyle::Dialog},
        {"bsToolWindow", TFormBorderStyle::ToolWindow}};
    auto it = std::find_if(std::begin(kStyles), std::end(kStyles),
                           [&](const auto& s) { return v.text == s.first; });
    if (it == std::end(kStyles)) UnknownProperty(name + " = " + v.text);
    borderStyle_ = it->second;
    UpdateFrameSize();
  } else if (name == "BorderIcons") {
    // Without biSystemMenu there is no window menu and so no caption button at all.
    systemMenu_ = std::find(v.items.begin(), v.items.end(), "biSystemMenu") != v.items.end();
    UpdateFrameSize();
  } else if (name == "FormStyle") {
    stayOnTop_ = v.text == "fsStayOnTop";
  } else if (name == "Position") {
    position_ = v.text == "poScreenCenter" ? TPosition::ScreenCenter : TPosition::Designed;
  } else if (name == "Icon.Data") {
    iconData_ = v.text;
  } else if (name == "Icon.Resource") {
    iconData_ = std::string(res::Find(v.text));
  } else if (name == "PixelsPerInch" || name == "TextHeight") {
    // The design DPI was read before everything else (InitFromLayout); the text height follows
    // from the font.
  } else if (name == "OnCreate") {
    OnCreate = BindMethod<TNotifyEvent>(root, v);
  } else {
    TWinControl::SetProperty(name, v, root);
  }
}

// ---------------------------------------------------------------------------------------------
// Controls

bool TFont::SetField(const std::string& field, const layout::Value& v) {
  if (field == "Font.Name") {
    Name = v.AsString();
  } else if (field == "Font.Height") {
    Height = v.AsInt();
  } else if (field == "Font.Charset") {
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

void TMemo::SetProperty(const std::string& name, const layout::Value& v, TComponent* root) {
  if (name == "ReadOnly") {
    readOnly_ = v.AsBool();
  } else if (name == "WordWrap") {
    wordWrap_ = v.AsBool();
  } else if (name == "ScrollBars") {
    if (v.text != "ssNone") UnknownProperty(name + " = " + v.text);
    scrollBars_ = false;
  } else if (name == "Lines.Strings") {
    std::string joined;
    for (std::size_t i = 0; i < v.items.size(); ++i) joined += (i ? "\r\n" : "") + v.items[i];
    SetText(joined);
  } else if (name == "Text") {
    SetText(v.AsString());
  } else {
    TWinControl::SetProperty(name, v, root);
  }
}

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

void TLabel::SetProperty(const std::string& name, const layout::Value& v, TComponent* root) {
  if (name == "AutoSize") return;  // the laid-out size already fits the caption
  TWinControl::SetProperty(name, v, root);
}

}  // namespace components
