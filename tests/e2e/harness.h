// The end-to-end tests' one header: the real Quintorb.exe runs under Wine in an X display that
// scripts/test.sh prepares; the tests drive it from outside, through the Win32 test driver
// (qdriver.exe, also under Wine), xclip and ImageMagick. This holds the fixture and brings in
// the harness's parts:
//   process.h         child processes: start, wait with a deadline, kill
//   environment.h     settings, the programs under test, what a test lacks
//   driver_records.h  running qdriver.exe and reading its records
//   x_tools.h         the X clipboard, trayer's icons, clicks, screenshots and pixels
//   window_lookup.h   the program's windows found through the driver
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver_records.h"
#include "environment.h"
#include "process.h"
#include "window_lookup.h"
#include "x_tools.h"

namespace e2e {

// How long a change of the program's slots may take to show when the text comes from X. The
// program reads the clipboard within a tick, but Wine fetches an X application's text only when
// it is read, inside the program's GetClipboardData, and waits for the answer by polling 500
// times with a 1 ms sleep: about 2 s when the owner never answers on a quiet machine, several
// times that on a loaded one, with the program held in that call all the while.
inline Ms SlotDeadline() { return Scaled(15s); }

// The name of the program's single-instance mutex.
inline constexpr const char* kMutexName = "Quintorb";

// --- the fixture -----------------------------------------------------------------------------

// Fails without the environment or the programs, saying what is missing; after each test kills
// the Quintorb processes it started (only those: the wineserver is shared) and waits until a new
// copy could start again, with the tray empty.
class QuintorbTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // `wine Quintorb.exe` in the background; the PID is the Windows process's own.
  Process& StartQuintorb();
  // The end-to-end tests' build of the program, with the reader's faults `switches` on (as
  // QUINTORB_TEST_SWITCHES takes them); fails the test when that build is missing.
  Process& StartQuintorbWithSwitches(const std::string& switches);
  // `wine qdriver.exe run Quintorb.exe <timeout>` in the background, killed with the test.
  Process& StartQuintorbThroughDriver(Ms timeout = Scaled(120s));
  // The shell's tray callback (message 1126) for icon `id`, sent to the program's notification
  // window once for each mouse message in turn, as the shell passes them in lParam. Sent, not
  // posted: when the driver returns, the program has handled it. False, with the test failed,
  // when one could not be sent.
  bool SendTrayCallbacks(int id, const std::vector<int>& mouse);
  // A real right click on the docked icon, then waits until TForm1 shows; fails the test when
  // it does not.
  bool RightClickIconUntilMainWindowShows(XWindow icon);
  // A real left double click on a docked icon, made so that the program sees it whatever the
  // machine's load. The program handles the first press by bringing its main window to the
  // front and then processing what waits for it, and its tray icons drop a callback that comes
  // in meanwhile: the double click of two clicks 80 ms apart is lost whenever that press takes
  // longer. So the second click comes once the press has been handled (the main window is in
  // front and the program has answered a message); the prefix's double-click time (see
  // scripts/e2e-env.sh) keeps the two clicks one double click however long that takes.
  bool DoubleClickIcon(XWindow icon);
  // A bare Ctrl+Shift (SendInput, system-wide), held kChordHold as a person holds it and let
  // go, then waits until the marker control reads `slot` ("A" or "B"): the chord flips at its
  // release. The driver's answer tells when (pressed_at, released_at, seen_at: the GetTickCount
  // clock every Wine process shares). Keys stay up a while between two chords, or the program,
  // sampling every 100 ms, might not see them go up.
  DriverResult ChordUntil(const std::string& markerHwnd, const std::string& slot);
  static constexpr Ms kChordHold = 200ms;
  // The same for the running program's marker; fails the test when no switch to `slot` came.
  bool SwitchWithChord(const std::string& slot);
  // Waits until the views show these texts (as shown: CR LF line breaks) and the marker names
  // `active` ("A" or "B"); fails the test otherwise, saying what there was.
  bool WaitSlots(const std::string& a, const std::string& b, const std::string& active);
  // Waits for the docked tray icons (trayer) to be `count`, each of them painted; fails the
  // test when one stays blank. (The tray host's fixed width keeps Wine from leaving a freshly
  // docked icon blank: docs/wine-tray.md.)
  std::vector<XWindow> WaitTrayIcons(size_t count, Ms timeout = Scaled(10s));
  // Waits until one icon is docked and a screenshot of it has pixels of `want` and none of
  // `unwanted`; keeps the last screenshot and the crop of the icon as <name>.png and
  // <name>-icon.png.
  void ExpectIconColour(const std::string& name, const Rgb& want, const Rgb& unwanted);

  std::vector<Process> started_;
  std::chrono::steady_clock::time_point keysUp_{};
  bool ready_ = false;  // the environment and the programs were there
};

}  // namespace e2e
