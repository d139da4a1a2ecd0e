#include "harness.h"

#include <algorithm>

namespace e2e {

void QuintorbTest::SetUp() {
  const std::string missing = Missing({"DISPLAY", "WINEPREFIX"}, {Quintorb(), Qdriver()});
  ready_ = missing.empty();
  if (!ready_) FAIL() << missing;
}

void QuintorbTest::TearDown() {
  KillXclips();
  if (!ready_) return;
  for (auto& p : started_) p.Kill();
  started_.clear();
  // Other processes of the prefix (wineserver, explorer) are shared; only our own were killed.
  // The next test may start once the old copy's windows are gone and its single-instance
  // mutex is free, that is, once a new copy would start rather than end at once.
  for (const char* cls : {"TForm1", "TApplication"}) {
    DriverResult gone = Driver({"wait", cls, "gone", std::to_string(Scaled(20s).count())});
    EXPECT_TRUE(gone.ok()) << "a " << cls << " window outlived the test\n" << gone.Describe();
  }
  DriverResult free = Driver({"mutex", kMutexName, "gone", std::to_string(Scaled(20s).count())});
  EXPECT_TRUE(free.ok()) << "the mutex " << kMutexName << " outlived the test\n"
                         << free.Describe();
  // A killed copy's tray icon leaves about a second after it, but stays docked for as long as
  // a new copy runs if one starts before that (Wine's explorer): the next test would find two.
  std::vector<XWindow> icons;
  EXPECT_TRUE(WaitFor([&] { return (icons = TrayIcons()).empty(); }, Scaled(20s)))
      << icons.size() << " tray icon(s) outlived the test";
}

Process& QuintorbTest::StartQuintorb() {
  started_.push_back(Process::Start({Wine(), QuintorbExe()}, false));
  return started_.back();
}

Process& QuintorbTest::StartQuintorbWithSwitches(const std::string& switches) {
  const Program program = QuintorbSwitches();
  EXPECT_TRUE(program.missing.empty()) << program.missing;
  // Wine hands the environment on to the Windows process; env execs it, so the PID stays its.
  started_.push_back(Process::Start(
      {"env", "QUINTORB_TEST_SWITCHES=" + switches, Wine(), program.path}, false));
  return started_.back();
}

Process& QuintorbTest::StartQuintorbThroughDriver(Ms timeout) {
  started_.push_back(StartDriver({"run", QuintorbExe(), std::to_string(timeout.count())}));
  return started_.back();
}

bool QuintorbTest::SwitchWithChord(const std::string& slot) {
  MainWindow m = ReadMainWindow();
  if (!m.error.empty()) {
    ADD_FAILURE() << m.error;
    return false;
  }
  if (m.marker["text"] == slot) {
    ADD_FAILURE() << slot << " is the active slot already: a chord would show nothing";
    return false;
  }
  DriverResult r = ChordUntil(m.marker["hwnd"], slot);
  if (!r.ok()) ADD_FAILURE() << "Ctrl+Shift did not make " << slot << " the active slot\n"
                             << r.Describe();
  return r.ok();
}

bool QuintorbTest::WaitSlots(const std::string& a, const std::string& b,
                             const std::string& active) {
  MainWindow m;
  bool ok = WaitFor(
      [&] {
        m = ReadMainWindow();
        // A view shows its text (read back through WM_GETTEXT) with CR LF line breaks.
        return m.error.empty() && m.memo1["text"] == WithCrLf(a) &&
               m.memo2["text"] == WithCrLf(b) && m.marker["text"] == active;
      },
      SlotDeadline(), 50ms);
  if (!ok) {
    DriverResult wine = Driver({"clip-get-hex"});
    ADD_FAILURE() << "want A='" << a << "' B='" << b << "' active " << active << "\nhave A='"
                  << m.memo1["text"] << "' B='" << m.memo2["text"] << "' active "
                  << m.marker["text"] << "\nWine's clipboard: "
                  << (wine.ok() ? wine.Get("hex") : wine.Describe())
                  << "\nX's clipboard: " << XclipGet().value_or("(no text)") << "\n" << m.error;
  }
  return ok;
}

DriverResult QuintorbTest::ChordUntil(const std::string& markerHwnd, const std::string& slot) {
  // Keys up at least 250 ms before they go down again: the program samples them every 100 ms,
  // and a release it never saw would leave the next press unseen too.
  WaitFor([&] { return std::chrono::steady_clock::now() - keysUp_ >= 250ms; }, 1s, 10ms);
  DriverResult r = Driver({"press-keys", markerHwnd, Hex(slot), std::to_string(kChordHold.count()),
                           std::to_string(SlotDeadline().count()), "ctrl", "shift"});
  keysUp_ = std::chrono::steady_clock::now();
  return r;
}

namespace {

// An icon that has painted shows more than one colour.
bool Painted(const std::vector<XWindow>& icons) {
  std::string shot = Screenshot("tray-liveness");
  for (const XWindow& icon : icons) {
    std::vector<Rgb> pixels = ReadPixels(shot, icon);
    if (pixels.empty()) return false;
    if (std::all_of(pixels.begin(), pixels.end(), [&](const Rgb& p) { return p == pixels[0]; }))
      return false;
  }
  return true;
}

}  // namespace

void QuintorbTest::ExpectIconColour(const std::string& name, const Rgb& want,
                                   const Rgb& unwanted) {
  auto countOf = [](const std::vector<Rgb>& pixels, const Rgb& colour) {
    return static_cast<size_t>(std::count(pixels.begin(), pixels.end(), colour));
  };
  WaitTrayIcons(1);
  size_t wanted = 0, other = 0, icons = 0;
  bool ok = WaitFor(
      [&] {
        std::vector<XWindow> docked = TrayIcons();
        icons = docked.size();
        if (icons != 1) return false;
        std::string shot = Screenshot(name);
        std::vector<Rgb> pixels =
            ReadPixels(shot, docked[0], ArtifactDir() + "/" + name + "-icon.png");
        wanted = countOf(pixels, want);
        other = countOf(pixels, unwanted);
        // A digit's strokes, not a stray pixel.
        return wanted >= 20 && other == 0;
      },
      Scaled(10s), 100ms);
  EXPECT_TRUE(ok) << "icons docked: " << icons << "; pixels of the wanted colour: " << wanted
                  << ", of the other: " << other << " (see " << name << "-icon.png)";
}

std::vector<XWindow> QuintorbTest::WaitTrayIcons(size_t count, Ms timeout) {
  std::vector<XWindow> icons;
  if (!WaitFor([&] { return (icons = TrayIcons()).size() == count; }, timeout)) {
    ADD_FAILURE() << "expected " << count << " icon(s) docked in trayer, found " << icons.size();
    return icons;
  }
  EXPECT_TRUE(WaitFor([&] { return Painted(icons); }, Scaled(5s), 100ms))
      << count << " icon(s) docked, but blank (see tray-liveness.png; docs/wine-tray.md)";
  return icons;
}

bool QuintorbTest::SendTrayCallbacks(int id, const std::vector<int>& mouse) {
  constexpr unsigned kTrayCallback = 1126;
  MainWindow m = ReadMainWindow();
  if (!m.error.empty()) {
    ADD_FAILURE() << m.error;
    return false;
  }
  for (int message : mouse) {
    DriverResult r = Driver({"send", m.notify["hwnd"], std::to_string(kTrayCallback),
                             std::to_string(id), std::to_string(message)});
    if (!r.ok()) {
      ADD_FAILURE() << r.Describe();
      return false;
    }
  }
  return true;
}

bool QuintorbTest::RightClickIconUntilMainWindowShows(XWindow icon) {
  if (!ClickAt(CentreX(icon), CentreY(icon), 3)) return false;
  DriverResult shown = Driver({"wait", "TForm1", "visible", std::to_string(Scaled(5s).count())});
  EXPECT_TRUE(shown.ok()) << "a right click on the tray icon did not show TForm1\n"
                          << shown.Describe();
  return shown.ok();
}

bool QuintorbTest::DoubleClickIcon(XWindow icon) {
  std::string front;
  if (!ClickAt(CentreX(icon), CentreY(icon), 1)) return false;
  if (!WaitFor(
          [&] {
            DriverResult r = Driver({"foreground"});
            front = r.Get("class");
            return r.ok() && front == "TForm1";
          },
          Scaled(5s))) {
    ADD_FAILURE() << "a left press on the tray icon did not bring TForm1 to the front ("
                  << (front.empty() ? std::string("none") : front) << " is)";
    return false;
  }
  // Answered once the press's handling has processed what waited for it, or after that.
  Record form = FindOne("TForm1");
  DriverResult answered = Driver({"send", form["hwnd"], "0", "0", "0"});
  if (!answered.ok()) {
    ADD_FAILURE() << "the program did not answer\n" << answered.Describe();
    return false;
  }
  // The second click where the first was: the pointer stays.
  return RunCommand({"xdotool", "click", "1"}, 10s).exitCode == 0;
}

}  // namespace e2e
