// The application object: the application window, the message loop, the default display of
// errors, the forms' creation and their end at process end, and the end of the user's session.
#include "components/Application.h"

#include "components/Clipbrd.h"
#include "components/Forms.h"
#include "platform/utf.h"

namespace components {

TApplication* Application = nullptr;

namespace {

void ShowEventError(const std::exception& e) {
  if (Application) Application->HandleException(e);
}

// Lower case of one code point, for the letters an executable name is likely to hold.
char32_t LowerLetter(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;                  // Latin-1
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;                 // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 32;                               // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 80;                               // Cyrillic Ѐ-Џ
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;                             // full-width
  return c;
}

// The form a control is on (itself for a form), or null.
TForm* FormOf(TWinControl* c) {
  while (c->Parent()) c = c->Parent();
  return dynamic_cast<TForm*>(c);
}

}  // namespace

TApplication::TApplication() : TComponent(nullptr) {
  plat::WindowSpec s;
  s.kind = plat::WindowKind::Application;
  s.className = "TApplication";
  s.caption = TitleFromExeName(plat::Current().ExecutablePath());
  plat::Size screen = plat::Current().ScreenSize();
  s.left = screen.width / 2;
  s.top = screen.height / 2;
  handle_ = plat::Current().CreateWindow(s, this);
  // The component layer reaches the application through these two, so that it need not know it.
  SetEventErrorHandler(ShowEventError);
  Clipboard().SetOwner(handle_);
}

TApplication::~TApplication() {
  SetEventErrorHandler(nullptr);
  Clipboard().SetOwner(0);
  DestroyComponents();
  if (!handle_) return;
  if (plat::Platform* p = plat::CurrentIfAny()) p->DestroyWindow(handle_);
}

void TApplication::Initialize() {
  if (!handle_) throw EOutOfResources(kCannotCreateWindow);
}

std::string TApplication::Title() const {
  // Without its window the error box still gets the title.
  if (!handle_) return TitleFromExeName(plat::Current().ExecutablePath());
  return plat::Current().GetTextUtf8(handle_);
}

std::string TApplication::TitleFromExeName(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  // Every letter after the first character in lower case; the first keeps its case.
  std::string out;
  for (std::size_t at = 0; at < name.size();) {
    const plat::utf::Decoded c = plat::utf::DecodeUtf8(name, at);
    plat::utf::AppendUtf8(out, at == 0 ? c.code : LowerLetter(c.code));
    at += c.length;
  }
  return out;
}

// Only the first form gets its window at once; the others get theirs when first shown. So no
// top-level window is made just after the main window's tray icon was added: under Wine, one
// made while the shell docks the icon can leave the icon blank and deaf to clicks
// (docs/wine-tray.md).
void TApplication::FormCreated(TForm* f) {
  if (mainForm_) return;
  f->HandleNeeded();
  mainForm_ = f;
}

void TApplication::Run() {
  exitProcRegistered_ = true;
  if (!mainForm_) return;
  if (ShowMainForm) mainForm_->Show();
  while (!terminated_) HandleMessage();
}

void TApplication::HandleMessage() {
  if (!ProcessMessage() && !terminated_) plat::Current().WaitMessage();
}

bool TApplication::ProcessMessage() {
  plat::Message m;
  if (!plat::Current().PeekMessage(m)) return false;
  if (m.kind == plat::Message::Kind::Quit) {
    terminated_ = true;
    return true;
  }
  if (m.kind == plat::Message::Kind::KeyDown) {
    if (TWinControl* c = FindControl(m.window)) {
      TForm* f = FormOf(c);
      try {
        if (f && f->DialogKey(m.key)) return true;
      } catch (const std::exception& e) {
        HandleException(e);
        return true;
      }
    }
  }
  plat::Current().DispatchMessage(m);
  return true;
}

void TApplication::ProcessMessages() {
  while (ProcessMessage()) {
  }
}

void TApplication::Terminate() { plat::Current().PostQuit(0); }

void TApplication::HandleException(const std::exception& e) {
  if (dynamic_cast<const EAbort*>(&e)) return;
  ShowException(e);
}

void TApplication::ShowException(const std::exception& e) {
  std::string message;
  if (auto* ex = dynamic_cast<const Exception*>(&e))
    message = ex->Message();
  else if (dynamic_cast<const std::bad_alloc*>(&e))
    message = EOutOfMemory().Message();
  else
    message = e.what();
  // The full stop is appended always.
  plat::Current().MessageBox(handle_, message + ".", Title(), plat::BoxIcon::Stop);
}

void TApplication::RunExitProcedures() {
  if (!exitProcRegistered_) return;
  exitProcRegistered_ = false;
  for (TComponent* c : Components())
    if (auto* f = dynamic_cast<TForm*>(c)) f->Hide();
  mainForm_ = nullptr;
  DestroyComponents();
}

std::intptr_t TApplication::HandleEvent(const plat::Event& e) {
  try {
    switch (e.kind) {
      case plat::EventKind::Close:
        // A close request to the application window closes the main form.
        if (mainForm_) mainForm_->Close();
        return 0;
      case plat::EventKind::QueryEndSession:
        return 1;
      case plat::EventKind::DpiChanged:
      case plat::EventKind::DisplayChanged:
        // The application window sits on the primary monitor, with the taskbar: its scale
        // changed, so did the tray's. (Hidden as it is, it hears of every change of the display,
        // not only of its own monitor's scale.)
        for (TComponent* form : Components())
          for (TComponent* c : form->Components()) c->DisplayScaleChanged();
        return 0;
      case plat::EventKind::EndSession:
        if (e.wParam) {
          RunExitProcedures();
          plat::Current().ExitProcess(0);
        }
        return 0;
      default:
        return 0;
    }
  } catch (const std::exception& ex) {
    HandleException(ex);
    return 0;
  }
}

void InitApplication() { Application = new TApplication(); }

void DoneApplication() {
  if (!Application) return;
  Application->RunExitProcedures();
  delete Application;
  Application = nullptr;
}

}  // namespace components
