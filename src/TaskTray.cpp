#include "TaskTray.h"

#include <algorithm>

#include "components/Forms.h"
#include "platform/notify_block.h"
#include "resources/Resources.h"

namespace {

using namespace plat::nid;

std::vector<TrayIdEntry>::iterator FindEntry(const std::string& text) {
  return std::find_if(TrayIdList.begin(), TrayIdList.end(),
                      [&](const TrayIdEntry& e) { return e.first == text; });
}

bool IdInUse(int id) { return FindEntry(std::to_string(id)) != TrayIdList.end(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TTaskTray

TTaskTray::TTaskTray(components::TComponent* owner) : components::TComponent(owner) {
  // The last entry's number plus 1; ids still in use are skipped, so two live icons never
  // share one (an id change can leave a higher id in front of the last entry).
  id_ = TrayIdList.empty() ? 1 : std::stoi(TrayIdList.back().first) + 1;
  while (IdInUse(id_)) ++id_;
  TrayIdList.emplace_back(std::to_string(id_), this);
  icon_.OnChange = [this] { IconChanged(); };
}

TTaskTray::~TTaskTray() {
  // Not the virtual RemoveTrayIcon: no override runs in a destructor. With no platform left
  // there is no notification area to take the icon out of.
  if (plat::CurrentIfAny()) TakeOutOfTray();
  if (auto it = FindEntry(std::to_string(id_)); it != TrayIdList.end()) TrayIdList.erase(it);
  icon_.OnChange = nullptr;
  // A notification window without an owner has nobody else to end it.
  if (TrayIdList.empty() && SharedNotifyWindow && !SharedNotifyWindow->Owner())
    delete SharedNotifyWindow;
}

void TTaskTray::SetPopupMenuL(components::TPopupMenu* menu) {
  if (menu != popupL_) popupL_ = menu;
  if (popupL_) popupL_->FreeNotification(this);
}

void TTaskTray::SetPopupMenuR(components::TPopupMenu* menu) {
  if (menu != popupR_) popupR_ = menu;
  if (popupR_) popupR_->FreeNotification(this);
}

void TTaskTray::Notification(components::TComponent* component, components::TOperation op) {
  components::TComponent::Notification(component, op);
  // Only popup menus are ever stored here, so a match by identity is a menu being destroyed
  // (its dynamic type is already gone at this point of its destruction).
  if (op != components::TOperation::Remove) return;
  if (component == popupL_) popupL_ = nullptr;
  if (component == popupR_) popupR_ = nullptr;
}

void TTaskTray::SetTipString(const std::string& tip) {
  if (tip == tip_) return;
  tip_ = tip;
  UpdateTrayIcon();
}

void TTaskTray::SetIcon(components::TIcon* icon) {
  if (icon == &icon_) return;
  if (icon) {
    icon_.Assign(*icon);  // raises the change, which updates once
    UpdateTrayIcon();
    return;
  }
  icon_.ReleaseHandle();
  icon_.Clear();
  RemoveTrayIcon();
}

void TTaskTray::SetIconID(int id) {
  if (id <= 0) throw components::EInvalidOperation("0以下は指定できません");
  if (id == id_) return;
  auto entry = FindEntry(std::to_string(id_));
  if (IdInUse(id)) throw components::EInvalidOperation("同じアイコン識別子が有ります");
  if (registered_) {
    RemoveTrayIcon();  // deletes the icon under its old id
    registered_ = true;
  }
  id_ = id;
  if (entry != TrayIdList.end()) entry->first = std::to_string(id_);
  UpdateTrayIcon();
}

void TTaskTray::SetRegistered(bool on) {
  if (on == registered_) return;
  if (on) {
    icon_.SetSize(plat::Current().TrayIconSize());
    if (icon_.Handle() == 0) throw components::EInvalidOperation("アイコンが指定されていません");
    registered_ = true;
    UpdateTrayIcon();
  } else {
    RemoveTrayIcon();
  }
}

void TTaskTray::UpdateTrayIcon() {
  if (Designing() || !registered_) return;
  if (!SharedNotifyWindow) {
    SharedNotifyWindow = new TNotifyWindow(Owner());
    SharedNotifyWindow->SetParent(dynamic_cast<components::TWinControl*>(Owner()));
  }
  if (!inTray_) {
    Put32(notifyData_, kCbSize, plat::kNotifyDataSize);
    Put32(notifyData_, kHWnd, static_cast<std::uint32_t>(SharedNotifyWindow->Handle()));
    Put32(notifyData_, kCallbackMessage, TrayCallbackMessage);
  }
  Put32(notifyData_, kUID, static_cast<std::uint32_t>(id_));
  Put32(notifyData_, kUFlags,
        tip_.empty() ? kNifMessage | kNifIcon : kNifMessage | kNifIcon | kNifTip);
  // The icon drawn at the size the notification area shows it now, so it stays sharp at any DPI.
  icon_.SetSize(plat::Current().TrayIconSize());
  Put32(notifyData_, kHIcon, static_cast<std::uint32_t>(icon_.Handle()));
  // A tip that fits goes whole, whatever its last byte; a longer one is cut to at most 63 bytes
  // and the zero, before a double-byte character that would not fit whole.
  plat::Platform& p = plat::Current();
  std::size_t n = tip_.size();
  if (n > kTipBytes - 1) {
    n = 0;
    for (;;) {
      const std::size_t step = p.IsLeadByte(static_cast<std::uint8_t>(tip_[n])) ? 2 : 1;
      if (n + step > kTipBytes - 1) break;
      n += step;
    }
  }
  std::fill(notifyData_.begin() + kSzTip, notifyData_.end(), 0);
  std::copy_n(tip_.begin(), n, notifyData_.begin() + kSzTip);
  if (!p.ShellNotifyIcon(inTray_ ? plat::kNimModify : plat::kNimAdd, notifyData_))
    throw components::EInvalidOperation("タスクトレイに登録できません");
  inTray_ = true;
}

void TTaskTray::RemoveTrayIcon() { TakeOutOfTray(); }

void TTaskTray::DisplayScaleChanged() {
  if (inTray_ && icon_.Size() != plat::Current().TrayIconSize()) UpdateTrayIcon();
}

void TTaskTray::TakeOutOfTray() {
  if (inTray_) plat::Current().ShellNotifyIcon(plat::kNimDelete, notifyData_);
  inTray_ = false;
  registered_ = false;
}

void TTaskTray::Loaded() {
  if (!Designing()) UpdateTrayIcon();
  components::TComponent::Loaded();
}

void TTaskTray::AddAllAgain() {
  components::TFirstError<components::Exception> error;
  std::vector<TTaskTray*> icons;
  for (const TrayIdEntry& e : TrayIdList) icons.push_back(e.second);
  for (TTaskTray* t : icons)
    if (t->registered_) error.Try([t] { t->AddAgain(); });
  error.RaiseFirst();
}

// After a restart the shell has forgotten the icon: a whole add brings it back. But anybody may
// broadcast the message, and Windows itself does when the icons were not lost; the shell then
// refuses the add of an icon it still holds, and a modify finds it there.
void TTaskTray::AddAgain() {
  const bool wasInTray = inTray_;
  inTray_ = false;
  try {
    UpdateTrayIcon();
    return;
  } catch (const components::EInvalidOperation&) {
    if (!wasInTray) throw;
  }
  inTray_ = true;
  try {
    UpdateTrayIcon();
  } catch (const components::EInvalidOperation&) {
    inTray_ = false;  // the shell holds it neither: the next update tries a whole add
    throw;
  }
}

void TTaskTray::FireDblClick(TMouseButton button) {
  if (OnDblClick) OnDblClick(this, button);
}

void TTaskTray::FireMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (auto* form = dynamic_cast<components::TForm*>(Owner())) {
    plat::Current().SetForegroundWindow(form->Handle());
    components::Application->ProcessMessages();
  }
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
  if (button == mbLeft && popupL_) popupL_->Popup(x, y);
  if (button == mbRight && popupR_) popupR_->Popup(x, y);
}

void TTaskTray::FireMouseMove(int x, int y) {
  if (OnMouseMove) OnMouseMove(this, 0, x, y);
}

void TTaskTray::FireMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TTaskTray::SetProperty(const std::string& name, const components::layout::Value& v,
                            components::TComponent* root) {
  using Kind = components::layout::Value::Kind;
  if (name == "TipString" && v.kind == Kind::String) {
    SetTipString(v.text);
  } else if (name == "Icon.Data" && v.kind == Kind::Binary) {
    icon_.LoadFromBytes(v.text);
  } else if (name == "Icon.Resource" && v.kind == Kind::String) {
    icon_.LoadFromBytes(std::string(res::Find(v.text)));
  } else if (name == "IconID" && v.kind == Kind::Integer) {
    SetIconID(static_cast<int>(v.integer));
  } else if (name == "Registered") {
    SetRegistered(v.AsBool());
  } else if (name == "OnDblClick") {
    OnDblClick = BindMethod<TButtonDblClick>(root, v);
  } else if (name == "OnMouseMove") {
    OnMouseMove = BindMethod<TMouseMoveEvent>(root, v);
  } else if (name == "OnMouseDown") {
    OnMouseDown = BindMethod<TMouseEvent>(root, v);
  } else if (name == "OnMouseUp") {
    OnMouseUp = BindMethod<TMouseEvent>(root, v);
  } else {
    components::TComponent::SetProperty(name, v, root);
  }
}

// ---------------------------------------------------------------------------------------------
// TNotifyWindow

TNotifyWindow::TNotifyWindow(components::TComponent* owner) : components::TWinControl(owner) {}

TNotifyWindow::~TNotifyWindow() {
  if (SharedNotifyWindow == this) SharedNotifyWindow = nullptr;
}

plat::WindowSpec TNotifyWindow::CreateParams() {
  plat::WindowSpec s = components::TWinControl::CreateParams();
  s.className = "TNotifyWindow";
  return s;
}

std::intptr_t TNotifyWindow::WndProc(const plat::Event& e) {
  if (e.kind == plat::EventKind::User && e.message == TrayCallbackMessage) {
    HandleTrayCallback(e.wParam, e.lParam);
    return 0;
  }
  return components::TWinControl::WndProc(e);
}

void TNotifyWindow::HandleTrayCallback(std::uintptr_t wParam, std::intptr_t lParam) {
  const plat::Point pos = plat::Current().CursorPos();
  auto entry = FindEntry(std::to_string(static_cast<std::int32_t>(wParam)));
  if (entry == TrayIdList.end()) return;
  // Callbacks that come while one is dispatched (a nested message loop) are dropped.
  if (DispatchBusy) return;
  DispatchBusy = true;
  struct Clear {
    ~Clear() { DispatchBusy = false; }
  } clearEvenOnError;
  TTaskTray* t = entry->second;
  switch (lParam) {
    case kTrayMouseMove: t->FireMouseMove(pos.x, pos.y); break;
    case kTrayLeftDown: t->FireMouseDown(mbLeft, ssLeft, pos.x, pos.y); break;
    case kTrayLeftUp: t->FireMouseUp(mbLeft, ssLeft, pos.x, pos.y); break;
    case kTrayLeftDouble: t->FireDblClick(mbLeft); break;
    case kTrayRightDown: t->FireMouseDown(mbRight, ssRight, pos.x, pos.y); break;
    case kTrayRightUp: t->FireMouseUp(mbRight, ssRight, pos.x, pos.y); break;
    case kTrayRightDouble: t->FireDblClick(mbRight); break;
    case kTrayMiddleDown: t->FireMouseDown(mbMiddle, ssMiddle, pos.x, pos.y); break;
    case kTrayMiddleUp: t->FireMouseUp(mbMiddle, ssMiddle, pos.x, pos.y); break;
    default: break;  // the middle double-click and everything else: nothing
  }
}
