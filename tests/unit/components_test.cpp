// Component layer rules the program relies on: ownership, the timer's re-arming, and the
// default handling of errors raised in event handlers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "ProcessState.h"
#include "TaskTray.h"
#include "components/Clipbrd.h"
#include "components/ExtCtrls.h"
#include "components/Forms.h"
#include "platform/headless/headless.h"
#include "resources/Resources.h"

namespace {

class ComponentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetCurrent(&hl);
    components::InitApplication();
  }
  void TearDown() override {
    ResetProcessState();
    plat::SetCurrent(nullptr);
  }
  plat::HeadlessPlatform hl;
};

class Logged : public components::TComponent {
 public:
  Logged(components::TComponent* owner, std::string name, std::vector<std::string>& log)
      : components::TComponent(owner), log_(log) {
    SetName(name);
  }
  ~Logged() override { log_.push_back(Name()); }

 private:
  std::vector<std::string>& log_;
};

TEST_F(ComponentsTest, OwnerDestroysWhatItOwnsLastCreatedFirst) {
  std::vector<std::string> log;
  auto* root = new Logged(nullptr, "root", log);
  new Logged(root, "a", log);
  auto* b = new Logged(root, "b", log);
  new Logged(b, "b1", log);
  new Logged(root, "c", log);
  delete root;
  // Each destructor's own work runs first, then its components go, newest first.
  EXPECT_EQ(log, (std::vector<std::string>{"root", "c", "b", "b1", "a"}));
}

TEST_F(ComponentsTest, ComponentDestroyedBeforeItsOwnerLeavesTheOwnersList) {
  std::vector<std::string> log;
  Logged root(nullptr, "root", log);
  auto* a = new Logged(&root, "a", log);
  new Logged(&root, "b", log);
  delete a;
  ASSERT_EQ(root.Components().size(), 1u);
  EXPECT_EQ(root.Components()[0]->Name(), "b");
}

TEST_F(ComponentsTest, TimerArmsOnlyWithIntervalEnabledAndHandler) {
  auto timer = std::make_unique<components::TTimer>(nullptr);
  plat::Handle w = 0;
  for (plat::Handle h : hl.windows.All())
    if (hl.windows.Get(h).spec.className == "TPUtilWindow") w = h;
  ASSERT_NE(w, 0u);
  int ticks = 0;
  timer->SetInterval(100);
  EXPECT_FALSE(hl.clock.TimerArmed(w, 1));  // no handler yet
  timer->SetOnTimer([&](components::TComponent*) { ++ticks; });
  EXPECT_EQ(hl.clock.TimerPeriod(w, 1), 100u);
  hl.clock.Advance(350);
  components::Application->ProcessMessages();
  EXPECT_EQ(ticks, 1);  // one pending tick at most; missed periods are not made up
  timer->SetEnabled(false);
  EXPECT_FALSE(hl.clock.TimerArmed(w, 1));
  timer->SetEnabled(true);
  timer->SetInterval(0);
  EXPECT_FALSE(hl.clock.TimerArmed(w, 1));
  timer->SetInterval(50);
  EXPECT_EQ(hl.clock.TimerPeriod(w, 1), 50u);
  hl.clock.RefuseTimers(true);
  try {
    timer->SetInterval(60);
    ADD_FAILURE() << "no error";
  } catch (const components::EOutOfResources& e) {
    EXPECT_EQ(e.Message(), "ﾀｲﾏｰを取得できません");
  }
  timer.reset();
  EXPECT_FALSE(hl.windows.Get(w).alive);
}

// An error in a handler is shown with a full stop appended and the run goes on; EAbort is
// silent; a failed allocation reads as the out-of-memory message.
TEST_F(ComponentsTest, HandlerErrorsGoToTheDefaultDisplay) {
  struct Case {
    std::function<void()> raise;
    const char* shown;  // nullptr: nothing shown
  } cases[] = {
      {[] { throw components::EInvalidOperation("タスクトレイに登録できません"); },
       "タスクトレイに登録できません."},
      {[] { throw components::Exception("ends with a stop."); }, "ends with a stop.."},
      {[] { throw components::EAbort(); }, nullptr},
      {[] { throw std::bad_alloc(); }, "メモリが不足しています."},
  };
  components::TTimer timer(nullptr);
  timer.SetInterval(100);
  for (const Case& c : cases) {
    hl.boxes.shown.clear();
    timer.SetOnTimer([&](components::TComponent*) { c.raise(); });
    hl.clock.Advance(100);
    components::Application->ProcessMessages();
    if (!c.shown) {
      EXPECT_TRUE(hl.boxes.shown.empty());
      continue;
    }
    ASSERT_EQ(hl.boxes.shown.size(), 1u);
    EXPECT_EQ(hl.boxes.shown[0].text, c.shown);
    EXPECT_EQ(hl.boxes.shown[0].caption, "Quintorb");
    EXPECT_EQ(hl.boxes.shown[0].icon, plat::BoxIcon::Stop);
    EXPECT_EQ(hl.boxes.shown[0].owner, components::Application->Handle());
  }
  // The timer kept running through all of it.
  hl.boxes.shown.clear();
  hl.clock.Advance(100);
  components::Application->ProcessMessages();
  EXPECT_EQ(hl.boxes.shown.size(), 1u);
}

