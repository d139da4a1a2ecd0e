// Forms: top-level windows laid out from a stored layout at their monitor's DPI, the dialog
// keyboard, closing (closing the main form ends the run).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "components/Controls.h"

namespace components {

enum class TFormBorderStyle : std::uint8_t { None, Single, Sizeable, Dialog, ToolWindow };
enum class TPosition : std::uint8_t { Designed, ScreenCenter };

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);

  // Made visible and brought to the front; a visible form is only brought to the front.
  void Show();
  void Hide() { SetVisible(false); }
  // Closing hides the form; closing the main form ends the run.
  void Close();

  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }
  // The DPI the form is laid out for (that of its monitor), and the one its stored layout was
  // designed at (PixelsPerInch); positions, sizes and font heights scale from the one to the other.
  int Dpi() const override { return dpi_; }
  int DesignDpi() const override { return designDpi_; }
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  bool StayOnTop() const { return stayOnTop_; }
  bool HasSystemMenu() const { return systemMenu_; }

  TWinControl* ActiveControl() const { return activeControl_; }
  // Tab, Shift+Tab, arrows, Enter, Escape as a dialog takes them; true when the key was used.
  bool DialogKey(int key);

  TNotifyEvent OnCreate;

  void SetProperty(const std::string& name, const layout::Value& v, TComponent* root) override;
  void FocusChanged(TWinControl* control) override;

 protected:
  // A form class names its control members so that reading the layout fills them in.
  template <class T>
  void Field(const std::string& name, T*& member) {
    fields_[name] = [&member](TComponent* c) {
      member = dynamic_cast<T*>(c);
      if (!member) throw EReadError("フィールドの型が違います");
    };
  }
  void Notification(TComponent* component, TOperation op) override;

  // Reads the named stored layout into this form, runs after-load for everything read, then the
  // create event. Called at the end of a form class's constructor. (Streaming.cpp)
  void InitFromLayout(const char* resourceName);

  plat::WindowSpec CreateParams() override;
  std::intptr_t WndProc(const plat::Event& e) override;
  void Realign() override;

 private:
  void UpdateFrameSize();
  plat::Size FrameSize(int clientWidth, int clientHeight, int dpi);
  // Lays the form out for another DPI in the outer rectangle `outer`: its client area is what
  // the frame leaves of it, its controls and fonts are scaled from the stored layout.
  void LayOutForDpi(int dpi, const plat::Rect& outer);
  // Moves the form just far enough to lie wholly inside `area` (to its top-left corner when it
  // is larger); a form that lies inside stays where it is.
  void KeepInside(const plat::Rect& area);
  // Before a hidden form is shown: the display may have changed meanwhile (a monitor gone, a
  // laptop undocked, another scale), and a hidden window is not always told. It goes to its
  // designed place (or where the user dragged it), is laid out at the scale of the monitor it
  // opens on, and is moved just inside that monitor's work area if it would be cut.
  void PlaceForDisplay();
  std::vector<TWinControl*> TabList();

  int clientWidth_ = 0, clientHeight_ = 0;
  int designClientWidth_ = 0, designClientHeight_ = 0;
  int dpi_ = plat::kDesignDpi, designDpi_ = plat::kDesignDpi;
  TFormBorderStyle borderStyle_ = TFormBorderStyle::Sizeable;
  bool systemMenu_ = true;
  bool stayOnTop_ = false;
  TPosition position_ = TPosition::Designed;
  // Where the layout last put the form at its designed place; none once it is to stay where it
  // is left (a form centred at its first showing).
  std::optional<plat::Rect> laidOut_;
  TWinControl* activeControl_ = nullptr;
  std::string iconData_;
  std::string className_ = "TForm";
  std::map<std::string, std::function<void(TComponent*)>> fields_;
};

}  // namespace components

// A form's users need the application object as well.
#include "components/Application.h"
