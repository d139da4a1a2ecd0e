// A notification-area icon as a component: its process-wide id registry, the 88-byte block it
// hands to the shell, and the hidden window that turns the shell's callbacks into events.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "ProcessState.h"
#include "components/Controls.h"
#include "components/Graphics.h"
#include "components/Menus.h"

enum TMouseButton : std::uint8_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };
// Shift state: only the button bits are used here.
using TShiftState = std::uint8_t;
constexpr TShiftState ssLeft = 8, ssRight = 16, ssMiddle = 32;

class TTaskTray;
using TButtonDblClick = std::function<void(components::TComponent* Seft, TMouseButton Button)>;
using TMouseMoveEvent =
    std::function<void(components::TComponent* Sender, TShiftState Shift, int X, int Y)>;
using TMouseEvent = std::function<void(components::TComponent* Sender, TMouseButton Button,
                                       TShiftState Shift, int X, int Y)>;

// The shell's callback message for every tray icon of the process (WM_USER + 102).
constexpr std::uint32_t TrayCallbackMessage = 1126;
// The mouse messages the shell passes in the callback's lParam (WM_MOUSEMOVE to WM_MBUTTONDBLCLK).
enum TrayMouse : std::intptr_t {
  kTrayMouseMove = 512,
  kTrayLeftDown = 513,
  kTrayLeftUp = 514,
  kTrayLeftDouble = 515,
  kTrayRightDown = 516,
  kTrayRightUp = 517,
  kTrayRightDouble = 518,
  kTrayMiddleDown = 519,
  kTrayMiddleUp = 520,
  kTrayMiddleDouble = 521,
};

class TTaskTray : public components::TComponent {
 public:
  explicit TTaskTray(components::TComponent* owner);
  ~TTaskTray() override;

  components::TPopupMenu* PopupMenuL() const { return popupL_; }
  void SetPopupMenuL(components::TPopupMenu* menu);
  components::TPopupMenu* PopupMenuR() const { return popupR_; }
  void SetPopupMenuR(components::TPopupMenu* menu);
  const std::string& TipString() const { return tip_; }
  void SetTipString(const std::string& tip);
  components::TIcon* Icon() { return &icon_; }
  void SetIcon(components::TIcon* icon);
  int IconID() const { return id_; }
  void SetIconID(int id);
  bool Registered() const { return registered_; }
  void SetRegistered(bool on);
  bool InTray() const { return inTray_; }

  TButtonDblClick OnDblClick;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;

  virtual void RemoveTrayIcon();
  virtual void UpdateTrayIcon();
  virtual void FireDblClick(TMouseButton button);
  virtual void FireMouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void FireMouseMove(int x, int y);
  virtual void FireMouseUp(TMouseButton button, TShiftState shift, int x, int y);

  const std::array<std::uint8_t, plat::kNotifyDataSize>& NotifyData() const { return notifyData_; }

  // The notification area was made anew (the shell restarted): add every registered icon again.
  static void AddAllAgain();

  void SetProperty(const std::string& name, const components::layout::Value& v,
                   components::TComponent* root) override;
  // An icon in the tray is drawn again at the size the tray shows now, if that changed.
  void DisplayScaleChanged() override;

 protected:
  void Loaded() override;
  void Notification(components::TComponent* component, components::TOperation op) override;

 private:
  void IconChanged() { UpdateTrayIcon(); }
  void AddAgain();
  void TakeOutOfTray();

  std::string tip_;
  components::TIcon icon_;
  int id_ = 0;
  components::TPopupMenu* popupL_ = nullptr;
  components::TPopupMenu* popupR_ = nullptr;
  std::array<std::uint8_t, plat::kNotifyDataSize> notifyData_{};
  bool registered_ = false;
  bool inTray_ = false;
};

// The window that receives the shell's callbacks for every tray icon of the process. It belongs
// to the owner of the first tray icon that registers and goes with it; with no owner it goes
// with the last tray icon. SharedNotifyWindow refers to it exactly while it exists, so an icon
// registered after it went makes a new one.
class TNotifyWindow : public components::TWinControl {
 public:
  explicit TNotifyWindow(components::TComponent* owner);
  ~TNotifyWindow() override;
  void HandleTrayCallback(std::uintptr_t wParam, std::intptr_t lParam);

 protected:
  plat::WindowSpec CreateParams() override;
  std::intptr_t WndProc(const plat::Event& e) override;
};
