// The tray icon of the real Quintorb.exe under Wine, docked in trayer: what it shows, and what
// real clicks on it and the shell's callback message do.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

constexpr long long kWsSysMenu = 0x80000;
constexpr long long kWsExTopmost = 0x8;
constexpr int kScreenWidth = 1024, kScreenHeight = 768;  // the Xvfb screen of scripts/e2e-env.sh
constexpr unsigned kBmClick = 0xF5;

// The tray's mouse messages, as the shell passes them in lParam.
constexpr int kMove = 512, kLeftDown = 513, kLeftUp = 514, kLeftDouble = 515, kRightDown = 516;

long long Field(const Record& r, const char* key) {
  return r.count(key) ? Number(r.at(key)) : -1;
}

class TrayTest : public QuintorbTest {
 protected:
  void StartAndWait() {
    StartQuintorb();
    WaitForStarted();
  }

  // The single docked icon, waited for.
  XWindow Icon() {
    std::vector<XWindow> icons = WaitTrayIcons(1);
    EXPECT_EQ(icons.size(), 1u);
    return icons.empty() ? XWindow{} : icons.front();
  }
};

// --- what the icon shows ---------------------------------------------------------------------

TEST_F(TrayTest, OneIconShowsTheActiveSlot) {
  StartAndWait();
  ExpectIconColour("tray-slot-a", kBlue, kMagenta);

  const struct {
    const char* slot;
    Rgb want, unwanted;
  } steps[] = {{"B", kMagenta, kBlue}, {"A", kBlue, kMagenta}};
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string("switched to ") + s.slot);
    ASSERT_TRUE(SwitchWithChord(s.slot));
    ExpectIconColour(std::string("tray-switched-to-") + s.slot, s.want, s.unwanted);
  }
}

// Twenty flips by the chord: one icon in the tray all along (the same docked X window: the
// shell changes its picture, it never docks a new one), showing after each flip the complete
// picture of the active slot, pixel for pixel as it first showed it.
TEST_F(TrayTest, TwentyFlipsKeepOneDockedIconShowingTheActiveSlot) {
  StartAndWait();
  ExpectIconColour("tray-flips-A", kBlue, kMagenta);
  const XWindow docked = Icon();
  std::map<std::string, std::vector<Rgb>> pictures;
  pictures["A"] = ReadPixels(Screenshot("tray-flips-A"), docked);
  std::set<std::string> windows{docked.id};
  std::string slot = "A";
  for (int i = 0; i < 20; ++i) {
    slot = slot == "A" ? "B" : "A";
    SCOPED_TRACE("flip " + std::to_string(i) + " to " + slot);
    ASSERT_TRUE(SwitchWithChord(slot));
    std::vector<XWindow> icons = TrayIcons();
    for (const XWindow& w : icons) windows.insert(w.id);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].id, docked.id) << "the icon was docked anew";
    const std::string name = "tray-flips-" + slot;
    if (!pictures.count(slot)) {
      ExpectIconColour(name, slot == "A" ? kBlue : kMagenta, slot == "A" ? kMagenta : kBlue);
      pictures[slot] = ReadPixels(Screenshot(name), icons[0]);
      continue;
    }
    std::vector<Rgb> now;
    EXPECT_TRUE(WaitFor(
        [&] {
          now = ReadPixels(Screenshot(name), icons[0], ArtifactDir() + "/" + name + "-icon.png");
          return now == pictures[slot];
        },
        Scaled(5s), 100ms))
        << "not the picture slot " << slot << " first showed (see " << name << "-icon.png)";
  }
  std::printf("[   info   ] icon windows docked over 20 flips: %zu\n", windows.size());
}

// After a flip the one icon takes real clicks as before: a right press shows the viewer, a
// double-click the exit dialog.
TEST_F(TrayTest, AfterAFlipTheIconTakesClicksAsBefore) {
  StartAndWait();
  ASSERT_TRUE(SwitchWithChord("B"));
  ExpectIconColour("tray-clicks-after-flip", kMagenta, kBlue);
  XWindow icon = Icon();
  ASSERT_TRUE(RightClickIconUntilMainWindowShows(icon));
  ASSERT_TRUE(DoubleClickIcon(icon));
  EXPECT_TRUE(WaitWindow("TForm2", "visible"));
  EXPECT_EQ(ReadMainWindow().marker["text"], "B");
}

// Any program may broadcast "TaskbarCreated", and Windows does when no icon was lost: the
// icon stays one, no error box opens, and the switches move it as always.
TEST_F(TrayTest, StrayTaskbarCreatedLeavesOneIconAndNoErrorBox) {
  StartAndWait();
  ExpectIconColour("tray-before-broadcast", kBlue, kMagenta);
  DriverResult sent = Driver({"broadcast", "TaskbarCreated", "3"});
  ASSERT_TRUE(sent.ok()) << sent.Describe();
  // The chord's tick comes after the broadcasts: posted messages are served before timers.
  ASSERT_TRUE(SwitchWithChord("B"));
  ExpectIconColour("tray-broadcast-then-b", kMagenta, kBlue);
  ASSERT_TRUE(SwitchWithChord("A"));
  ExpectIconColour("tray-broadcast-then-a", kBlue, kMagenta);
  DriverResult box = Driver({"find", "#32770"});
  EXPECT_TRUE(box.records.empty()) << "an error box is open\n" << box.Describe();
}

// --- real clicks on the docked icon ----------------------------------------------------------

