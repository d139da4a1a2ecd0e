// The tray icon component, its id registry and notification window, and the tray indication of
// the program.
#include <gtest/gtest.h>

#include <memory>

#include "TaskTray.h"
#include "platform/notify_block.h"
#include "program_fixture.h"
#include "resources/Resources.h"

namespace {

using plat::EventKind;

using plat::nid::Get32;
std::string Tip(const plat::nid::Block& b) {
  return std::string(reinterpret_cast<const char*>(&b[plat::nid::kSzTip]));
}

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const components::EInvalidOperation& e) {
    return e.Message();
  }
  return "";
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetCurrent(&hl);
    ResetProcessState();
    components::InitApplication();
    owner = new components::TForm(components::Application);
    image.LoadFromBytes(std::string(res::Find("TrayIcon1.ico")));
  }
  void TearDown() override {
    ResetProcessState();
    plat::SetCurrent(nullptr);
  }
  TTaskTray* NewTray(bool registered = false) {
    auto* t = new TTaskTray(owner);
    t->SetIcon(&image);
    if (registered) t->SetRegistered(true);
    return t;
  }
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (const auto& e : TrayIdList) ids.push_back(e.first);
    return ids;
  }
  std::vector<std::uint32_t> Ops() {
    std::vector<std::uint32_t> ops;
    for (const auto& c : hl.tray.calls) ops.push_back(c.op);
    return ops;
  }
  plat::HeadlessPlatform hl;
  components::TForm* owner = nullptr;
  components::TIcon image;
};

using IdList = std::vector<std::string>;
using OpList = std::vector<std::uint32_t>;

TEST_F(TrayTest, IdsComeFromTheLastEntryAndSkipIdsInUse) {
  TTaskTray* t1 = NewTray();
  TTaskTray* t2 = NewTray();
  EXPECT_EQ(Ids(), (IdList{"1", "2"}));
  delete t1;
  EXPECT_EQ(Ids(), (IdList{"2"}));
  TTaskTray* t3 = NewTray();
  EXPECT_EQ(t3->IconID(), 3);
  delete t2;
  delete t3;
  EXPECT_EQ(NewTray()->IconID(), 1);  // all gone: 1 again
  TTaskTray* b = NewTray();
  b->SetIconID(7);
  EXPECT_EQ(Ids(), (IdList{"1", "7"}));
  EXPECT_EQ(NewTray()->IconID(), 8);
  // With entries 1, 7, 8: make the order end in a number below one in use.
  b->SetIconID(9);  // entries 1, 9, 8
  EXPECT_EQ(NewTray()->IconID(), 10);  // 8 + 1 is 9, in use: the next free one
  EXPECT_TRUE(hl.tray.calls.empty());
}

TEST_F(TrayTest, IconIdWritesThatAreRefused) {
  TTaskTray* a = NewTray(true);
  NewTray();
  hl.tray.calls.clear();
  EXPECT_EQ(ErrorOf([&] { a->SetIconID(0); }), "0以下は指定できません");
  EXPECT_EQ(ErrorOf([&] { a->SetIconID(-5); }), "0以下は指定できません");
  EXPECT_EQ(ErrorOf([&] { a->SetIconID(2); }), "同じアイコン識別子が有ります");
  a->SetIconID(1);  // the current id: nothing
  EXPECT_EQ(a->IconID(), 1);
  EXPECT_TRUE(a->Registered());
  EXPECT_EQ(Ids(), (IdList{"1", "2"}));
  EXPECT_TRUE(hl.tray.calls.empty());
}

TEST_F(TrayTest, NewIdOnAShownIconDeletesTheOldOneAndAddsTheNew) {
  TTaskTray* a = NewTray(true);
  TTaskTray* b = NewTray();
  hl.tray.calls.clear();
  a->SetIconID(5);
  ASSERT_EQ(Ops(), (OpList{plat::kNimDelete, plat::kNimAdd}));
  EXPECT_EQ(Get32(hl.tray.calls[0].block, 8), 1u);
  EXPECT_EQ(Get32(hl.tray.calls[1].block, 8), 5u);
  EXPECT_TRUE(a->Registered());
  hl.tray.calls.clear();
  b->SetIconID(3);  // not registered: the entry keeps its place, no shell call
  EXPECT_EQ(Ids(), (IdList{"5", "3"}));
  EXPECT_TRUE(hl.tray.calls.empty());
}