// A control that a test forgot to free outlives the reset of its process. The next process
// numbers its windows from the same start again and must not take it for one of its own: a key
// for a window of the new process goes to that window.
TEST_F(ComponentsTest, AControlLeftFromAnEarlierProcessTakesNoKeysOfTheNext) {
  auto* stray = new components::TForm(nullptr);
  stray->HandleNeeded();
  const plat::Handle number = stray->Handle();
  ResetProcessState();
  hl = plat::HeadlessPlatform();
  components::InitApplication();
  plat::WindowSpec spec;
  spec.kind = plat::WindowKind::Utility;
  spec.className = "NoControl";
  plat::Handle window = 0;
  for (int i = 0; i < 8 && window < number; ++i) window = hl.CreateWindow(spec, nullptr);
  ASSERT_EQ(window, number);
  hl.SetFocus(window);
  hl.windows.PostKeyDown(plat::kVkTab);
  components::Application->ProcessMessages();
  ASSERT_EQ(hl.windows.dispatchedKeys.size(), 1u)
      << "the key went to the control of the earlier process";
  EXPECT_EQ(hl.windows.dispatchedKeys[0].window, window);
  // Freed where its window cannot be mistaken for anybody's.
  plat::HeadlessPlatform elsewhere;
  plat::SetCurrent(&elsewhere);
  delete stray;
  plat::SetCurrent(&hl);
}

// What the program writes to the clipboard belongs to the application window while there is
// one, so that the system can tell the program's own writes by their owner.
TEST_F(ComponentsTest, ClipboardWritesAreOwnedByTheApplicationWindow) {
  std::uint32_t sequence = 0;
  ASSERT_EQ(components::Clipboard().SetText("a", std::nullopt, sequence), plat::ClipWrite::Ok);
  EXPECT_EQ(hl.clipboard.owner, components::Application->Handle());
  components::DoneApplication();
  ASSERT_EQ(components::Clipboard().SetText("b", std::nullopt, sequence), plat::ClipWrite::Ok);
  EXPECT_EQ(hl.clipboard.owner, 0u);
}

// A destructor must not throw, whatever the state: one that runs when no platform is chosen any
// more (after the platform went first, at the end of a test or of the process) gives nothing back
// and returns. A throw there ends the process in std::terminate, so each case is destroyed in a
// child process of its own, which must end normally.
TEST_F(ComponentsTest, ComponentsDestroyedWithNoPlatformLeftEndNormally) {
  using Destroy = std::function<void()>;
  struct Case {
    const char* what;
    std::function<Destroy()> make;  // builds it with the platform; gives what destroys it
  } cases[] = {
      {"an armed timer",
       [] {
         auto* timer = new components::TTimer(nullptr);
         timer->SetInterval(100);
         timer->SetOnTimer([](components::TComponent*) {});
         return Destroy([timer] { delete timer; });
       }},
      {"a form and its control with their windows",
       [] {
         auto* form = new components::TForm(nullptr);
         (new components::TMemo(form))->SetParent(form);
         form->HandleNeeded();
         return Destroy([form] { delete form; });
       }},
      {"an icon with its native icon",
       [] {
         auto* icon = new components::TIcon();
         icon->LoadFromBytes(std::string(res::Find("TrayIcon1.ico")));
         icon->Handle();
         return Destroy([icon] { delete icon; });
       }},
      {"a tray icon in the notification area",
       [] {
         auto* form = new components::TForm(nullptr);
         auto* tray = new TTaskTray(form);
         tray->Icon()->LoadFromBytes(std::string(res::Find("TrayIcon1.ico")));
         tray->SetRegistered(true);
         return Destroy([form] { delete form; });
       }},
      {"the application object with a form",
       [] {
         new components::TForm(components::Application);
         return Destroy([] {
           delete components::Application;
           components::Application = nullptr;
         });
       }},
  };
  for (const Case& c : cases) {
    const Destroy destroy = c.make();
    EXPECT_EXIT(
        {
          plat::SetCurrent(nullptr);
          destroy();
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << c.what;
    destroy();  // here, with the platform
  }
}

}  // namespace
