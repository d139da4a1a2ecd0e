// The switch chord of the real Quintorb.exe under Wine, typed on the X keyboard (xdotool) into
// a focused Wine notepad with a person's timing: Ctrl+Shift shortcuts of the application flip
// nothing; a bare Ctrl+Shift flips once, at its release; one held flips once a second; and a
// Ctrl+V right after a chord pastes the new slot's text.
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// What the driver's `watch` saw: the marker's changes and the release of Shift, on the
// GetTickCount clock.
struct Watched {
  std::vector<long long> flips;     // when the marker changed
  std::vector<std::string> marker;  // what it changed to
  long long shiftUp = -1;           // the last time Shift went up
  std::string out;                  // everything, for failure messages
};

class ChordTest : public QuintorbTest {
 protected:
  void TearDown() override {
    if (notepad_.Running()) notepad_.Kill();
    RunCommand({"xdotool", "keyup", "ctrl", "shift", "alt", "super", "v", "Right", "End", "z"});
    QuintorbTest::TearDown();
  }

  // The program with slot A holding "alpha" (active, on the clipboard) and B "beta", and a
  // notepad in front with the pointer over it and the keyboard focus in it.
  void StartWithNotepad() {
    StartQuintorb();
    WaitForStarted();
    m_ = ReadMainWindow();
    ASSERT_TRUE(m_.error.empty()) << m_.error;
    // Slot A takes "alpha"; a chord to B; B takes "beta"; a chord back to A.
    ASSERT_TRUE(Driver({"clip-set-hex", Hex("alpha")}).ok());
    ASSERT_TRUE(WaitSlots("alpha", "", "A"));
    ASSERT_TRUE(SwitchWithChord("B"));
    ASSERT_TRUE(Driver({"clip-set-hex", Hex("beta")}).ok());
    ASSERT_TRUE(WaitSlots("alpha", "beta", "B"));
    ASSERT_TRUE(SwitchWithChord("A"));

    notepad_ = Process::Start({Wine(), "notepad"}, false);
    DriverResult shown = Driver({"wait", "Notepad", "visible", std::to_string(Scaled(30s).count())});
    ASSERT_TRUE(shown.ok()) << shown.Describe();
    notepadHwnd_ = shown.Get("hwnd");
    CommandResult found = RunCommand({"xdotool", "search", "--sync", "--onlyvisible", "--class",
                                      "notepad", "getwindowgeometry", "--shell"},
                                     Scaled(20s));
    ASSERT_EQ(found.exitCode, 0) << found.out << found.err;
    Record g;
    for (const Record& r : ParseRecords(found.out)) g.insert(r.begin(), r.end());
    ASSERT_TRUE(g.count("X") && g.count("WIDTH")) << found.out;
    const int x = static_cast<int>(Number(g["X"]) + Number(g["WIDTH"]) / 2);
    const int y = static_cast<int>(Number(g["Y"]) + Number(g["HEIGHT"]) / 2);
    ASSERT_TRUE(ClickAt(x, y, 1));
    ASSERT_TRUE(WaitNotepadInFront());
  }

  bool WaitNotepadInFront() {
    DriverResult r;
    bool ok = WaitFor(
        [&] {
          r = Driver({"foreground"});
          return r.Get("hwnd") == notepadHwnd_;
        },
        Scaled(5s), 50ms);
    EXPECT_TRUE(ok) << "notepad is not in front\n" << r.Describe();
    return ok;
  }