TEST_F(TrayTest, RegisteredAddsAndDeletesOnceAndFillsTheBlockAgain) {
  TTaskTray* t = NewTray();
  t->SetRegistered(true);
  t->SetRegistered(true);
  ASSERT_EQ(Ops(), (OpList{plat::kNimAdd}));
  auto check = [&](const plat::ShellCall& c) {
    EXPECT_EQ(Get32(c.block, 0), 88u);
    EXPECT_EQ(Get32(c.block, 4), static_cast<std::uint32_t>(SharedNotifyWindow->Handle()));
    EXPECT_EQ(Get32(c.block, 8), 1u);
    EXPECT_EQ(Get32(c.block, 12), 3u);
    EXPECT_EQ(Get32(c.block, 16), 1126u);
    EXPECT_NE(Get32(c.block, 20), 0u);
    EXPECT_EQ(Tip(c.block), "");
  };
  check(hl.tray.calls[0]);
  // The notification window: a zero-size child of the owner.
  const plat::WindowState& nw = hl.windows.Get(SharedNotifyWindow->Handle());
  EXPECT_EQ(nw.spec.parent, owner->Handle());
  EXPECT_EQ(nw.bounds.width, 0);
  t->SetRegistered(false);
  t->SetRegistered(false);
  hl.tray.calls.clear();
  t->SetRegistered(true);
  ASSERT_EQ(Ops(), (OpList{plat::kNimAdd}));
  check(hl.tray.calls[0]);
}

TEST_F(TrayTest, RegisteredWithoutAnImageIsRefused) {
  auto* t = new TTaskTray(owner);
  EXPECT_EQ(ErrorOf([&] { t->SetRegistered(true); }), "アイコンが指定されていません");
  EXPECT_FALSE(t->Registered());
  EXPECT_TRUE(hl.tray.calls.empty());
}

TEST_F(TrayTest, TipStringModifiesAndIsCutSafely) {
  TTaskTray* off = NewTray();
  off->SetTipString("abc");
  EXPECT_TRUE(hl.tray.calls.empty());
  TTaskTray* t = NewTray(true);
  hl.tray.calls.clear();
  t->SetTipString("abc");
  t->SetTipString("abc");
  ASSERT_EQ(Ops(), (OpList{plat::kNimModify}));
  EXPECT_EQ(Get32(hl.tray.calls[0].block, 12), 7u);
  EXPECT_EQ(Tip(hl.tray.calls[0].block), "abc");
  t->SetTipString("");
  EXPECT_EQ(Get32(hl.tray.calls.back().block, 12), 3u);

  const std::string kanji = "\x83\x7e";  // one double-byte character
  struct Case {
    std::string tip, sent;
  } cases[] = {
      {std::string(63, 'a'), std::string(63, 'a')},
      {std::string(64, 'b'), std::string(63, 'b')},
      {std::string(300, 'c'), std::string(63, 'c')},
      {std::string(62, 'd') + kanji, std::string(62, 'd')},  // never half a character
      {std::string(61, 'e') + kanji + "f", std::string(61, 'e') + kanji},
      // A tip that fits goes whole, even when its last byte is a lead byte.
      {"\x82", "\x82"},
      {"ab\x82", "ab\x82"},
      {std::string(61, 'g') + "\x82", std::string(61, 'g') + "\x82"},
      {std::string(62, 'h') + "\x82", std::string(62, 'h') + "\x82"},
      {std::string(63, 'i') + "\x82", std::string(63, 'i')},
  };
  for (const Case& c : cases) {
    t->SetTipString(c.tip);
    const auto& block = hl.tray.calls.back().block;
    EXPECT_EQ(Tip(block), c.sent) << c.tip.size();
    EXPECT_EQ(block[87], 0);
  }
}

