// Host-side helpers for the end-to-end tests: the real Quintorb.exe runs under Wine in an X
// display that scripts/test.sh prepares; the tests drive it from outside, through the Win32
// test driver (qdriver.exe, also under Wine), xclip and ImageMagick.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/records.h"

namespace e2e {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// A deadline stretched by E2E_TIME_SCALE (a number, default 1), for slow machines such as an
// emulated 32-bit Wine.
Ms Scaled(Ms base);

// How long a change of the program's slots may take to show when the text comes from X. The
// program reads the clipboard within a tick, but Wine fetches an X application's text only when
// it is read, inside the program's GetClipboardData, and waits for the answer by polling 500
// times with a 1 ms sleep: about 2 s when the owner never answers on a quiet machine, several
// times that on a loaded one, with the program held in that call all the while.
inline Ms SlotDeadline() { return Scaled(15s); }

// --- processes -------------------------------------------------------------------------------

struct CommandResult {
  int exitCode = -1;      // 0..255 when it exited by itself, -1 otherwise
  int signal = 0;         // the signal that ended it, 0 if none
  bool timedOut = false;  // killed because the deadline passed
  std::string out;        // stdout (only when captured)
  std::string err;        // stderr (only when captured)
};

// A child process running in the background. Destroying a Process that still runs kills it.
class Process {
 public:
  Process() = default;
  // argv[0] is looked up in PATH. With `capture`, stdout and stderr are kept, else discarded.
  // `input`, if given, is written to its stdin, which is then closed.
  static Process Start(const std::vector<std::string>& argv, bool capture,
                       const std::optional<std::string>& input = std::nullopt);
  Process(Process&& o) noexcept;
  Process& operator=(Process&& o) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  pid_t pid() const { return pid_; }
  bool Running();
  // Output captured so far (reads what is available without waiting).
  const std::string& Output();
  // Waits for the end, killing it with SIGKILL at the deadline.
  CommandResult Finish(Ms timeout);
  // SIGKILL, then reaps it.
  void Kill();

 private:
  void Drain(int timeoutMs);
  void Reap(int status);
  void CloseFds();

