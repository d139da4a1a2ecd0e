#include "Unit1.h"

#include "Unit2.h"
#include "components/Clipbrd.h"
#include "platform/platform.h"

TForm1::TForm1(components::TComponent* owner) : components::TForm(owner) {
  Field("Memo2", Memo2);
  Field("Timer1", Timer1);
  Field("Memo1", Memo1);
  Field("Edit1", Edit1);
  Field("TaskTray1", TaskTray1);
  Field("TaskTray2", TaskTray2);
  Field("Button1", Button1);
  // Made before the tray icon is added: a timer's window is a top-level one, and under Wine one
  // made just after an add can leave the icon blank and deaf to clicks (docs/wine-tray.md).
  ChordTimer = new components::TTimer(this);
  ChordTimer->SetEnabled(false);
  ChordTimer->SetInterval(TSwitchChord::kSampleMs);
  ChordTimer->SetOnTimer([this](components::TComponent* s) { ChordTimerTimer(s); });
  TrayTimer = new components::TTimer(this);
  TrayTimer->SetEnabled(false);
  TrayTimer->SetInterval(kTrayRetryMs);
  TrayTimer->SetOnTimer([this](components::TComponent* s) { TrayTimerTimer(s); });
  InitFromLayout("Unit1.dfm");
  // A copy is seen when it is made; where the system cannot tell, the tick finds it.
  plat::Current().ListenToClipboard(Handle());
  // One icon in the notification area for the whole run, added once the form is built (its
  // picture changes with the active slot). A shell that refuses it now (at logon it may not be
  // ready) is asked again; the program runs meanwhile.
  slotAPicture_.Assign(*TaskTray1->Icon());
  if (!TryAddTrayIcon()) {
    trayRefusedSince_ = plat::Current().TickCount();
    TrayTimer->SetEnabled(true);
  }
}

bool TForm1::TryAddTrayIcon() {
  try {
    TaskTray1->SetRegistered(true);
  } catch (const components::EInvalidOperation&) {
    // Unregistered again, so that a flip meanwhile only changes the picture, quietly.
    TaskTray1->SetRegistered(false);
    return false;
  }
  trayRefusedSince_.reset();
  TrayTimer->SetEnabled(false);
  return true;
}

void TForm1::TrayTimerTimer(components::TComponent*) {
  if (TryAddTrayIcon() || !trayRefusedSince_) return;
  if (plat::Current().TickCount() - *trayRefusedSince_ < kTrayGiveUpMs) return;
  // Without its icon the user could not reach the program at all: the error, and the end.
  TrayTimer->SetEnabled(false);
  trayRefusedSince_.reset();
  components::Application->ShowException(components::EInvalidOperation("タスクトレイに登録できません"));
  components::Application->Terminate();
}

namespace {

// The platform's keyboard, as the chord reads it.
class TSystemKeyboard final : public TKeyboard {
 public:
  std::int16_t State(int vk) override { return plat::Current().GetAsyncKeyState(vk); }
  std::uint32_t LastInput() override { return plat::Current().LastInputTime(); }
};

}  // namespace