TEST_F(TrayTest, RightClickShowsTheMainWindowOnTop) {
  StartAndWait();
  XWindow icon = Icon();
  ASSERT_TRUE(RightClickIconUntilMainWindowShows(icon));
  Screenshot("tray-right-click");

  Record form = FindOne("TForm1");
  EXPECT_EQ(Field(form, "x"), 552);
  EXPECT_EQ(Field(form, "y"), 433);
  EXPECT_TRUE(Field(form, "exstyle") & kWsExTopmost) << form["exstyle"];
  EXPECT_FALSE(Field(form, "style") & kWsSysMenu) << form["style"];
  DriverResult dialog = Driver({"wait", "TForm2", "visible", "0"});
  EXPECT_FALSE(dialog.ok()) << "TForm2 is shown\n" << dialog.Describe();
}

TEST_F(TrayTest, DoubleClickOpensTheQuitDialogAndEnterEndsTheProgram) {
  Process& program = StartQuintorbThroughDriver();
  WaitForStarted();
  XWindow icon = Icon();
  ASSERT_TRUE(DoubleClickIcon(icon));
  ASSERT_TRUE(WaitWindow("TForm2", "visible"));
  Screenshot("tray-double-click-quit-dialog");

  Record dialog = FindOne("TForm2");
  EXPECT_EQ(Field(dialog, "x"), (kScreenWidth - Field(dialog, "w")) / 2);
  EXPECT_EQ(Field(dialog, "y"), (kScreenHeight - Field(dialog, "h")) / 2);
  EXPECT_FALSE(Field(FindOne("TForm1"), "visible") == 1);

  // Enter goes to the foreground window: it must be the dialog, whose OK has the focus.
  DriverResult front;
  ASSERT_TRUE(WaitFor(
      [&] {
        front = Driver({"foreground"});
        return SameClass(front.Get("class"), "TForm2");
      },
      Scaled(5s), 50ms))
      << "the dialog is not the foreground window\n"
      << front.Describe();
  DriverResult enter = Driver({"keys", "tap", "return"});
  ASSERT_TRUE(enter.ok()) << enter.Describe();

  CommandResult end = program.Finish(Scaled(30s));
  ASSERT_FALSE(end.timedOut) << "still running after Enter on the dialog";
  std::string exit;
  for (auto& r : ParseRecords(end.out))
    if (r.count("exit")) exit = r["exit"];
  EXPECT_EQ(exit, "0x00000000") << end.out;
  EXPECT_TRUE(WaitTrayIcons(0).empty()) << "the icon stayed in the tray";
}

// --- the shell's callback, sent straight to the notification window --------------------------

struct CallbackCase {
  const char* name;
  int id;                     // wParam: the icon
  std::vector<int> messages;  // lParam of each callback, in order
  const char* shows;          // the window class that becomes visible, or "" for none
};

void PrintTo(const CallbackCase& c, std::ostream* os) { *os << c.name; }

class CallbackTest : public TrayTest, public ::testing::WithParamInterface<CallbackCase> {};

TEST_P(CallbackTest, CallbackShowsTheRightWindow) {
  const CallbackCase& c = GetParam();
  StartAndWait();
  ASSERT_TRUE(SendTrayCallbacks(c.id, c.messages));
  for (const char* cls : {"TForm1", "TForm2"}) {
    if (std::string(cls) == c.shows) {
      EXPECT_TRUE(WaitWindow(cls, "visible"));
    } else {
      DriverResult visible = Driver({"wait", cls, "visible", "0"});
      EXPECT_FALSE(visible.ok()) << cls << " became visible\n" << visible.Describe();
    }
  }
  Screenshot(std::string("tray-callback-") + c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, CallbackTest,
    ::testing::Values(
        CallbackCase{"RightPress", 1, {kRightDown}, "TForm1"},
        CallbackCase{"DoubleClick", 1, {kLeftDown, kLeftUp, kLeftDouble, kLeftUp}, "TForm2"},
        CallbackCase{"LeftClick", 1, {kLeftDown, kLeftUp}, ""},
        CallbackCase{"Move", 1, {kMove}, ""},
        CallbackCase{"UnknownIdRightPress", 77, {kRightDown}, ""},
        CallbackCase{"UnknownIdDoubleClick", 77, {kLeftDown, kLeftUp, kLeftDouble, kLeftUp},
                     ""}),
    [](const auto& info) { return std::string(info.param.name); });

// OK on the dialog (pressed as a button, BM_CLICK) ends the program with status 0 as well, and
// the icon leaves the tray.
TEST_F(TrayTest, OkOnTheQuitDialogEndsTheProgram) {
  Process& program = StartQuintorbThroughDriver();
  WaitForStarted();
  Icon();
  ASSERT_TRUE(SendTrayCallbacks(1, {kLeftDown, kLeftUp, kLeftDouble, kLeftUp}));
  ASSERT_TRUE(WaitWindow("TForm2", "visible"));
  DriverResult buttons = Driver({"children", FindOne("TForm2")["hwnd"]});
  std::string ok;
  for (const Record& r : buttons.records)
    if (r.count("text") && r.at("text") == "OK") ok = r.at("hwnd");
  ASSERT_FALSE(ok.empty()) << buttons.Describe();
  // Posted: the button's handler ends the program, which would leave a sent message unanswered.
  DriverResult click = Driver({"post", ok, std::to_string(kBmClick), "0", "0"});
  ASSERT_TRUE(click.ok()) << click.Describe();

  CommandResult end = program.Finish(Scaled(30s));
  ASSERT_FALSE(end.timedOut) << "still running after OK";
  std::string exit;
  for (auto& r : ParseRecords(end.out))
    if (r.count("exit")) exit = r["exit"];
  EXPECT_EQ(exit, "0x00000000") << end.out;
  EXPECT_TRUE(WaitTrayIcons(0).empty()) << "the icon stayed in the tray";
}

}  // namespace
}  // namespace e2e