  pid_t pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  bool exited_ = false;
  CommandResult result_;
};

// Runs a command to its end (or the deadline) and returns what it did.
CommandResult RunCommand(const std::vector<std::string>& argv, Ms timeout = 20s,
                  const std::optional<std::string>& input = std::nullopt);

// Polls `pred` every `interval` until it holds or the deadline passes; returns its last value.
bool WaitFor(const std::function<bool()>& pred, Ms deadline, Ms interval = 25ms);

// --- the test driver -------------------------------------------------------------------------

// One line of driver output: "key=value key=value ...". A `title` or `text` field runs to the
// end of the line (it may contain spaces); a word without '=' becomes a key with an empty value.
using Record = std::map<std::string, std::string>;
std::vector<Record> ParseRecords(const std::string& out);

struct DriverResult {
  int exitCode = -1;
  bool timedOut = false;
  std::string out, err;
  std::vector<Record> records;
  bool ok() const { return exitCode == 0; }
  // Value of `key` in the first record that has it, or "" when none has.
  std::string Get(const std::string& key) const;
  // Everything, for failure messages.
  std::string Describe() const;
};

// `wine qdriver.exe args...`
DriverResult Driver(const std::vector<std::string>& args, Ms timeout = Scaled(60s));
// The same, left running in the background with its output captured.
Process StartDriver(const std::vector<std::string>& args);

// Window class names compare without regard to case, as Windows compares them: the system's
// control classes report themselves as "Edit", "Button", "Static".
bool SameClass(const std::string& a, const std::string& b);

// Numbers as the driver prints them ("0x1A2B" or decimal).
long long Number(const std::string& s);

// --- the X side ------------------------------------------------------------------------------

// Makes `text` (UTF-8) the X clipboard, served by an xclip process that lives until
// KillXclips(); returns once the X side reads it back.
bool XclipSet(const std::string& text);
// The X clipboard as UTF-8 text, or nothing when no one offers text.
std::optional<std::string> XclipGet();
void KillXclips();

// An X window on the screen, in root coordinates.
struct XWindow {
  std::string id;
  int x = 0, y = 0, width = 0, height = 0;
};
inline int CentreX(const XWindow& w) { return w.x + w.width / 2; }
inline int CentreY(const XWindow& w) { return w.y + w.height / 2; }
// The icons docked in trayer's panel (Wine's explorer.exe embeds one X window per icon),
// left to right.
std::vector<XWindow> TrayIcons();
// A real click (pointer moved there first) with X button 1 (left) or 3 (right).
bool ClickAt(int x, int y, int button);

// Saves the whole screen as <artifacts>/<name>.png; returns the path, or "" on failure.
std::string Screenshot(const std::string& name);

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb kBlue{0, 0, 255};      // the tray icon's digit 1: slot A
inline constexpr Rgb kMagenta{255, 0, 255};  // the tray icon's digit 2: slot B
// The pixels of an area of a PNG file, row by row, or nothing when it cannot be read. With
// `cropTo`, the area is saved there too (a PNG), to be looked at when a test fails.
std::vector<Rgb> ReadPixels(const std::string& png, const XWindow& area,
                            const std::string& cropTo = "");

// Bytes as lower-case hex, as the driver takes and prints clipboard contents.
using records::Hex;

// Text with each line break made CR LF, as Windows keeps text in controls and files.
std::string WithCrLf(const std::string& text);

// --- where things are ------------------------------------------------------------------------

// The environment variable's value, or `fallback` when it is unset or empty.
std::string EnvOr(const char* name, const std::string& fallback);
// The Wine that runs the programs: $WINE (scripts/e2e-env.sh chooses it), else `wine`.
std::string Wine();

// A Windows program the tests use: where it is, or why it cannot be used (what is missing and
// the command that makes it).
struct Program {
  std::string path;
  std::string missing;  // "" when the file is there
};
// The program a Windows build names `name` in its programs.txt (the top-level CMakeLists.txt
// writes it); `buildVariable` is the host build's cache variable that names that build.
Program BuiltProgram(const std::string& name, const std::string& buildDir,
                     const char* buildVariable);
// The Quintorb.exe and qdriver.exe the tests run: the file QUINTORB_EXE or QDRIVER_EXE names,
// to run the tests against a given one; else the one of the Windows build the host build was
// configured with (QUINTORB_WINDOWS_BUILD).
Program Quintorb();
Program Qdriver();
std::string QuintorbExe();  // Quintorb().path
std::string QdriverExe();   // Qdriver().path
std::string ArtifactDir();

// What a test that runs programs under Wine lacks, each piece with what provides it: the
// environment variables scripts/e2e-env.sh sets (DISPLAY: an X display with a system tray;
// WINEPREFIX: a Wine prefix) and the programs. "" when nothing is missing.
std::string Missing(const std::vector<std::string>& variables,
                    const std::vector<Program>& programs);

// The name of the program's single-instance mutex.
inline constexpr const char* kMutexName = "Quintorb";

// --- the program's main window ---------------------------------------------------------------

// TForm1's controls as the driver reports them (hwnd, text, sx/sy on the screen, ...), told
// apart by their place in the layout: Memo1 shows slot A at 0,0, Memo2 slot B at 0,25; the
// hidden EDIT is the marker whose text names the active slot; the 0x0 TNotifyWindow receives
// the tray icons' callbacks.
struct MainWindow {
  Record form, memo1, memo2, marker, button, notify;
  std::string error;  // what was missing, when something was
};
MainWindow ReadMainWindow();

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
  // `wine qdriver.exe run Quintorb.exe <timeout>` in the background, killed with the test.
  Process& StartQuintorbThroughDriver(Ms timeout = Scaled(120s));
  // Waits until the program has finished starting: its main window and controls exist and its
  // message loop runs.
  void WaitForStarted();
  // The single top-level window of a class (and title, if given); fails the test otherwise.
  Record FindOne(const std::string& cls, const std::string& title = "");
  // Waits for a top-level window of the class to reach a state (visible, hidden, exists, gone).
  bool WaitWindow(const std::string& cls, const std::string& state, Ms timeout = Scaled(20s));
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