TEST_F(TrayTest, IconWrites) {
  TTaskTray* t = NewTray(true);
  components::TIcon other;
  other.LoadFromBytes(std::string(res::Find("TrayIcon2.ico")));
  hl.tray.calls.clear();
  t->SetIcon(&other);
  EXPECT_EQ(Ops(), (OpList{plat::kNimModify, plat::kNimModify}));
  hl.tray.calls.clear();
  t->SetIcon(nullptr);
  EXPECT_EQ(Ops(), (OpList{plat::kNimModify, plat::kNimModify, plat::kNimDelete}));
  EXPECT_FALSE(t->Registered());

  TTaskTray* u = NewTray(true);
  hl.tray.filter = [](std::uint32_t op, const auto&) { return op != plat::kNimModify; };
  EXPECT_EQ(ErrorOf([&] { u->SetIcon(nullptr); }), "タスクトレイに登録できません");
}

TEST_F(TrayTest, RefusedAddLeavesItRegisteredAndTheNextUpdateAddsAgain) {
  hl.tray.filter = [](std::uint32_t, const auto&) { return false; };
  TTaskTray* t = NewTray();
  EXPECT_EQ(ErrorOf([&] { t->SetRegistered(true); }), "タスクトレイに登録できません");
  EXPECT_TRUE(t->Registered());
  EXPECT_FALSE(t->InTray());
  hl.tray.filter = nullptr;
  hl.tray.calls.clear();
  t->SetTipString("tip");
  EXPECT_EQ(Ops(), (OpList{plat::kNimAdd}));
  EXPECT_TRUE(t->InTray());
}

TEST_F(TrayTest, DesignStateCallsNothing) {
  auto* t = new TTaskTray(owner);
  t->SetDesigning(true);
  t->SetIcon(&image);
  t->SetRegistered(true);
  t->SetTipString("x");
  t->BeginLoading();
  t->EndLoading();
  EXPECT_TRUE(t->Registered());
  EXPECT_TRUE(hl.tray.calls.empty());
}

TEST_F(TrayTest, DestroyingAShownIconDeletesItAndItsEntry) {
  TTaskTray* t = NewTray(true);
  hl.tray.calls.clear();
  delete t;
  EXPECT_EQ(Ops(), (OpList{plat::kNimDelete}));
  EXPECT_TRUE(TrayIdList.empty());
  EXPECT_TRUE(hl.tray.Icons().empty());
}

// The notification window belongs to the owner of the first icon that registered. When that
// owner goes, the window goes with it; an icon of another owner registered later must name a
// window that exists, and its callbacks must reach it.
TEST_F(TrayTest, AnIconRegisteredAfterTheNotificationWindowsOwnerWentGetsALiveWindow) {
  auto* first = new components::TForm(components::Application);
  auto* a = new TTaskTray(first);
  a->SetIcon(&image);
  a->SetRegistered(true);
  const plat::Handle gone = Get32(hl.tray.calls.back().block, plat::nid::kHWnd);
  TTaskTray* b = NewTray();
  delete first;
  ASSERT_FALSE(hl.windows.Get(gone).alive);
  ASSERT_EQ(SharedNotifyWindow, nullptr) << "refers to the window its owner took along";
  int downs = 0;
  b->OnMouseDown = [&](components::TComponent*, TMouseButton, TShiftState, int, int) { ++downs; };
  b->SetRegistered(true);
  const plat::Handle window = Get32(hl.tray.calls.back().block, plat::nid::kHWnd);
  ASSERT_TRUE(hl.windows.Get(window).alive);
  hl.windows.Send(window, {EventKind::User, TrayCallbackMessage,
                           static_cast<std::uintptr_t>(b->IconID()), kTrayLeftDown});
  EXPECT_EQ(downs, 1);
}

// Icons without an owner leave their notification window to nobody: it goes with the last of them.
TEST_F(TrayTest, WithoutAnOwnerTheNotificationWindowGoesWithTheLastIcon) {
  std::vector<TTaskTray*> icons;
  for (int i = 0; i < 2; ++i) {
    icons.push_back(new TTaskTray(nullptr));
    icons.back()->SetIcon(&image);
    icons.back()->SetRegistered(true);
  }
  const plat::Handle window = Get32(hl.tray.calls.back().block, plat::nid::kHWnd);
  ASSERT_TRUE(hl.windows.Get(window).alive);
  delete icons[0];
  EXPECT_TRUE(hl.windows.Get(window).alive);  // the other icon still names it
  delete icons[1];
  EXPECT_FALSE(hl.windows.Get(window).alive);
  EXPECT_EQ(SharedNotifyWindow, nullptr);
}

