#include "Unit1.h"

#include "Unit2.h"
#include "platform/platform.h"
#include "vcl/Clipbrd.h"

TForm1::TForm1(vcl::TComponent* owner) : vcl::TForm(owner) {
  Field("Memo2", Memo2);
  Field("Timer1", Timer1);
  Field("Memo1", Memo1);
  Field("Edit1", Edit1);
  Field("TaskTray1", TaskTray1);
  Field("TaskTray2", TaskTray2);
  Field("Button1", Button1);
  // Made before the layout, whose tray icon is added while it loads: the timer's window is a
  // top-level one, and under Wine one made just after an add can leave the icon blank and deaf
  // to clicks (docs/wine-tray.md).
  ChordTimer = new vcl::TTimer(this);
  ChordTimer->SetEnabled(false);
  ChordTimer->SetInterval(TSwitchChord::kSampleMs);
  ChordTimer->SetOnTimer([this](vcl::TComponent* s) { ChordTimerTimer(s); });
  InitFromLayout("Unit1.dfm");
}

std::any TForm1::MethodAddress(const std::string& name) {
  using Handler = void (TForm1::*)(vcl::TComponent*);
  static const std::pair<const char*, Handler> kMethods[] = {
      {"Timer1Timer", &TForm1::Timer1Timer}, {"FormCreate", &TForm1::FormCreate},
      {"Button1Click", &TForm1::Button1Click}, {"Memo1Click", &TForm1::Memo1Click},
      {"Memo2Click", &TForm1::Memo2Click}};
  // Each handler is captured by copy (m = e.second): a structured binding cannot be captured by
  // every compiler the project builds with.
  for (const auto& e : kMethods)
    if (name == e.first)
      return vcl::TNotifyEvent([this, m = e.second](vcl::TComponent* s) { (this->*m)(s); });
  using DblClick = void (TForm1::*)(vcl::TComponent*, TMouseButton);
  static const std::pair<const char*, DblClick> kDblClicks[] = {
      {"TaskTray1DblClick", &TForm1::TaskTray1DblClick},
      {"TaskTray2DblClick", &TForm1::TaskTray2DblClick}};
  for (const auto& e : kDblClicks)
    if (name == e.first)
      return TButtonDblClick(
          [this, m = e.second](vcl::TComponent* s, TMouseButton b) { (this->*m)(s, b); });
  using MouseDown = void (TForm1::*)(vcl::TComponent*, TMouseButton, TShiftState, int, int);
  static const std::pair<const char*, MouseDown> kMouseDowns[] = {
      {"TaskTray1MouseDown", &TForm1::TaskTray1MouseDown},
      {"TaskTray2MouseDown", &TForm1::TaskTray2MouseDown}};
  for (const auto& e : kMouseDowns)
    if (name == e.first)
      return TMouseEvent([this, m = e.second](vcl::TComponent* s, TMouseButton b, TShiftState sh,
                                              int x, int y) { (this->*m)(s, b, sh, x, y); });
  return {};
}

std::intptr_t TForm1::WndProc(const plat::Event& e) {
  if (e.kind == plat::EventKind::ClipboardRead) {
    CaptureClipboard();
    return 0;
  }
  // The shell's notification area was made anew and has forgotten our icon: without it the
  // user could not reach the program at all.
  if (e.kind == plat::EventKind::TaskbarCreated) {
    TTaskTray::AddAllAgain();
    return 0;
  }
  return vcl::TForm::WndProc(e);
}

void TForm1::TaskTray1DblClick(vcl::TComponent*, TMouseButton) { Form2->Show(); }

void TForm1::TaskTray2DblClick(vcl::TComponent*, TMouseButton) { Form2->Show(); }

void TForm1::TaskTray1MouseDown(vcl::TComponent*, TMouseButton Button, TShiftState, int, int) {
  if (Button == mbRight) Form1->Show();
}

void TForm1::TaskTray2MouseDown(vcl::TComponent*, TMouseButton Button, TShiftState, int, int) {
  if (Button == mbRight) Form1->Show();
}

void TForm1::FormCreate(vcl::TComponent*) {
  // Start with nothing visible: no main window at the start of the run, no taskbar button.
  vcl::Application->ShowMainForm = false;
  plat::Current().SetVisible(vcl::Application->Handle(), false);
}

void TForm1::Button1Click(vcl::TComponent*) { Hide(); }

void TForm1::Timer1Timer(vcl::TComponent*) { PollTick(); }

void TForm1::ChordTimerTimer(vcl::TComponent*) {
  const bool flip = chord_.Sample(plat::Current());
  ChordTimer->SetEnabled(chord_.Watching());
  if (flip) RequestFlip();
  FlipIfPending();
}

bool TForm1::FlipIfPending() {
  if (!flipPending_) return false;
  flipPending_ = false;
  if (SwitchSlot()) return true;
  flipPending_ = true;
  return false;
}

void TForm1::Memo1Click(vcl::TComponent*) {
  if (!Marks(Slot::A)) SwitchSlot();
}

void TForm1::Memo2Click(vcl::TComponent*) {
  if (!Marks(Slot::B)) SwitchSlot();
}

bool TForm1::Marks(Slot s) const { return Edit1->Text() == MarkerOf(s); }

