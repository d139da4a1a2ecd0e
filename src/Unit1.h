// The main window: the two slot views, the slot marker, the poll timer and the tray icons.
#pragma once

#include <any>
#include <optional>
#include <string>

#include "ProcessState.h"
#include "Slot.h"
#include "SlotOrder.h"
#include "TaskTray.h"
#include "components/ExtCtrls.h"
#include "components/Forms.h"

// Which slot is active is the text of the hidden edit Edit1 (the marker): "A" or "B", and no
// other copy of that state exists.
class TForm1 : public components::TForm {
 public:
  explicit TForm1(components::TComponent* owner);

  // Controls from the stored layout, in declaration order.
  components::TMemo* Memo2 = nullptr;
  components::TTimer* Timer1 = nullptr;
  components::TMemo* Memo1 = nullptr;
  components::TEdit* Edit1 = nullptr;
  TTaskTray* TaskTray1 = nullptr;
  TTaskTray* TaskTray2 = nullptr;
  components::TButton* Button1 = nullptr;

  // Makes the other slot active: its text goes to the clipboard, the tray and the colours follow,
  // the marker flips last. Returns false, changing nothing, when the clipboard could not be
  // opened (another application holds it); the caller may try again later.
  bool SwitchSlot();
  // The active slot, as the marker names it: "A" is slot A, any other text slot B.
  Slot ActiveSlot() const { return Marks(Slot::A) ? Slot::A : Slot::B; }
  // Whether the marker is exactly that slot's name.
  bool Marks(Slot s) const;
  // The view that holds a slot's text: Memo1 for A, Memo2 for B.
  components::TMemo* View(Slot s) const { return s == Slot::A ? Memo1 : Memo2; }

  // Takes the clipboard reads that have finished: each text into the slot that was active when
  // its content came.
  void CaptureClipboard();
  // One poll: the switch chord, reads whose notice was lost, and a clipboard content no notice
  // told of; what is read is read away from the GUI thread.
  void PollTick();

  // The faster look at the keys while the switch chord is down (not from the stored layout).
  components::TTimer* ChordTimer = nullptr;
  // The tray icon's add tried again while the shell refuses it after start-up (not from the
  // stored layout).
  components::TTimer* TrayTimer = nullptr;
  // A shell still busy at logon may refuse or time out the first add: it is tried again this
  // often, and at every new taskbar, silently; only after this long is the error shown and the
  // run ended.
  static constexpr std::uint32_t kTrayRetryMs = 2000;
  static constexpr std::uint32_t kTrayGiveUpMs = 60000;

  void Timer1Timer(components::TComponent* sender);
  void ChordTimerTimer(components::TComponent* sender);
  void TrayTimerTimer(components::TComponent* sender);
  void FormCreate(components::TComponent* sender);
  void TaskTray1DblClick(components::TComponent* Seft, TMouseButton Button);
  void TaskTray2DblClick(components::TComponent* Seft, TMouseButton Button);
  void TaskTray1MouseDown(components::TComponent* Sender, TMouseButton Button, TShiftState Shift,
                          int X, int Y);
  void Button1Click(components::TComponent* sender);
  void Memo1Click(components::TComponent* sender);
  void Memo2Click(components::TComponent* sender);
  void TaskTray2MouseDown(components::TComponent* Sender, TMouseButton Button, TShiftState Shift,
                          int X, int Y);

  std::any MethodAddress(const std::string& name) override;

 protected:
  std::intptr_t WndProc(const plat::Event& e) override;

 private:
  // The tray step of a switch: the one icon shows the new slot's picture.
  void MoveTrayIndication(Slot to);
  // Puts the icon into the notification area; false, quietly, while the shell refuses it.
  bool TryAddTrayIcon();
  // The colours after a switch: the active view on the window background in black, the other
  // on silver in white; Memo1 first.
  void Recolour(Slot active);
  // Puts the slot's text on the clipboard; raises a failure that changed it or found no memory.
  plat::ClipWrite WriteSlot(const components::TMemo& view);
  // Does what the order says until it says to wait: starts a read, or makes a switch that waits.
  // A switch that fails with an error is dropped, and the error raised.
  void Act();

  // What the program knows of the clipboard and the keys, and in which order things may happen.
  TSlotOrder order_;
  // Slot A's picture of the one icon (TaskTray1's own at start; slot B's is TaskTray2's).
  components::TIcon slotAPicture_;
  // Since when the shell refuses the first add (none once the icon is in).
  std::optional<std::uint32_t> trayRefusedSince_;
};
