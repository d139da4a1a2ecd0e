// Start-up, the instance guard, the error box at start and the ways a run ends.
#include <gtest/gtest.h>

#include "program_fixture.h"

namespace {

using plat::EventKind;

TEST_F(ProgramTest, StartsWithNothingVisibleAndEndsWithZeroOnClose) {
  bool checked = false;
  int status = Run({[&] {
    checked = true;
    EXPECT_TRUE(hl.process.NameExists("Quintorb"));
    ASSERT_NE(Form1, nullptr);
    ASSERT_NE(Form2, nullptr);
    EXPECT_EQ(components::Application->MainForm(), Form1);
    EXPECT_FALSE(components::Application->ShowMainForm);
    EXPECT_FALSE(AnyVisibleTopLevel());
    // The main window has its window; the dialog gets its own when it is first shown.
    EXPECT_NE(WindowOfClass("TForm1"), 0u);
    EXPECT_EQ(WindowOfClass("TForm2"), 0u);
    EXPECT_EQ(Form1->Edit1->Text(), "A");
    EXPECT_EQ(Form1->Memo1->Text(), "");
    EXPECT_EQ(Form1->Memo2->Text(), "");
    // The poll timer was armed while the main window was built (the chord's faster look and the
    // tray icon's retry, the other timers, are not).
    std::vector<std::uint32_t> periods;
    for (plat::Handle h : hl.windows.All())
      if (hl.windows.Get(h).spec.className == "TPUtilWindow")
        periods.push_back(hl.clock.TimerPeriod(h, 1));
    EXPECT_EQ(periods, (std::vector<std::uint32_t>{0, 0, 100}));
  }});
  EXPECT_TRUE(checked);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(hl.boxes.shown.empty());
  // The release is refused (never owned), so the name stays until the process ends.
  EXPECT_EQ(hl.process.mutexReleases, 1);
  EXPECT_TRUE(hl.process.NameExists("Quintorb"));
  // The exit sequence destroyed the main window.
  EXPECT_FALSE(hl.windows.Get(WindowOfClass("TForm1")).alive);
}

struct GuardCase {
  const char* what;
  plat::NamedKind heldAs;
};

class GuardTest : public ProgramTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(GuardTest, NameAlreadyTakenEndsSilentlyWithMinusOne) {
  hl.process.ClaimName("Quintorb", GetParam().heldAs);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(WindowOfClass("TForm1"), 0u);
  EXPECT_EQ(WindowOfClass("TForm2"), 0u);
  EXPECT_TRUE(hl.boxes.shown.empty());
  EXPECT_TRUE(hl.tray.calls.empty());
  EXPECT_EQ(waits, 0);
  EXPECT_FALSE(AnyVisibleTopLevel());
}

INSTANTIATE_TEST_SUITE_P(Guard, GuardTest,
                         ::testing::Values(GuardCase{"another copy runs", plat::NamedKind::Mutex},
                                           GuardCase{"an object of another kind",
                                                     plat::NamedKind::Other}),
                         [](const auto& info) {
                           return info.param.heldAs == plat::NamedKind::Mutex ? "Mutex" : "Other";
                         });

TEST_F(ProgramTest, StartAfterTheFirstCopyEndedWorks) {
  hl.process.ClaimName("Quintorb", plat::NamedKind::Mutex);
  EXPECT_EQ(Run(), -1);
  hl.process.End();
  hl.process.UnclaimName("Quintorb");
  EXPECT_EQ(Run({[] {}}), 0);
  EXPECT_GT(waits, 0);
}

TEST_F(ProgramTest, RefusedTimerWhileTheMainWindowIsBuiltShowsTheErrorAndEndsWithZero) {
  hl.clock.RefuseTimers(true);
  hl.process.SetExecutablePath("C:\\Tools\\MILTENA.EXE");
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(hl.boxes.shown.size(), 1u);
  EXPECT_EQ(hl.boxes.shown[0].text, "ﾀｲﾏｰを取得できません.");
  EXPECT_EQ(hl.boxes.shown[0].caption, "Miltena");
  EXPECT_EQ(hl.boxes.shown[0].icon, plat::BoxIcon::Stop);
  EXPECT_EQ(hl.boxes.shown[0].owner, WindowOfClass("TApplication"));
  EXPECT_EQ(Form1, nullptr);            // reset when construction failed
  EXPECT_EQ(WindowOfClass("TForm2"), 0u);  // the dialog is never created
  EXPECT_EQ(waits, 0);                  // no loop
  EXPECT_EQ(hl.process.mutexReleases, 0);       // the release is skipped
  for (plat::Handle h : hl.windows.All())
    EXPECT_FALSE(hl.windows.Get(h).alive && hl.windows.Get(h).visible);
}

// A window the system refuses ends the start with the error shown, whichever window it was,
// instead of a program running on a window handle of 0.
struct RefusedWindowCase {
  const char* className;
  const char* message;
};

class RefusedWindowTest : public ProgramTest,
                          public ::testing::WithParamInterface<RefusedWindowCase> {};

TEST_P(RefusedWindowTest, ShowsTheErrorAndEndsWithZero) {
  const RefusedWindowCase& c = GetParam();
  hl.windows.RefuseClass(c.className);
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(hl.boxes.shown.size(), 1u);
  EXPECT_EQ(hl.boxes.shown[0].text, c.message);
  EXPECT_EQ(hl.boxes.shown[0].caption, "Quintorb");
  EXPECT_EQ(waits, 0);  // no loop
  EXPECT_EQ(Form1, nullptr);
  EXPECT_EQ(Form2, nullptr);
  for (plat::Handle h : hl.windows.All())
    EXPECT_FALSE(hl.windows.Get(h).alive && hl.windows.Get(h).visible);
  EXPECT_TRUE(hl.tray.Icons().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Window, RefusedWindowTest,
    ::testing::Values(
        RefusedWindowCase{"TApplication", "ウィンドウを作成できません."},
        RefusedWindowCase{"TForm1", "ウィンドウを作成できません."},
        RefusedWindowCase{"TPUtilWindow", "ﾀｲﾏｰを取得できません."},  // the timer's
        RefusedWindowCase{"TNotifyWindow", "ウィンドウを作成できません."}),
    [](const auto& info) { return std::string(info.param.className); });

// The dialog's window is made when the dialog is first shown, so a refusal is an error of the
// handler that shows it: shown in the error box, and the run goes on.
TEST_F(ProgramTest, RefusedDialogWindowFailsItsShowingAndTheRunGoesOn) {
  hl.windows.RefuseClass("TForm2");
  bool running = false;
  Run({[&] {
    running = true;
    EXPECT_TRUE(hl.boxes.shown.empty());
    for (std::intptr_t mouse : {kTrayLeftDown, kTrayLeftUp, kTrayLeftDouble, kTrayLeftUp})
      hl.windows.Send(SharedNotifyWindow->Handle(),
                      {EventKind::User, TrayCallbackMessage, 1, mouse});
    ASSERT_EQ(hl.boxes.shown.size(), 1u);
    EXPECT_EQ(hl.boxes.shown[0].text, "ウィンドウを作成できません.");
    EXPECT_FALSE(components::Application->Terminated());
    EXPECT_EQ(WindowOfClass("TForm2"), 0u);
  }});
  EXPECT_TRUE(running) << "the start ended before the run";
}

TEST(TitleTest, FormedFromTheExecutableName) {
  struct Case {
    const char* path;
    const char* title;
  } cases[] = {
      {"C:\\Program Files\\Quintorb\\Quintorb.exe", "Quintorb"},
      {"ABC.EXE", "Abc"},
      {"C:\\dir.with.dots\\MyTool.Setup.exe", "Mytool"},
      {"C:/unix/style/XYZ", "Xyz"},
      {"quintorb.exe", "quintorb"},
      {"C:\\ＡＢＣ.exe", "Ａｂｃ"},
      {"C:\\ÀÉÎ.exe", "Àéî"},
      {"C:\\ミルテナ.exe", "ミルテナ"},
      // A name that is no well-formed UTF-8 still gives a well-formed title: each ill-formed
      // part is one U+FFFD, and no byte is taken for a letter it is not.
      {"Q\x80Z.exe", "Q\uFFFDz"},
      {"Q\xC0\xAFZ.exe", "Q\uFFFD\uFFFDz"},                 // an overlong "/"
      {"Q\xED\xA0\x80.exe", "Q\uFFFD\uFFFD\uFFFD"},         // an encoded surrogate
      {"Q\xF4\x90\x80\x80", "Q\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"Q\xF8\x88\x80\x80\x80", "Q\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"Q\xE3\x41Z.exe", "Q\uFFFDaz"},  // a lead byte before letters
      {"Q\xE3\x81.exe", "Q\uFFFD"},     // cut short
  };
  for (const Case& c : cases)
    EXPECT_EQ(components::TApplication::TitleFromExeName(c.path), c.title) << c.path;
}

struct CloseCase {
  const char* name;
  bool toApplicationWindow;
};

class CloseTest : public ProgramTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, CloseRequestFromOutsideEndsTheRun) {
  int status = Run({[&] {
    plat::Handle target = GetParam().toApplicationWindow ? components::Application->Handle()
                                                         : Form1->Handle();
    hl.windows.Post(target, {EventKind::Close});
    closing = true;  // no close of our own
  }});
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(hl.boxes.shown.empty());
  EXPECT_FALSE(hl.windows.Get(WindowOfClass("TForm1")).alive);
}

INSTANTIATE_TEST_SUITE_P(Close, CloseTest,
                         ::testing::Values(CloseCase{"MainWindow", false},
                                           CloseCase{"ApplicationWindow", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, ClosingTheMainWindowLeavesItAsItWasUntilTheEnd) {
  int status = Run({[&] {
    Form1->Show();
    ASSERT_TRUE(hl.IsVisible(Form1->Handle()));
    Form1->Close();
    closing = true;
    // Not hidden by the close: only the quit request is posted.
    EXPECT_TRUE(hl.IsVisible(Form1->Handle()));
  }});
  EXPECT_EQ(status, 0);
}

TEST_F(ProgramTest, LogOffEndsTheProcessWithZeroAfterDestroyingTheForms) {
  std::intptr_t agreed = -1;
  int status = Run({[&] {
    Form2->Show();  // so that the dialog has a window too
    agreed = hl.windows.Send(components::Application->Handle(), {EventKind::QueryEndSession});
    // Every top-level window of the program agrees.
    for (plat::Handle h : hl.windows.All()) {
      const plat::WindowState& w = hl.windows.Get(h);
      if (w.alive && w.spec.kind != plat::WindowKind::Child && !w.spec.parent) {
        EXPECT_EQ(hl.windows.Send(h, {EventKind::QueryEndSession}), 1) << w.spec.className;
      }
    }
    EXPECT_EQ(hl.windows.Send(Form1->Handle(), {EventKind::QueryEndSession}), 1);
    hl.windows.Send(components::Application->Handle(), {EventKind::EndSession, 0, 1, 0});
    ADD_FAILURE() << "the process should have ended";
  }});
  EXPECT_EQ(agreed, 1);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(hl.boxes.shown.empty());
  EXPECT_FALSE(hl.windows.Get(WindowOfClass("TForm1")).alive);
  EXPECT_FALSE(hl.windows.Get(WindowOfClass("TForm2")).alive);
  EXPECT_EQ(hl.process.mutexReleases, 0);  // the entry's remaining steps do not run
}

TEST_F(ProgramTest, EndSessionThatIsCancelledChangesNothing) {
  int status = Run({[&] {
    hl.windows.Send(components::Application->Handle(), {EventKind::EndSession, 0, 0, 0});
    EXPECT_TRUE(hl.windows.Get(Form1->Handle()).alive);
  }});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(hl.process.mutexReleases, 1);
}

}  // namespace
