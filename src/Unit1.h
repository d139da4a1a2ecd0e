// The main window: the two slot views, the slot marker, the poll timer and the tray icons.
#pragma once

#include <any>
#include <optional>
#include <string>

#include "ClipboardSync.h"
#include "SwitchChord.h"
#include "TaskTray.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

class TForm1 : public vcl::TForm {
 public:
  explicit TForm1(vcl::TComponent* owner);

  // Controls from the stored layout, in declaration order.
  vcl::TMemo* Memo2 = nullptr;
  vcl::TTimer* Timer1 = nullptr;
  vcl::TMemo* Memo1 = nullptr;
  vcl::TEdit* Edit1 = nullptr;
  TTaskTray* TaskTray1 = nullptr;
  TTaskTray* TaskTray2 = nullptr;
  vcl::TButton* Button1 = nullptr;

  // Makes the other slot active: its text goes to the clipboard, the tray and the colours follow,
  // the marker flips last. Returns false, changing nothing, when the clipboard could not be
  // opened (another application holds it); the caller may try again later.
  bool SwitchSlot();
  // Copies the clipboard's text into the active slot; leaves it for later if the clipboard
  // cannot be opened.
  void CaptureClipboard();
  // One poll: the switch chord, then the clipboard against the active slot.
  void PollTick();

  // The faster look at the keys while the switch chord is down (not from the stored layout).
  vcl::TTimer* ChordTimer = nullptr;

  void Timer1Timer(vcl::TComponent* sender);
  void ChordTimerTimer(vcl::TComponent* sender);
  void FormCreate(vcl::TComponent* sender);
  void TaskTray1DblClick(vcl::TComponent* Seft, TMouseButton Button);
  void TaskTray2DblClick(vcl::TComponent* Seft, TMouseButton Button);
  void TaskTray1MouseDown(vcl::TComponent* Sender, TMouseButton Button, TShiftState Shift, int X,
                          int Y);
  void Button1Click(vcl::TComponent* sender);
  void Memo1Click(vcl::TComponent* sender);
  void Memo2Click(vcl::TComponent* sender);
  void TaskTray2MouseDown(vcl::TComponent* Sender, TMouseButton Button, TShiftState Shift, int X,
                          int Y);

  std::any MethodAddress(const std::string& name) override;

 protected:
  std::intptr_t WndProc(const plat::Event& e) override;

 private:
  // The tray step of a switch: the new slot's icon in, the old one out, TaskTray1 written first.
  // Both writes are made even if the first is refused; the first refusal is raised after.
  void MoveTrayIndication(bool toB);
  vcl::TMemo* ActiveView();
  // Reads the clipboard's text; false when there is no answer (then `text` is untouched).
  bool ReadClipboard(plat::ClipText& text);
  // The chord asked for a flip: one more flip waits. Two that wait cancel each other out.
  void RequestFlip() { flipPending_ = !flipPending_; }
  // Makes the flip that waits, if one does; true when it switched. A flip the clipboard holds
  // back (another application keeps it open) waits for the next look; one that fails otherwise
  // is dropped, and its error shown.
  bool FlipIfPending();

  // What the poll knows about the clipboard without opening it: which content equals which
  // slot, and which content is not to be read.
  TClipboardSync sync_;
  TSwitchChord chord_;
  bool flipPending_ = false;
};

extern TForm1* Form1;
