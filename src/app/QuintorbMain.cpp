/*
 * Starts the process. It registers the component classes that layouts may name and creates the
 * application object. A named mutex then lets only one instance through. That instance creates the
 * two forms and runs the message loop until it quits, and at the end the application object is
 * freed.
 */
#include "app/QuintorbMain.h"

#include <new>

#include "Unit1.h"
#include "Unit2.h"
#include "components/ExtCtrls.h"
#include "components/Forms.h"
#include "platform/platform.h"

namespace {

// A class a layout names but that is missing here makes CreateComponent throw EReadError while the
// form loads.
void RegisterComponentClasses() {
  using components::TComponent;
  components::RegisterClass("TMemo", [](TComponent* o) { return new components::TMemo(o); });
  components::RegisterClass("TEdit", [](TComponent* o) { return new components::TEdit(o); });
  components::RegisterClass("TButton", [](TComponent* o) { return new components::TButton(o); });
  components::RegisterClass("TBitBtn", [](TComponent* o) { return new components::TBitBtn(o); });
  components::RegisterClass("TLabel", [](TComponent* o) { return new components::TLabel(o); });
  components::RegisterClass("TTimer", [](TComponent* o) { return new components::TTimer(o); });
  components::RegisterClass("TTaskTray", [](TComponent* o) { return new TTaskTray(o); });
}

}  // namespace

int QuintorbMain() {
  plat::Platform& p = plat::Current();
  // The guard works by the name alone: the mutex is never owned or waited on.
  plat::MutexResult guard = p.CreateNamedMutex("Quintorb");
  std::uint32_t lastError = guard.lastError;
  if (!guard.handle) return -1;
  // The name exists already, so another instance holds it: this one leaves with -1 without making
  // a form.
  if (lastError == plat::kErrorAlreadyExists) return -1;
  try {
    components::Application->Initialize();
    // Form1 is created first, so it becomes the main form and gets its window at once.
    components::Application->CreateForm(Form1);
    components::Application->CreateForm(Form2);
    components::Application->Run();
    // Never owned, so the release is refused and the name stays claimed until the process ends.
    p.ReleaseNamedMutex(guard.handle);
  } catch (const components::Exception& e) {
    // An error in start-up or in the loop is shown in a box; the status stays 0.
    components::Application->ShowException(e);
  } catch (const std::bad_alloc& e) {
    components::Application->ShowException(e);
  }
  return 0;
}

int RunProcess() {
  RegisterComponentClasses();
  components::InitApplication();
  int status = QuintorbMain();
  // Runs even after QuintorbMain returned -1, so the application object is always freed.
  components::DoneApplication();
  return status;
}