std::any TForm1::MethodAddress(const std::string& name) {
  using Handler = void (TForm1::*)(components::TComponent*);
  static const std::pair<const char*, Handler> kMethods[] = {
      {"Timer1Timer", &TForm1::Timer1Timer}, {"FormCreate", &TForm1::FormCreate},
      {"Button1Click", &TForm1::Button1Click}, {"Memo1Click", &TForm1::Memo1Click},
      {"Memo2Click", &TForm1::Memo2Click}};
  // Each handler is captured by copy (m = e.second): a structured binding cannot be captured by
  // every compiler the project builds with.
  for (const auto& e : kMethods)
    if (name == e.first)
      return components::TNotifyEvent(
          [this, m = e.second](components::TComponent* s) { (this->*m)(s); });
  using DblClick = void (TForm1::*)(components::TComponent*, TMouseButton);
  static const std::pair<const char*, DblClick> kDblClicks[] = {
      {"TaskTray1DblClick", &TForm1::TaskTray1DblClick},
      {"TaskTray2DblClick", &TForm1::TaskTray2DblClick}};
  for (const auto& e : kDblClicks)
    if (name == e.first)
      return TButtonDblClick(
          [this, m = e.second](components::TComponent* s, TMouseButton b) { (this->*m)(s, b); });
  using MouseDown = void (TForm1::*)(components::TComponent*, TMouseButton, TShiftState, int, int);
  static const std::pair<const char*, MouseDown> kMouseDowns[] = {
      {"TaskTray1MouseDown", &TForm1::TaskTray1MouseDown},
      {"TaskTray2MouseDown", &TForm1::TaskTray2MouseDown}};
  for (const auto& e : kMouseDowns)
    if (name == e.first)
      return TMouseEvent([this, m = e.second](components::TComponent* s, TMouseButton b,
                                              TShiftState sh, int x,
                                              int y) { (this->*m)(s, b, sh, x, y); });
  return {};
}

std::intptr_t TForm1::WndProc(const plat::Event& e) {
  if (e.kind == plat::EventKind::ClipboardRead) {
    CaptureClipboard();
    return 0;
  }
  if (e.kind == plat::EventKind::ClipboardChanged) {
    order_.ClipboardChanged();
    Act();
    return 0;
  }
  // The shell's notification area was made anew and has forgotten our icon: without it the
  // user could not reach the program at all. (One that refused the first add may take it now.)
  if (e.kind == plat::EventKind::TaskbarCreated) {
    if (trayRefusedSince_) TryAddTrayIcon();
    else TTaskTray::AddAllAgain();
    return 0;
  }
  return components::TForm::WndProc(e);
}

void TForm1::TaskTray1DblClick(components::TComponent*, TMouseButton) { Form2->Show(); }

void TForm1::TaskTray2DblClick(components::TComponent*, TMouseButton) { Form2->Show(); }

void TForm1::TaskTray1MouseDown(components::TComponent*, TMouseButton Button, TShiftState, int,
                                int) {
  if (Button == mbRight) Form1->Show();
}

void TForm1::TaskTray2MouseDown(components::TComponent*, TMouseButton Button, TShiftState, int,
                                int) {
  if (Button == mbRight) Form1->Show();
}

void TForm1::FormCreate(components::TComponent*) {
  // Start with nothing visible: no main window at the start of the run, no taskbar button.
  components::Application->ShowMainForm = false;
  plat::Current().SetVisible(components::Application->Handle(), false);
}

void TForm1::Button1Click(components::TComponent*) { Hide(); }

void TForm1::Timer1Timer(components::TComponent*) { PollTick(); }

void TForm1::ChordTimerTimer(components::TComponent*) {
  TSystemKeyboard keys;
  order_.KeysSampled(keys, plat::Current().TickCount(), ActiveSlot());
  ChordTimer->SetEnabled(order_.WatchingKeys());
  Act();
}

// A click on the inactive view switches to it, once every copy made before it has been taken.
void TForm1::Memo1Click(components::TComponent*) {
  if (Marks(Slot::A)) return;
  order_.SwitchAsked(Slot::A);
  Act();
}

void TForm1::Memo2Click(components::TComponent*) {
  if (Marks(Slot::B)) return;
  order_.SwitchAsked(Slot::B);
  Act();
}

bool TForm1::Marks(Slot s) const { return Edit1->Text() == MarkerOf(s); }