// --- events and the notification window --------------------------------------------------------

class TrayEventsTest : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    t = NewTray(true);
    t2 = NewTray(true);
    auto log = [this](const char* who) {
      return [this, who](components::TComponent* s, TMouseButton b, TShiftState sh, int x, int y) {
        events.push_back(std::string(who) + (s == t ? "1" : "2") + " b" + std::to_string(b) + " s" +
                         std::to_string(sh) + " " + std::to_string(x) + "," + std::to_string(y));
      };
    };
    for (TTaskTray* x : {t, t2}) {
      x->OnMouseDown = log("down");
      x->OnMouseUp = log("up");
      x->OnDblClick = [this](components::TComponent* s, TMouseButton b) {
        events.push_back(std::string("dbl") + (s == t ? "1" : "2") + " b" + std::to_string(b));
      };
      x->OnMouseMove = [this](components::TComponent* s, TShiftState sh, int x, int y) {
        events.push_back(std::string("move") + (s == t ? "1" : "2") + " s" + std::to_string(sh) +
                         " " + std::to_string(x) + "," + std::to_string(y));
      };
    }
    hl.screen.SetCursorPos({300, 700});
  }
  std::intptr_t Callback(std::uintptr_t id, std::intptr_t mouse) {
    return hl.windows.Send(SharedNotifyWindow->Handle(), {EventKind::User, 1126, id, mouse});
  }
  TTaskTray* t = nullptr;
  TTaskTray* t2 = nullptr;
  std::vector<std::string> events;
};

TEST_F(TrayEventsTest, DispatchTable) {
  struct Row {
    std::intptr_t lParam;
    const char* event;  // nullptr: none
  } rows[] = {
      {512, "move1 s0 300,700"},   {513, "down1 b0 s8 300,700"}, {514, "up1 b0 s8 300,700"},
      {515, "dbl1 b0"},            {516, "down1 b1 s16 300,700"}, {517, "up1 b1 s16 300,700"},
      {518, "dbl1 b1"},            {519, "down1 b2 s32 300,700"}, {520, "up1 b2 s32 300,700"},
      {521, nullptr},              {0, nullptr},                  {511, nullptr},
      {522, nullptr},
  };
  for (const Row& r : rows) {
    events.clear();
    Callback(1, r.lParam);
    if (r.event)
      EXPECT_EQ(events, (std::vector<std::string>{r.event})) << r.lParam;
    else
      EXPECT_TRUE(events.empty()) << r.lParam;
  }
  events.clear();
  Callback(2, kTrayLeftDown);
  Callback(99, kTrayLeftDown);  // no such icon
  EXPECT_EQ(events, (std::vector<std::string>{"down2 b0 s8 300,700"}));
}

TEST_F(TrayEventsTest, DoubleClickSequenceAndTheCursorAtEachCallback) {
  int step = 0;
  for (std::intptr_t m : {kTrayLeftDown, kTrayLeftUp, kTrayLeftDouble, kTrayLeftUp}) {
    hl.screen.SetCursorPos({10 * ++step, 5});
    Callback(1, m);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"down1 b0 s8 10,5", "up1 b0 s8 20,5", "dbl1 b0",
                                              "up1 b0 s8 40,5"}));
}

TEST_F(TrayEventsTest, CallbacksDuringADispatchAreDroppedAndAnErrorClearsTheFlag) {
  t->OnMouseDown = [this](components::TComponent*, TMouseButton, TShiftState, int, int) {
    events.push_back("outer");
    Callback(2, kTrayLeftDown);  // arrives inside the first dispatch
    Callback(1, kTrayLeftUp);
    throw components::EInvalidOperation("タスクトレイに登録できません");
  };
  Callback(1, kTrayLeftDown);
  EXPECT_EQ(events, (std::vector<std::string>{"outer"}));
  EXPECT_FALSE(DispatchBusy);
  ASSERT_EQ(hl.boxes.shown.size(), 1u);
  EXPECT_EQ(hl.boxes.shown[0].text, "タスクトレイに登録できません.");
  events.clear();
  Callback(2, kTrayLeftUp);
  EXPECT_EQ(events, (std::vector<std::string>{"up2 b0 s8 300,700"}));
}

