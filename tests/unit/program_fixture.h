// Runs the whole program as one process on the headless platform.
//
// The run loop calls WaitMessage whenever the queue is empty; that is where a test's steps run,
// in order: a step that leaves messages in the queue lets the loop handle them before the next
// step runs. After the last step the fixture closes the main window, so every run ends.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ProcessState.h"
#include "Unit1.h"
#include "Unit2.h"
#include "app/QuintorbMain.h"
#include "platform/headless/headless.h"
#include "resources/Resources.h"

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetCurrent(&hl);
    ResetProcessState();
  }
  void TearDown() override {
    ResetProcessState();
    plat::SetCurrent(nullptr);
  }

  // Runs a process with the given steps; returns its exit status (or the status it exited with
  // through ExitProcess).
  int Run(std::deque<std::function<void()>> steps = {}) {
    waits = 0;
    hl.windows.onWait = [this, steps]() mutable {
      ++waits;
      while (!steps.empty() && hl.windows.QueueLength() == 0) {
        auto step = std::move(steps.front());
        steps.pop_front();
        step();
      }
      if (hl.windows.QueueLength() > 0) return;
      if (components::Application->Terminated()) {
        // A step ran the messages itself and took the quit request: wake the loop so it ends.
        hl.PostUserMessage(components::Application->Handle(), 0x7FFF, 0, 0);
        return;
      }
      if (!closing && Form1) {
        closing = true;
        hl.windows.Post(Form1->Handle(), {plat::EventKind::Close});
      }
    };
    closing = false;
    try {
      return RunProcess();
    } catch (const plat::ProcessExit& e) {
      ResetProcessState();
      return e.status;
    }
  }

  // Handle of the first window of a class (alive or not), 0 if none.
  plat::Handle WindowOfClass(const std::string& cls) const {
    for (plat::Handle h : hl.windows.All())
      if (hl.windows.Get(h).spec.className == cls) return h;
    return 0;
  }

  // Every window that is alive and top-level (forms, the application window, utility windows),
  // in creation order.
  std::vector<plat::Handle> TopLevelWindows() const {
    std::vector<plat::Handle> out;
    for (plat::Handle h : hl.windows.All()) {
      const plat::WindowState& w = hl.windows.Get(h);
      if (w.alive && (w.spec.kind == plat::WindowKind::Form ||
                      w.spec.kind == plat::WindowKind::Application ||
                      w.spec.kind == plat::WindowKind::Utility))
        out.push_back(h);
    }
    return out;
  }
  bool AnyVisibleTopLevel() const {
    for (plat::Handle h : TopLevelWindows())
      if (hl.windows.Get(h).visible) return true;
    return false;
  }

  // The slot whose picture the notification area shows: its one icon, with the picture of slot A
  // (TrayIcon1.ico) or of slot B (TrayIcon2.ico); nullopt when it shows no icon or another one.
  std::optional<Slot> TraySlot() const {
    if (hl.tray.Icons().size() != 1) return std::nullopt;
    const std::string& picture = hl.icons.Image(hl.tray.Icons()[0].icon);
    if (picture == res::Find("TrayIcon1.ico")) return Slot::A;
    if (picture == res::Find("TrayIcon2.ico")) return Slot::B;
    return std::nullopt;
  }

  // Runs the ticks and messages that `ms` of virtual time bring.
  void Pass(std::uint64_t ms) {
    hl.clock.Advance(ms);
    components::Application->ProcessMessages();
  }

  plat::HeadlessPlatform hl;
  int waits = 0;
  bool closing = false;
};