  // Types a gesture (xdotool's commands) while the driver watches the marker and Shift, from
  // before the first key until `after` past the gesture's end.
  Watched Type(const std::vector<std::string>& gesture, Ms after) {
    Watched w;
    // Keys up a while before a new gesture: the program samples them every 100 ms.
    WaitFor([&] { return std::chrono::steady_clock::now() - keysUp_ >= 300ms; }, 1s, 10ms);
    long long gestureMs = 0;
    for (size_t i = 0; i + 1 < gesture.size(); ++i)
      if (gesture[i] == "sleep") gestureMs += static_cast<long long>(std::stod(gesture[i + 1]) * 1000);
    Process watcher = StartDriver(
        {"watch", m_.marker["hwnd"], std::to_string(gestureMs + Scaled(after).count() + 300)});
    if (!WaitFor([&] { return watcher.Output().find("watching=1") != std::string::npos ||
                              !watcher.Running(); }, Scaled(30s), 5ms)) {
      ADD_FAILURE() << "the watcher did not start\n" << watcher.Output();
      return w;
    }
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), gesture.begin(), gesture.end());
    CommandResult typed = RunCommand(argv, Scaled(30s));
    keysUp_ = std::chrono::steady_clock::now();
    EXPECT_EQ(typed.exitCode, 0) << typed.out << typed.err;
    CommandResult seen = watcher.Finish(Scaled(60s));
    w.out = seen.out;
    bool first = true;
    for (const Record& r : ParseRecords(seen.out)) {
      if (r.count("text")) {
        if (!first) {
          w.flips.push_back(Number(r.at("at")));
          w.marker.push_back(r.at("text"));
        }
        first = false;
      }
      if (r.count("shift") && r.at("shift") == "0") w.shiftUp = Number(r.at("at"));
    }
    return w;
  }

  std::string ClipboardHex() {
    DriverResult r = Driver({"clip-get-hex"});
    return r.ok() ? r.Get("hex") : "(" + r.Describe() + ")";
  }

  // Ctrl down, 50 ms, Shift down, `hold` s, then the rest, then Shift and Ctrl up.
  static std::vector<std::string> ChordWith(const std::string& hold,
                                            const std::vector<std::string>& rest) {
    std::vector<std::string> g{"keydown", "ctrl", "sleep", "0.05", "keydown", "shift",
                               "sleep", hold};
    g.insert(g.end(), rest.begin(), rest.end());
    for (const char* s : {"sleep", "0.06", "keyup", "shift", "keyup", "ctrl"}) g.push_back(s);
    return g;
  }

  MainWindow m_;
  Process notepad_;
  std::string notepadHwnd_;
};

// Ctrl+Shift with another key or a click is notepad's (select a word or to the end, redo,
// paste): the marker, the icon and the clipboard stay as they are.
TEST_F(ChordTest, ShortcutsOfTheApplicationFlipNothing) {
  const struct {
    const char* name;
    std::vector<std::string> rest;  // between Shift down (+150 ms) and Shift up
  } cases[] = {
      {"Ctrl+Shift+Right", {"keydown", "Right", "sleep", "0.06", "keyup", "Right"}},
      {"Ctrl+Shift+End", {"keydown", "End", "sleep", "0.06", "keyup", "End"}},
      {"Ctrl+Shift+Z", {"keydown", "z", "sleep", "0.06", "keyup", "z"}},
      {"Ctrl+Shift+V", {"keydown", "v", "sleep", "0.06", "keyup", "v"}},
      {"Ctrl+Shift+click", {"mousedown", "1", "sleep", "0.06", "mouseup", "1"}},
  };
  ASSERT_NO_FATAL_FAILURE(StartWithNotepad());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watched w = Type(ChordWith("0.15", c.rest), 600ms);
    EXPECT_TRUE(w.flips.empty()) << "flipped\n" << w.out;
    EXPECT_EQ(ReadMainWindow().marker["text"], "A");
    EXPECT_EQ(ClipboardHex(), Hex("alpha"));
    ASSERT_TRUE(WaitNotepadInFront());
  }
  ExpectIconColour("chord-shortcuts-icon", kBlue, kMagenta);
}

// A bare chord flips once, when Shift is let go; one held 2.5 s flips at about 1 s and 2 s and
// not at its release; a Ctrl+V typed 80 ms after Shift was let go, Ctrl still down, pastes the
// new slot's text into notepad.
TEST_F(ChordTest, ABareChordFlipsAtItsReleaseAndOnceASecondWhileHeld) {
  ASSERT_NO_FATAL_FAILURE(StartWithNotepad());

  Watched tap = Type(ChordWith("0.3", {}), 800ms);
  ASSERT_EQ(tap.flips.size(), 1u) << tap.out;
  EXPECT_EQ(tap.marker[0], "B");
  ASSERT_GE(tap.shiftUp, 0) << tap.out;
  EXPECT_GE(tap.flips[0], tap.shiftUp) << "flipped before the release\n" << tap.out;
  std::printf("[   info   ] bare chord: flipped %lld ms after Shift was let go\n",
              tap.flips[0] - tap.shiftUp);
  EXPECT_EQ(ClipboardHex(), Hex("beta"));
  ExpectIconColour("chord-tap-icon", kMagenta, kBlue);
  ASSERT_TRUE(WaitNotepadInFront()) << "the new icon kept the keyboard focus";

  Watched hold = Type(ChordWith("2.5", {}), 1500ms);
  ASSERT_EQ(hold.flips.size(), 2u) << hold.out;
  EXPECT_EQ(hold.marker, (std::vector<std::string>{"A", "B"}));
  for (long long at : hold.flips) EXPECT_LT(at, hold.shiftUp) << hold.out;
  EXPECT_EQ(ClipboardHex(), Hex("beta"));
  ASSERT_TRUE(WaitNotepadInFront());

  // Clear notepad, then the chord with Ctrl kept down and V 80 ms after Shift came up.
  RunCommand({"xdotool", "key", "ctrl+a", "Delete"});
  Watched paste = Type({"keydown", "ctrl", "sleep", "0.05", "keydown", "shift", "sleep", "0.2",
                        "keyup", "shift", "sleep", "0.08", "keydown", "v", "sleep", "0.06",
                        "keyup", "v", "sleep", "0.05", "keyup", "ctrl"},
                       500ms);
  ASSERT_EQ(paste.flips.size(), 1u) << paste.out;
  EXPECT_EQ(paste.marker[0], "A");
  DriverResult children;
  std::string text;
  EXPECT_TRUE(WaitFor(
      [&] {
        children = Driver({"children", notepadHwnd_});
        for (const Record& r : children.records)
          if (SameClass(r.count("class") ? r.at("class") : "", "Edit")) text = r.at("text");
        return text == "alpha";
      },
      Scaled(5s), 100ms))
      << "notepad holds '" << text << "'\n" << paste.out;
}