TEST_F(TrayEventsTest, PressBringsTheOwnerFormForwardAndRunsWaitingMessagesFirst) {
  bool tickSeen = false;
  components::TTimer timer(nullptr);
  timer.SetInterval(100);
  timer.SetOnTimer([&](components::TComponent*) { tickSeen = true; });
  hl.clock.Advance(100);  // a tick waits in the queue
  t->OnMouseDown = [&](components::TComponent*, TMouseButton, TShiftState, int, int) {
    EXPECT_TRUE(tickSeen);
    EXPECT_EQ(hl.windows.foregroundLog, (std::vector<plat::Handle>{owner->Handle()}));
  };
  Callback(1, kTrayLeftDown);
  EXPECT_TRUE(tickSeen);
  // Also without a handler.
  hl.windows.foregroundLog.clear();
  t2->OnMouseDown = nullptr;
  Callback(2, kTrayRightDown);
  EXPECT_EQ(hl.windows.foregroundLog.size(), 1u);
  // An owner that is not a form: neither.
  hl.windows.foregroundLog.clear();
  components::TComponent plain(nullptr);
  TTaskTray loose(&plain);
  loose.FireMouseDown(mbLeft, ssLeft, 0, 0);
  EXPECT_TRUE(hl.windows.foregroundLog.empty());
}

TEST_F(TrayEventsTest, MenusShowAfterTheHandlerForTheirButtonOnly) {
  auto* left = new components::TPopupMenu(owner);
  auto* right = new components::TPopupMenu(owner);
  left->OnPopup = [this](int x, int y) { events.push_back("L " + std::to_string(x) + "," + std::to_string(y)); };
  right->OnPopup = [this](int, int) { events.push_back("R"); };
  t->SetPopupMenuL(left);
  t->SetPopupMenuR(right);
  Callback(1, kTrayLeftDown);
  Callback(1, kTrayRightDown);
  Callback(1, kTrayMiddleDown);
  EXPECT_EQ(events, (std::vector<std::string>{"down1 b0 s8 300,700", "L 300,700",
                                              "down1 b1 s16 300,700", "R",
                                              "down1 b2 s32 300,700"}));
  t->SetPopupMenuR(left);
  delete left;
  EXPECT_EQ(t->PopupMenuL(), nullptr);
  EXPECT_EQ(t->PopupMenuR(), nullptr);
}

// --- the program's tray indication -------------------------------------------------------------

class TrayProgramTest : public ProgramTest {
 protected:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Calls() {  // (op, uID)
    std::vector<std::pair<std::uint32_t, std::uint32_t>> v;
    for (const auto& c : hl.tray.calls) v.push_back({c.op, Get32(c.block, 8)});
    return v;
  }
  using Calls_ = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  void Callback(std::uintptr_t id, std::intptr_t mouse) {
    hl.windows.Send(SharedNotifyWindow->Handle(), {EventKind::User, 1126, id, mouse});
  }
};

// One icon in the shell for the whole run: added once at the start, its picture changed at each
// flip, added again (with the active slot's picture) at a new taskbar, deleted once at the end;
// one identity (the notification window and id 1) throughout.
TEST_F(TrayProgramTest, OneIconForTheWholeRunChangesItsPicture) {
  std::vector<std::optional<Slot>> pictures;  // after each flip
  Run({[&] {
    ASSERT_EQ(Calls(), (Calls_{{plat::kNimAdd, 1}}));
    EXPECT_EQ(TraySlot(), Slot::A);
    hl.clipboard.SetText("a");
    Pass(100);
    for (int i = 0; i < 20; ++i) {
      if (i == 10) {
        hl.tray.RestartShell();
        hl.windows.Send(Form1->Handle(), {EventKind::TaskbarCreated});
        EXPECT_EQ(TraySlot(), Slot::A) << "re-added with the active slot's picture";
      }
      hl.keys.SetDown(plat::kVkControl, true);
      hl.keys.SetDown(plat::kVkShift, true);
      Pass(100);
      hl.keys.SetDown(plat::kVkShift, false);
      hl.keys.SetDown(plat::kVkControl, false);
      Pass(300);
      EXPECT_EQ(Form1->Edit1->Text(), i % 2 ? "A" : "B") << "flip " << i;
      pictures.push_back(TraySlot());
    }
  }});
  Calls_ want{{plat::kNimAdd, 1}};
  for (int i = 0; i < 20; ++i) {
    if (i == 10) want.push_back({plat::kNimAdd, 1});
    want.push_back({plat::kNimModify, 1});
  }
  want.push_back({plat::kNimDelete, 1});
  EXPECT_EQ(Calls(), want);
  for (std::size_t i = 0; i < pictures.size(); ++i)
    EXPECT_EQ(pictures[i], i % 2 ? Slot::A : Slot::B) << "after flip " << i;
  const std::uint32_t window = Get32(hl.tray.calls[0].block, 4);
  for (const auto& c : hl.tray.calls) {
    EXPECT_EQ(Get32(c.block, 0), 88u);
    EXPECT_EQ(Get32(c.block, 4), window);
    EXPECT_EQ(Get32(c.block, 16), 1126u);
  }
  EXPECT_TRUE(hl.tray.Icons().empty());  // the icon leaves with the program
  EXPECT_TRUE(hl.boxes.shown.empty());
}