plat::ClipWrite TForm1::WriteSlot(const vcl::TMemo& view) {
  vcl::TClipboard& clipboard = vcl::Clipboard();
  std::uint32_t written = 0;
  const plat::ClipWrite result = clipboard.SetText(view.Text(), view.Unicode(), written);
  switch (result) {
    case plat::ClipWrite::Ok:
      writeAfterReader_.reset();
      // Our own write: no tick needs to read it back to know it equals the slot.
      if (written) sync_.Done(written);
      break;
    case plat::ClipWrite::NoMemory:
      throw vcl::EOutOfMemory();
    case plat::ClipWrite::Failed:
      // The clipboard was emptied but not filled. Keep the poll from taking that emptiness for
      // a copy and wiping the active slot.
      sync_.Done(clipboard.Sequence());
      throw vcl::Exception("クリップボードに書き込めません");
    case plat::ClipWrite::CannotOpen:
    case plat::ClipWrite::ReaderBusy:
      break;  // nothing changed
  }
  return result;
}

bool TForm1::SwitchSlot() {
  const Slot to = Other(ActiveSlot());
  switch (WriteSlot(*View(to))) {
    case plat::ClipWrite::CannotOpen:
      return false;
    case plat::ClipWrite::ReaderBusy:
      // The reader copies a content out for a moment: the switch must not wait for it.
      if (!writeAfterReader_) writeAfterReader_ = vcl::Clipboard().Sequence();
      break;
    default:
      break;
  }
  // A refused tray add must not leave the switch half done: the marker, the colours and the
  // clipboard still move to the new slot, and the error is shown after.
  vcl::TFirstError<vcl::EInvalidOperation> trayError;
  trayError.Try([&] { MoveTrayIndication(to); });
  Recolour(to);
  Edit1->SetText(MarkerOf(to));  // last: until now every reading names the old slot
  trayError.RaiseFirst();
  return true;
}

void TForm1::MoveTrayIndication(Slot to) {
  vcl::TFirstError<vcl::EInvalidOperation> error;
  error.Try([&] { TaskTray1->SetRegistered(to == Slot::A); });
  error.Try([&] { TaskTray2->SetRegistered(to == Slot::B); });
  error.RaiseFirst();
}

void TForm1::Recolour(Slot active) {
  for (Slot s : {Slot::A, Slot::B}) {
    View(s)->SetColor(s == active ? vcl::clWindow : vcl::clSilver);
    View(s)->SetFontColor(s == active ? vcl::clBlack : vcl::clWhite);
  }
}

void TForm1::WriteAfterReader() {
  if (!writeAfterReader_) return;
  if (vcl::Clipboard().Sequence() != *writeAfterReader_) {
    writeAfterReader_.reset();
    return;
  }
  try {
    WriteSlot(*View(ActiveSlot()));  // held still: again at the next tick, or when the reader lets go
  } catch (...) {
    writeAfterReader_.reset();  // shown once, not at every tick
    throw;
  }
}

void TForm1::CaptureClipboard() {
  plat::ClipboardRead read;
  while (vcl::Clipboard().TakeRead(read)) Capture(read);
  WriteAfterReader();
}

void TForm1::Capture(plat::ClipboardRead& read) {
  switch (read.status) {
    case plat::ClipRead::OwnerAnswered:
      sync_.Retry(read.sequence);
      return;
    case plat::ClipRead::CannotOpen:
      sync_.EndRead();  // held for a moment: the next tick tries again
      return;
    default:
      break;
  }
  const std::optional<TClipboardSync::Read> seen = sync_.EndRead();
  // The clipboard changed between the tick's look and the read: that newer content is read anew,
  // for the slot active then.
  if (!seen || seen->seq != read.sequence) return;
  sync_.Done(read.sequence);
  switch (read.status) {
    case plat::ClipRead::Ok:
      // Into the slot that was active when the tick saw the content, also if a switch came since.
      seen->view->SetText(std::move(read.text.ansi), std::move(read.text.unicode));
      return;
    case plat::ClipRead::NoMemory:
      throw vcl::EOutOfMemory();
    default:
      // No text (a cleared clipboard, a picture, files), a secret, a text its owner does not
      // deliver, an owner that hangs: not a copy, and not read again until the clipboard changes.
      return;
  }
}

void TForm1::PollTick() {
  plat::Platform& p = plat::Current();
  vcl::TClipboard& clipboard = vcl::Clipboard();

  // The content the tick sees, and the slot active when it sees it.
  vcl::TMemo* startView = View(ActiveSlot());
  const std::uint32_t seq = clipboard.Sequence();

  // The switch chord: a flip it asks for, or one the clipboard held back until now.
  if (chord_.Tick(p)) RequestFlip();
  ChordTimer->SetEnabled(chord_.Watching());
  const bool switched = FlipIfPending();
  // Both keys are asked once more at the end of every tick, so that the "went down since the
  // last query" report the next tick sees covers only one tick: a press made and let go long
  // ago does not count as a tap of the chord.
  p.GetAsyncKeyState(plat::kVkControl);
  p.GetAsyncKeyState(plat::kVkShift);

  WriteAfterReader();
  // A switch in this tick has replaced the content seen (which no tick had taken yet), or waits
  // to replace it.
  if (switched || writeAfterReader_) return;
  if (sync_.NeedsRead(seq) && clipboard.StartRead(Handle())) sync_.Reading(seq, *startView);
}