// A flip puts back a text that was copied before: it is marked as not for the clipboard
// history and not for the cloud clipboard (each mark a DWORD 0), and pasting is as before. A flip
// changes the tray icon's picture and adds no icon, so notepad keeps the keyboard focus all the
// while: Ctrl+V after each flip pastes the new slot's text without a click.
TEST_F(ChordTest, FlipsStayOutOfTheClipboardHistoryAndLeaveTheFocusAlone) {
  ASSERT_NO_FATAL_FAILURE(StartWithNotepad());
  for (const char* slot : {"B", "A", "B", "A"}) {
    SCOPED_TRACE(std::string("to ") + slot);
    RunCommand({"xdotool", "key", "ctrl+a", "Delete"});
    Watched w = Type(ChordWith("0.2", {}), 500ms);
    ASSERT_EQ(w.flips.size(), 1u) << w.out;
    ASSERT_EQ(w.marker[0], slot);
    const std::string text = std::string(slot) == "A" ? "alpha" : "beta";
    DriverResult formats = Driver({"clip-formats"});
    ASSERT_TRUE(formats.ok()) << formats.Describe();
    EXPECT_EQ(formats.Get("history"), "00000000") << formats.Describe();
    EXPECT_EQ(formats.Get("cloud"), "00000000") << formats.Describe();
    for (const Record& r : ParseRecords(w.out)) {
      if (!r.count("foreground")) continue;
      EXPECT_EQ(r.at("foreground"), notepadHwnd_) << w.out;
    }
    RunCommand({"xdotool", "key", "ctrl+v"});
    std::string pasted;
    EXPECT_TRUE(WaitFor(
        [&] {
          for (const Record& r : Driver({"children", notepadHwnd_}).records)
            if (SameClass(r.count("class") ? r.at("class") : "", "Edit")) pasted = r.at("text");
          return pasted == text;
        },
        Scaled(5s), 100ms))
        << "notepad holds '" << pasted << "'";
  }
}

// Ctrl+C in notepad, then the chord 0 to 100 ms later, as a person copies and flips in one
// go, ten times: every copy lands in the slot that was active when it was made, and only then
// does the flip put the other slot's text on the clipboard; no copy is lost.
TEST_F(ChordTest, ACopyRightBeforeTheChordIsNeverLost) {
  ASSERT_NO_FATAL_FAILURE(StartWithNotepad());
  std::string slots[2] = {"alpha", "beta"};
  int active = 0;
  for (int i = 0; i < 10; ++i) {
    const std::string text = "copy " + std::to_string(i);
    SCOPED_TRACE(text);
    // The text alone in notepad, selected.
    CommandResult typed = RunCommand({"xdotool", "key", "ctrl+a", "BackSpace", "type", text});
    ASSERT_EQ(typed.exitCode, 0) << typed.out << typed.err;
    char delay[16];
    std::snprintf(delay, sizeof delay, "%.3f", i * 0.1 / 9);
    Watched w = Type({"key", "ctrl+a", "ctrl+c", "sleep", delay, "keydown", "ctrl", "sleep",
                      "0.05", "keydown", "shift", "sleep", "0.2", "keyup", "shift", "keyup",
                      "ctrl"},
                     800ms);
    ASSERT_EQ(w.flips.size(), 1u) << w.out;
    slots[active] = text;
    active = 1 - active;
    EXPECT_EQ(w.marker[0], active ? "B" : "A");
    ASSERT_TRUE(WaitSlots(slots[0], slots[1], active ? "B" : "A"));
    EXPECT_EQ(ClipboardHex(), Hex(slots[active])) << "the flip's write";
    ASSERT_TRUE(WaitNotepadInFront()) << "the new icon kept the keyboard focus";
  }
}

}  // namespace
}  // namespace e2e