plat::ClipWrite TForm1::WriteSlot(const components::TMemo& view) {
  components::TClipboard& clipboard = components::Clipboard();
  std::uint32_t written = 0;
  const plat::ClipWrite result = clipboard.SetText(view.Text(), view.Unicode(), written);
  switch (result) {
    case plat::ClipWrite::Ok:
      // Our own write: nothing needs to read it back to know it equals the slot.
      if (written) order_.Wrote(written);
      break;
    case plat::ClipWrite::NoMemory:
      throw components::EOutOfMemory();
    case plat::ClipWrite::Failed:
      // The clipboard was emptied but not filled: that emptiness is nobody's copy.
      order_.Wrote(clipboard.Sequence());
      throw components::Exception("クリップボードに書き込めません");
    case plat::ClipWrite::CannotOpen:
    case plat::ClipWrite::ReaderBusy:
      break;  // nothing changed
  }
  return result;
}

bool TForm1::SwitchSlot() {
  const Slot to = Other(ActiveSlot());
  if (WriteSlot(*View(to)) != plat::ClipWrite::Ok) return false;
  // A refused tray icon must not leave the switch half done: the marker, the colours and the
  // clipboard still move to the new slot, and the error is shown after.
  components::TFirstError<components::EInvalidOperation> trayError;
  trayError.Try([&] { MoveTrayIndication(to); });
  Recolour(to);
  Edit1->SetText(MarkerOf(to));  // last: until now every reading names the old slot
  trayError.RaiseFirst();
  return true;
}

// One icon for the whole run, its picture changed (NIM_MODIFY): the shell keeps it where the
// user put it, with the user's setting for it, and no add takes the keyboard focus or docks a new
// window. The callbacks come with its one id, whichever slot is active.
void TForm1::MoveTrayIndication(Slot to) {
  try {
    TaskTray1->Icon()->Assign(to == Slot::A ? slotAPicture_ : *TaskTray2->Icon());
  } catch (const components::EInvalidOperation&) {
    // The shell refused the new picture and would go on showing the other slot's: the icon is
    // taken out and added anew with it (a shell that lost it takes it so). Refused too, it stays
    // out, the error is shown, and the next new taskbar adds it.
    TaskTray1->SetRegistered(false);
    TaskTray1->SetRegistered(true);
  }
}

void TForm1::Recolour(Slot active) {
  for (Slot s : {Slot::A, Slot::B}) {
    View(s)->SetColor(s == active ? components::clWindow : components::clSilver);
    View(s)->SetFontColor(s == active ? components::clBlack : components::clWhite);
  }
}

void TForm1::CaptureClipboard() {
  plat::ClipboardRead read;
  while (components::Clipboard().TakeRead(read)) {
    const std::optional<Slot> into = order_.ReadEnded(read.sequence, read.status);
    // Its text, into the slot that was active when its content came.
    if (into) View(*into)->SetText(std::move(read.text.ansi), std::move(read.text.unicode));
    // The content is dealt with: it is not read again, whatever the user does about the error.
    if (read.status == plat::ClipRead::NoMemory) throw components::EOutOfMemory();
  }
  Act();
}

void TForm1::Act() {
  components::TClipboard& clipboard = components::Clipboard();
  for (;;) {
    const std::uint32_t seq = clipboard.Sequence();
    switch (order_.Next(seq, ActiveSlot())) {
      case TSlotOrder::Step::Wait:
        return;
      case TSlotOrder::Step::Read:
        if (clipboard.StartRead(Handle())) order_.ReadStarted(seq, ActiveSlot());
        else order_.ReadRefused();
        return;
      case TSlotOrder::Step::Switch:
        try {
          if (!SwitchSlot()) {
            order_.WriteRefused();
            return;
          }
        } catch (...) {
          order_.SwitchDropped();
          throw;
        }
        break;
    }
  }
}

void TForm1::PollTick() {
  // A read whose notice was lost is taken here, so that reading never stops for good.
  CaptureClipboard();
  TSystemKeyboard keys;
  order_.Ticked(keys, plat::Current().TickCount(), ActiveSlot());
  ChordTimer->SetEnabled(order_.WatchingKeys());
  // What no notice told of (a system without them, or a clipboard that was held) is read here.
  Act();
}