// Under Wine, a top-level window made while the shell docks a new icon can leave the icon blank
// and deaf to clicks (docs/wine-tray.md): every top-level window the program has is made before
// the add, and a flip adds nothing.
TEST_F(TrayProgramTest, MakesNoTopLevelWindowAfterAnAdd) {
  std::vector<std::vector<plat::Handle>> atAdds;
  hl.tray.filter = [&](std::uint32_t op, const auto&) {
    if (op == plat::kNimAdd) atAdds.push_back(TopLevelWindows());
    return true;
  };
  Run({[&] {
    ASSERT_TRUE(Form1->SwitchSlot());
    ASSERT_TRUE(Form1->SwitchSlot());
    ASSERT_EQ(atAdds.size(), 1u);
    EXPECT_EQ(atAdds[0], TopLevelWindows());
  }});
}

// A right press shows the viewer and a double-click the exit dialog, whichever slot is active:
// the callbacks come with the one icon's id.
TEST_F(TrayProgramTest, RightPressShowsTheMainWindowAndDoubleClickTheDialog) {
  Run({[&] {
    for (const char* slot : {"A", "B"}) {
      SCOPED_TRACE(slot);
      if (Form1->Edit1->Text() != slot) {
        ASSERT_TRUE(Form1->SwitchSlot());
      }
      Form1->Hide();
      Form2->Hide();
      Callback(1, kTrayLeftDown);  // nothing
      Callback(1, kTrayMiddleDown);  // nothing
      EXPECT_FALSE(hl.IsVisible(Form1->Handle()));
      Callback(1, kTrayRightDown);
      EXPECT_TRUE(hl.IsVisible(Form1->Handle()));
      EXPECT_EQ(hl.windows.Top(), Form1->Handle());
      for (std::intptr_t m : {kTrayLeftDown, kTrayLeftUp, kTrayLeftDouble, kTrayLeftUp}) Callback(1, m);
      EXPECT_TRUE(hl.IsVisible(Form2->Handle()));
      EXPECT_EQ(hl.windows.Active(), Form2->Handle());
      EXPECT_EQ(Form1->Edit1->Text(), slot);
    }
  }});
}

