// Finding the program's windows through the driver: the top-level window of a class, a wait for
// one to reach a state, TForm1's controls told apart, and the wait until the program has
// started. Each fails the running test, saying what there was, when it finds nothing.
#pragma once

#include <string>

#include "driver_records.h"
#include "environment.h"

namespace e2e {

// TForm1's controls as the driver reports them (hwnd, text, sx/sy on the screen, ...), told
// apart by their place in the layout: Memo1 shows slot A above Memo2, which shows slot B, at any
// display scale; the hidden EDIT is the marker whose text names the active slot; the 0x0
// TNotifyWindow receives the tray icons' callbacks.
struct MainWindow {
  Record form, memo1, memo2, marker, button, notify;
  std::string error;  // what was missing, when something was
};
MainWindow ReadMainWindow();

// The single top-level window of a class (and title, if given); fails the test otherwise.
Record FindOne(const std::string& cls, const std::string& title = "");
// Waits for a top-level window of the class to reach a state (visible, hidden, exists, gone).
bool WaitWindow(const std::string& cls, const std::string& state, Ms timeout = Scaled(20s));
// Waits until the program has finished starting: its main window and controls exist and its
// message loop runs.
void WaitForStarted();

}  // namespace e2e
