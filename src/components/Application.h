// The application object: the application window and the title, the forms' creation (the
// first one is the main form), the run loop, the default display of errors, the end of the
// process and of the user's session.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "components/Classes.h"
#include "platform/platform.h"

namespace components {

class TForm;

class TApplication : public TComponent, public plat::WindowSink {
 public:
  TApplication();
  ~TApplication() override;

  plat::Handle Handle() const { return handle_; }
  // Formed once from the executable's name; read back from the application window.
  std::string Title() const;
  static std::string TitleFromExeName(const std::string& path);

  TForm* MainForm() const { return mainForm_; }
  bool ShowMainForm = true;
  bool Terminated() const { return terminated_; }

  // Raises the failure of the application window's creation, where the entry can show it (the
  // window is made before the entry runs).
  void Initialize();
  // Allocates the form, sets `ref`, constructs it; on failure `ref` is null again and the
  // exception goes on. The first form created becomes the main form and gets its window at
  // once; a later form gets its window when it is first shown.
  template <class T>
  void CreateForm(T*& ref) {
    void* mem = ::operator new(sizeof(T));
    ref = static_cast<T*>(mem);
    try {
      new (mem) T(this);
    } catch (...) {
      ref = nullptr;
      ::operator delete(mem);
      throw;
    }
    try {
      FormCreated(ref);
    } catch (...) {
      // The window is part of the form: without it the form was not created either.
      T* form = ref;
      ref = nullptr;
      delete form;
      throw;
    }
  }

  void Run();
  void Terminate();
  void ProcessMessages();
  void HandleMessage();

  void HandleException(const std::exception& e);
  void ShowException(const std::exception& e);

  // Process end: hides the application's windows and destroys its forms, the newest first.
  // Runs once, and only if Run registered it.
  void RunExitProcedures();

  std::intptr_t HandleEvent(const plat::Event& e) override;

 private:
  bool ProcessMessage();
  void FormCreated(TForm* f);

  plat::Handle handle_ = 0;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool exitProcRegistered_ = false;
};

// The application object, created by InitApplication at process start.
extern TApplication* Application;
void InitApplication();
// Runs the exit procedures and frees the application object.
void DoneApplication();

}  // namespace components