// At logon the shell may refuse the first add, or time out, for a while: the program runs
// meanwhile (copies land, the chord flips, marker and clipboard agree), shows nothing, asks again
// every 2 s and at every new taskbar, and once the icon is in, it shows the active slot. Only a
// shell that still refuses after 60 s gets the error, and the run ends with 0.
TEST_F(TrayProgramTest, AnAddRefusedAtStartIsAskedAgainUntilTheShellTakesIt) {
  const struct {
    const char* name;
    std::uint64_t refusedMs;  // from the start
    bool taskbarCreated;      // a new taskbar is announced when the shell is ready
    std::uint64_t inBy;       // the icon is in by then
    int adds;                 // the shell was asked this often
  } cases[] = {
      {"ready after 3 s", 3000, false, 4000, 3},  // at 0, 2 and 4 s
      {"ready after 3 s with a new taskbar", 3000, true, 3000, 3},  // at 0, 2 and 3 s
      {"ready after 59 s", 59000, false, 60000, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProcessState();
    hl = plat::HeadlessPlatform();
    plat::SetCurrent(&hl);
    int adds = 0;
    hl.tray.filter = [&](std::uint32_t op, const auto&) {
      if (op == plat::kNimAdd) ++adds;
      return hl.clock.Now() >= c.refusedMs;
    };
    EXPECT_EQ(Run({[&] {
                hl.clipboard.SetText("copied while waiting");
                Pass(100);
                EXPECT_EQ(Form1->Memo1->Text(), "copied while waiting");
                hl.keys.SetDown(plat::kVkControl, true);
                hl.keys.SetDown(plat::kVkShift, true);
                Pass(100);
                hl.keys.SetDown(plat::kVkShift, false);
                hl.keys.SetDown(plat::kVkControl, false);
                Pass(100);
                EXPECT_EQ(Form1->Edit1->Text(), "B");
                EXPECT_EQ(hl.clipboard.Text(), "");
                EXPECT_TRUE(hl.tray.Icons().empty());
                while (hl.clock.Now() < c.refusedMs) Pass(100);
                if (c.taskbarCreated) hl.windows.Send(Form1->Handle(), {EventKind::TaskbarCreated});
                while (hl.clock.Now() < c.inBy) Pass(100);
                EXPECT_EQ(TraySlot(), Slot::B) << "in, with the active slot's picture";
                EXPECT_EQ(adds, c.adds) << "every 2 s from the start, and at the new taskbar";
                EXPECT_FALSE(Form1->TrayTimer->Enabled());
                ASSERT_TRUE(Form1->SwitchSlot());
                EXPECT_EQ(TraySlot(), Slot::A);
              }}),
              0);
    EXPECT_TRUE(hl.boxes.shown.empty());
  }
}

TEST_F(TrayProgramTest, AnAddStillRefusedAfter60sShowsTheErrorAndEndsWithZero) {
  hl.tray.filter = [](std::uint32_t op, const auto&) { return op != plat::kNimAdd; };
  std::uint64_t shownAt = 0;
  hl.boxes.onShow = [&](const plat::BoxRecord&) { shownAt = hl.clock.Now(); };
  EXPECT_EQ(Run({[&] {
              while (Form1 && hl.clock.Now() < 70000) Pass(100);
            }}),
            0);
  ASSERT_EQ(hl.boxes.shown.size(), 1u);
  EXPECT_EQ(hl.boxes.shown[0].text, "タスクトレイに登録できません.");
  EXPECT_GE(shownAt, 60000u);
  EXPECT_LE(shownAt, 62000u);
  EXPECT_TRUE(hl.tray.Icons().empty());
  for (plat::Handle h : hl.windows.All())
    EXPECT_FALSE(hl.windows.Get(h).alive && hl.windows.Get(h).visible);
}

// A shell that refuses the new picture at a flip would go on showing the other slot's: the icon
// is taken out and added anew with the right one. A shell that refuses that too leaves no icon
// (none that names the wrong slot), the error shows once, and the next new taskbar adds it.
TEST_F(TrayProgramTest, ARefusedPictureChangeNeverLeavesTheOtherSlotsPicture) {
  for (const bool addRefusedToo : {false, true}) {
    SCOPED_TRACE(addRefusedToo ? "the add refused too" : "the add taken");
    ResetProcessState();
    hl = plat::HeadlessPlatform();
    plat::SetCurrent(&hl);
    Run({[&] {
      hl.clipboard.SetText("a");
      Pass(100);
      hl.tray.filter = [&](std::uint32_t op, const auto&) {
        return op == plat::kNimDelete || (op == plat::kNimAdd && !addRefusedToo);
      };
      hl.tray.calls.clear();
      hl.keys.SetDown(plat::kVkControl, true);
      hl.keys.SetDown(plat::kVkShift, true);
      Pass(100);
      hl.keys.SetDown(plat::kVkShift, false);
      Pass(TSwitchChord::kSampleMs);  // the release flips
      EXPECT_EQ(Calls(), (Calls_{{plat::kNimModify, 1}, {plat::kNimDelete, 1}, {plat::kNimAdd, 1}}));
      EXPECT_EQ(Form1->Edit1->Text(), "B");
      EXPECT_EQ(hl.clipboard.Text(), "");
      EXPECT_EQ(hl.windows.Get(Form1->Memo2->Handle()).background, components::clWindow);
      EXPECT_EQ(TraySlot(), addRefusedToo ? std::nullopt : std::optional<Slot>(Slot::B));
      ASSERT_EQ(hl.boxes.shown.size(), addRefusedToo ? 1u : 0u);
      for (const plat::BoxRecord& box : hl.boxes.shown)
        EXPECT_EQ(box.text, "タスクトレイに登録できません.");
      // Ctrl is still held: no second switch.
      Pass(100);
      EXPECT_EQ(Form1->Edit1->Text(), "B");
      hl.keys.SetDown(plat::kVkControl, false);
      EXPECT_EQ(Form1->Memo1->Text(), "a");
      hl.tray.filter = nullptr;
      hl.windows.Send(Form1->Handle(), {EventKind::TaskbarCreated});
      EXPECT_EQ(TraySlot(), Slot::B);
      EXPECT_EQ(hl.boxes.shown.size(), addRefusedToo ? 1u : 0u);
    }});
  }
}

TEST_F(TrayProgramTest, RebuiltNotificationAreaGetsTheIconBack) {
  Run({[&] {
    for (const Slot slot : {Slot::A, Slot::B}) {
      SCOPED_TRACE(MarkerOf(slot));
      if (Form1->ActiveSlot() != slot) {
        ASSERT_TRUE(Form1->SwitchSlot());
      }
      hl.tray.RestartShell();
      hl.tray.calls.clear();
      hl.windows.Send(Form1->Handle(), {EventKind::TaskbarCreated});
      ASSERT_EQ(Calls(), (Calls_{{plat::kNimAdd, 1}}));
      EXPECT_EQ(Get32(hl.tray.calls[0].block, 0), 88u);
      EXPECT_EQ(Get32(hl.tray.calls[0].block, 16), 1126u);
      EXPECT_EQ(TraySlot(), slot);
    }
    EXPECT_TRUE(hl.boxes.shown.empty());
  }});
}

// Anybody may broadcast "TaskbarCreated", and Windows does when no icon was lost: the shell
// still holds the icon and refuses to add it again. Nothing may change for the user.
TEST_F(TrayProgramTest, StrayTaskbarCreatedKeepsExactlyTheMarkersIcon) {
  for (const char* slot : {"A", "B"}) {
    for (int broadcasts : {1, 7}) {
      SCOPED_TRACE(std::string(slot) + " x" + std::to_string(broadcasts));
      ResetProcessState();
      hl = plat::HeadlessPlatform();
      Run({[&] {
        auto oneIconOfTheMarker = [&] { EXPECT_EQ(TraySlot(), Form1->ActiveSlot()); };
        if (slot[0] == 'B') {
          ASSERT_TRUE(Form1->SwitchSlot());
        }
        for (int i = 0; i < broadcasts; ++i) {
          hl.windows.Send(Form1->Handle(), {EventKind::TaskbarCreated});
          oneIconOfTheMarker();
        }
        // The ordinary switches send what they always send.
        for (int i = 0; i < 4; ++i) {
          hl.tray.calls.clear();
          ASSERT_TRUE(Form1->SwitchSlot());
          EXPECT_EQ(Calls(), (Calls_{{plat::kNimModify, 1}}));
          oneIconOfTheMarker();
        }
        EXPECT_TRUE(hl.boxes.shown.empty());
      }});
    }
  }
}

// A shell that holds the icon no more and refuses it too: the error shows, and the next
// broadcast tries a whole add again.
TEST_F(TrayProgramTest, IconRefusedAfterABroadcastIsAddedByTheNext) {
  Run({[&] {
    hl.tray.RestartShell();
    hl.tray.filter = [](std::uint32_t, const auto&) { return false; };
    hl.windows.Send(Form1->Handle(), {EventKind::TaskbarCreated});
    ASSERT_EQ(hl.boxes.shown.size(), 1u);
    EXPECT_EQ(hl.boxes.shown[0].text, "タスクトレイに登録できません.");
    hl.tray.filter = nullptr;
    hl.tray.calls.clear();
    hl.windows.Send(Form1->Handle(), {EventKind::TaskbarCreated});
    EXPECT_EQ(Calls(), (Calls_{{plat::kNimAdd, 1}}));
    ASSERT_EQ(hl.tray.Icons().size(), 1u);
  }});
}

}  // namespace
