// The program's process-wide state, all of it in one place: what a process starts with, and the
// one reset that gives every piece of it back (tests run many processes in one).
#pragma once

#include <string>
#include <utility>
#include <vector>

class TForm1;
class TForm2;
class TTaskTray;
class TNotifyWindow;

// The main window and the exit dialog, each set by the application's form creation as soon as
// the form is allocated, and null again if its construction fails.
extern TForm1* Form1;
extern TForm2* Form2;

// Ticks since the watched switch chord was first seen or last flipped by being held; 0 while no
// chord is held. Only the chord touches it.
extern int SwitchCooldown;

// The tray icons' id registry: one entry per live tray icon, the decimal text of its id and the
// icon, in the order the icons were made.
using TrayIdEntry = std::pair<std::string, TTaskTray*>;
extern std::vector<TrayIdEntry> TrayIdList;
// The window every tray icon names to the shell for its callbacks: made by the first icon that
// registers, owned by that icon's owner, null again once it is destroyed.
extern TNotifyWindow* SharedNotifyWindow;
// A tray callback is being dispatched; callbacks that come meanwhile are dropped.
extern bool DispatchBusy;

// Ends the application object of the component layer (its forms and their windows go, as at
// process end) and gives everything above its start value, as if a new process began.
void ResetProcessState();
