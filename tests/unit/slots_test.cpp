// Switching, capture, the 100 ms poll and the Ctrl+Shift chord, on the virtual clock.
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "platform/clipboard_reader.h"
#include "program_fixture.h"

namespace {

using plat::EventKind;
constexpr int kCtrl = plat::kVkControl;
constexpr int kShift = plat::kVkShift;

class SlotsTest : public ProgramTest {
 protected:
  // Runs the test body inside a running program.
  void Inside(std::function<void()> body) {
    bool ran = false;
    EXPECT_EQ(Run({[&] {
                body();
                ran = true;
              }}),
              0);
    EXPECT_TRUE(ran);
  }
  void Tick() { Pass(100); }
  void Chord(bool down) {
    hl.keys.SetDown(kCtrl, down);
    hl.keys.SetDown(kShift, down);
  }
  // A bare chord as a user makes it: both keys down until a tick has seen them, then up. It
  // flips at the release, which the faster look sees within one of its periods.
  void TapChord() {
    Chord(true);
    Tick();
    Chord(false);
    Pass(TSwitchChord::kSampleMs);
  }
  std::string Marker() { return Form1->Edit1->Text(); }
  // For a table of cases: each in a process of its own.
  void NewProcess() {
    ResetProcessState();
    hl = plat::HeadlessPlatform();
  }
  // Slot A holds a, slot B holds b, A is active and on the clipboard.
  void FillBothSlots(const std::string& a, const std::string& b) {
    hl.clipboard.SetText(b);
    Tick();
    ASSERT_TRUE(Form1->SwitchSlot());  // to B, which captures b next
    hl.clipboard.SetText(b);
    Tick();
    hl.clipboard.SetText(a);
    ASSERT_TRUE(Form1->SwitchSlot());  // back to A
    hl.clipboard.SetText(a);
    Tick();
    ASSERT_EQ(Form1->Memo1->Text(), a);
    ASSERT_EQ(Form1->Memo2->Text(), b);
    ASSERT_EQ(Marker(), "A");
  }
};

// Key sequences as a person types them, on the virtual clock: ticks come at 100, 200, ... ms of
// each case, and the faster look every 10 ms from the tick that first sees both keys down.
struct KeyStep {
  int at;                // ms from the start of the case
  std::vector<int> vks;  // pressed or let go together (a left or right key with its generic one)
  enum How { Down, Up, Tap } how;  // Tap: down and up again between two looks
};

// When a flip may come: after `after` ms and no later than `by` ms.
struct FlipWindow {
  int after, by;
};

struct ChordCase {
  const char* name;
  std::vector<KeyStep> steps;
  std::vector<FlipWindow> flips;
  int end;  // ms the case runs
};

constexpr int kV = 'V', kAlt = plat::kVkMenu, kWin = 0x5B, kLButton = 0x01;
constexpr int kLShift = 0xA0, kRControl = 0xA3, kImeKey = 0xF3;  // 半角/全角

// Ctrl down at 120, Shift at 130, Shift up at `shiftUp`, Ctrl up 10 ms later.
std::vector<KeyStep> BareChord(int shiftUp) {
  return {{120, {kCtrl}, KeyStep::Down},
          {130, {kShift}, KeyStep::Down},
          {shiftUp, {kShift}, KeyStep::Up},
          {shiftUp + 10, {kCtrl}, KeyStep::Up}};
}

// The bare chord with more steps among its own.
std::vector<KeyStep> With(std::vector<KeyStep> steps, std::vector<KeyStep> more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

const ChordCase kChordCases[] = {
    // Bare chords: one flip at the release, or once a second while held.
    {"tap of 50 ms between two ticks",
     {{120, {kCtrl}, KeyStep::Down},
      {125, {kShift}, KeyStep::Down},
      {175, {kShift}, KeyStep::Up},
      {180, {kCtrl}, KeyStep::Up}},
     {{180, 200}},
     600},
    {"tap of 200 ms", BareChord(335), {{335, 345}}, 800},
    {"tap of 900 ms", BareChord(1035), {{1035, 1045}}, 1600},
    {"Shift first, then Ctrl",
     {{120, {kShift}, KeyStep::Down},
      {130, {kCtrl}, KeyStep::Down},
      {335, {kCtrl}, KeyStep::Up},
      {345, {kShift}, KeyStep::Up}},
     {{335, 345}},
     800},
    {"right Ctrl and left Shift",
     {{120, {kRControl, kCtrl}, KeyStep::Down},
      {130, {kLShift, kShift}, KeyStep::Down},
      {335, {kLShift, kShift}, KeyStep::Up},
      {345, {kRControl, kCtrl}, KeyStep::Up}},
     {{335, 345}},
     800},
    // First seen at 200: held flips come at the 10th tick after that, and the 20th, ...
    {"hold of 1.0 s", BareChord(1135), {{1135, 1145}}, 2000},
    {"hold of 2.5 s", BareChord(2635), {{1190, 1200}, {2190, 2200}}, 3500},
    {"hold of 3.2 s", BareChord(3335), {{1190, 1200}, {2190, 2200}, {3190, 3200}}, 4000},
    {"two taps half a second apart",
     With(BareChord(335), {{620, {kCtrl}, KeyStep::Down},
                           {630, {kShift}, KeyStep::Down},
                           {835, {kShift}, KeyStep::Up},
                           {845, {kCtrl}, KeyStep::Up}}),
     {{335, 345}, {835, 845}},
     1400},
    {"Shift let go and pressed again while Ctrl stays down",
     {{120, {kCtrl}, KeyStep::Down},
      {130, {kShift}, KeyStep::Down},
      {335, {kShift}, KeyStep::Up},
      {520, {kShift}, KeyStep::Down},
      {735, {kShift}, KeyStep::Up},
      {900, {kCtrl}, KeyStep::Up}},
     {{335, 345}, {735, 745}},
     1400},
    {"an IME key whose release never comes",
     With(BareChord(335), {{50, {kImeKey}, KeyStep::Down}}),
     {{335, 345}},
     800},
    // Another application's shortcut: nothing flips, however the other key comes in.
    {"a key down before the chord",
     With(BareChord(435), {{100, {kV}, KeyStep::Down}, {500, {kV}, KeyStep::Up}}),
     {},
     1000},
    {"a key down during the chord (Ctrl+Shift+V)",
     With(BareChord(435), {{280, {kV}, KeyStep::Down}, {340, {kV}, KeyStep::Up}}),
     {},
     1000},
    {"a key down when the chord is first seen",
     With(BareChord(435), {{150, {kV}, KeyStep::Down}, {260, {kV}, KeyStep::Up}}),
     {},
     1000},
    {"a key tapped between two looks", With(BareChord(435), {{255, {kV}, KeyStep::Tap}}), {},
     1000},
    {"a key down in the last moment before the release",
     With(BareChord(435), {{433, {kV}, KeyStep::Tap}}), {}, 1000},
    {"Alt", With(BareChord(435), {{250, {kAlt}, KeyStep::Down}, {300, {kAlt}, KeyStep::Up}}), {},
     1000},
    {"the Windows key",
     With(BareChord(435), {{250, {kWin}, KeyStep::Down}, {300, {kWin}, KeyStep::Up}}), {}, 1000},
    {"a mouse button (Ctrl+Shift+click)",
     With(BareChord(435), {{250, {kLButton}, KeyStep::Down}, {300, {kLButton}, KeyStep::Up}}),
     {},
     1000},
    {"a key held through a long hold",
     With(BareChord(2635), {{150, {kV}, KeyStep::Down}, {2700, {kV}, KeyStep::Up}}), {}, 3200},
    // Not the chord at all.
    {"Ctrl alone", {{120, {kCtrl}, KeyStep::Down}, {500, {kCtrl}, KeyStep::Up}}, {}, 800},
    {"Shift alone", {{120, {kShift}, KeyStep::Down}, {500, {kShift}, KeyStep::Up}}, {}, 800},
    {"Ctrl, then Shift after Ctrl was let go",
     {{120, {kCtrl}, KeyStep::Down},
      {180, {kCtrl}, KeyStep::Up},
      {320, {kShift}, KeyStep::Down},
      {500, {kShift}, KeyStep::Up}},
     {},
     800},
};

TEST_F(SlotsTest, OnlyABareChordFlipsAtItsReleaseOrOnceASecondWhileHeld) {
  for (const ChordCase& c : kChordCases) {
    SCOPED_TRACE(c.name);
    NewProcess();
    Inside([&] {
      FillBothSlots("a", "b");
      Tick();
      const std::uint64_t start = hl.clock.Now();
      ASSERT_EQ(start % 100, 0u) << "ticks come at whole hundreds of ms";
      const int writes = hl.clipboard.writes;
      std::vector<int> flippedAt;
      std::string marker = Marker();
      for (int t = 0; t < c.end; ++t) {
        for (const KeyStep& step : c.steps) {
          if (step.at != t) continue;
          for (int vk : step.vks) {
            if (step.how == KeyStep::Tap) hl.keys.Tap(vk);
            else hl.keys.SetDown(vk, step.how == KeyStep::Down);
          }
        }
        Pass(1);
        if (Marker() != marker) {
          marker = Marker();
          flippedAt.push_back(static_cast<int>(hl.clock.Now() - start));
          // Every flip leaves the marker and the clipboard naming the same slot.
          EXPECT_EQ(hl.clipboard.Text(), marker == "A" ? "a" : "b") << "at " << flippedAt.back();
        }
      }
      ASSERT_EQ(flippedAt.size(), c.flips.size()) << ::testing::PrintToString(flippedAt);
      for (std::size_t i = 0; i < c.flips.size(); ++i) {
        EXPECT_GT(flippedAt[i], c.flips[i].after) << "flip " << i;
        EXPECT_LE(flippedAt[i], c.flips[i].by) << "flip " << i;
      }
      // A shortcut never touches the clipboard; a flip writes it once.
      EXPECT_EQ(hl.clipboard.writes - writes, static_cast<int>(c.flips.size()));
      EXPECT_EQ(Form1->Memo1->Text(), "a");
      EXPECT_EQ(Form1->Memo2->Text(), "b");
      EXPECT_FALSE(Form1->ChordTimer->Enabled()) << "the faster look outlived the chord";
    });
  }
}

// While nothing is typed or clicked, a tick asks no key at all; after any input it asks every
// key once, so that the next tick's reports cover only the time since. The faster look runs only
// while both keys of the chord are down.
TEST_F(SlotsTest, IdleTicksAskNoKeyAndTheFasterLookRunsOnlyWhileTheChordIsDown) {
  Inside([&] {
    auto queriesOfOneTick = [&] {
      hl.keys.queries.clear();
      Tick();
      return hl.keys.queries;
    };
    using Q = std::vector<int>;
    const Q first = queriesOfOneTick();
    EXPECT_GT(first.size(), 200u) << "the first look makes every report fresh";
    EXPECT_EQ(Q(first.begin(), first.begin() + 2), (Q{kCtrl, kShift}));
    EXPECT_EQ(std::count(first.begin(), first.end(), 'V'), 1);
    EXPECT_EQ(std::count(first.begin(), first.end(), 0x01), 1);  // the left mouse button
    for (int i = 0; i < 20; ++i) ASSERT_EQ(queriesOfOneTick(), Q{}) << "idle tick " << i;
    hl.keys.SetDown(kCtrl, true);
    EXPECT_EQ(queriesOfOneTick().size(), first.size());
    EXPECT_FALSE(Form1->ChordTimer->Enabled());
    EXPECT_EQ(queriesOfOneTick(), Q{}) << "Ctrl held, nothing else";
    hl.keys.SetDown(kShift, true);
    EXPECT_EQ(queriesOfOneTick().size(), first.size());
    EXPECT_TRUE(Form1->ChordTimer->Enabled());
    EXPECT_EQ(Form1->ChordTimer->Interval(), TSwitchChord::kSampleMs);
    Chord(false);
    Pass(TSwitchChord::kSampleMs);
    EXPECT_FALSE(Form1->ChordTimer->Enabled());
    EXPECT_EQ(Marker(), "B");
    queriesOfOneTick();
    EXPECT_EQ(queriesOfOneTick(), Q{});
    EXPECT_EQ(Marker(), "B");
  });
}

// Nothing typed before the program started flips it: a Ctrl+Shift shortcut's "went down" reports
// are still there at its first look.
TEST_F(SlotsTest, AChordTypedBeforeTheStartDoesNotFlip) {
  hl.keys.Tap(kCtrl);
  hl.keys.Tap(kShift);
  hl.clipboard.SetText("the user's");
  hl.clock.Advance(3000);
  Inside([&] {
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(Marker(), "A");
    EXPECT_EQ(hl.clipboard.Text(), "the user's");
    EXPECT_EQ(Form1->Memo1->Text(), "the user's");
  });
}

// Copies made just before a flip, as they happen: each lands in slot A, the slot active when it
// was made, and only then does the flip put slot B's text on the clipboard; the marker, the icon
// and the clipboard then name slot B together, and the flip's own write is not read back. Ticks
// come at 100, 200, ... ms of each case; each runs with the system's notices of clipboard
// changes and without them (the tick, or the flip itself, finds the copy).
struct TimedCopy {
  int at;
  std::vector<plat::HeadlessClipboard::Item> items;  // rendersAt: ms after the copy (0: at once)
  int writerHoldsMs = 0;  // its writer keeps the clipboard open this long after the copy
};
struct TimelineCase {
  const char* name;
  std::vector<TimedCopy> copies;
  plat::HeadlessClipboard::ReadTiming timing;
  int chordDownAt;  // -1: no chord
  int releaseAt;    // the chord's release, or the click on slot B's view
  const char* slotA;
  FlipWindow flip;
  int end = 1200;
};

const TimelineCase kTimelines[] = {
    {"a copy in the release's tick", {{140, {{plat::kCfText, "new"}}}}, {}, 10, 160, "new",
     {159, 170}},
    {"a copy one tick before the release", {{40, {{plat::kCfText, "new"}}}}, {}, 10, 160, "new",
     {159, 170}},
    {"a copy its writer holds open across the release",
     {{140, {{plat::kCfText, "new"}}, 800}}, {}, 10, 160, "new", {939, 1000}},
    {"a slow read across the release", {{140, {{plat::kCfText, "new"}}}}, {0, 300, 200}, 10, 160,
     "new", {639, 660}},
    {"a second copy while the flip waits for the first's read",
     {{140, {{plat::kCfText, "first"}}}, {300, {{plat::kCfText, "second"}}}}, {0, 200, 0}, 10,
     160, "second", {539, 560}},
    {"an owner that hangs across the release",
     {{140, {{plat::kCfText, "late", true, 30000}}}}, {}, 10, 160, "a",
     {139 + plat::kOwnerRenderWaitMs, 160 + plat::kOwnerRenderWaitMs}, 31000},
    {"a click on the inactive view right after a copy", {{140, {{plat::kCfText, "new"}}}},
     {0, 50, 50}, -1, 150, "new", {239, 250}},
};

TEST_F(SlotsTest, NoCopyIsOvertakenByAFlip) {
  for (const TimelineCase& c : kTimelines) {
    for (const bool notices : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (notices ? "" : ", no change notices"));
      NewProcess();
      hl.clipboard.changeNotices = notices;
      Inside([&] {
        FillBothSlots("a", "b");
        Tick();
        hl.clipboard.readTiming = c.timing;
        const std::uint64_t start = hl.clock.Now();
        ASSERT_EQ(start % 100, 0u);
        std::vector<int> flippedAt;
        int readsAtFlip = 0;
        for (int t = 0; t < c.end; ++t) {
          for (const TimedCopy& copy : c.copies) {
            if (copy.at == t) {
              std::vector<plat::HeadlessClipboard::Item> items = copy.items;
              for (auto& item : items)
                if (item.rendersAt) item.rendersAt += hl.clock.Now();
              if (copy.writerHoldsMs) hl.clipboard.Hold(true);
              hl.clipboard.Set(items);
            }
            if (copy.writerHoldsMs && copy.at + copy.writerHoldsMs == t) hl.clipboard.Hold(false);
          }
          if (t == c.chordDownAt) Chord(true);
          if (t == c.releaseAt) {
            if (c.chordDownAt >= 0) Chord(false);
            else hl.windows.Send(Form1->Memo2->Handle(), {EventKind::Click});
          }
          Pass(1);
          if (flippedAt.empty() && Marker() == "B") {
            flippedAt.push_back(static_cast<int>(hl.clock.Now() - start));
            readsAtFlip = hl.clipboard.reads;
            EXPECT_EQ(hl.clipboard.Text(), "b") << "the flip's write";
            EXPECT_EQ(Form1->Memo1->Text(), c.slotA) << "taken before the flip";
          }
        }
        ASSERT_EQ(flippedAt.size(), 1u);
        EXPECT_GT(flippedAt[0], c.flip.after);
        EXPECT_LE(flippedAt[0], c.flip.by);
        EXPECT_EQ(Form1->Memo1->Text(), c.slotA);
        EXPECT_EQ(Form1->Memo2->Text(), "b");
        EXPECT_EQ(Marker(), "B");
        EXPECT_EQ(hl.clipboard.Text(), "b");
        EXPECT_EQ(TraySlot(), Slot::B) << "the icon shows slot B";
        EXPECT_EQ(hl.clipboard.reads, readsAtFlip) << "the flip's write was read back";
        EXPECT_TRUE(hl.boxes.shown.empty());
      });
    }
  }
}

TEST_F(SlotsTest, CaptureFollowsTheClipboardByteForByte) {
  const std::string cases[] = {"abc", "ABC", "ABC\r\n", "ABC\n", "ABC ", "\x83\x7e\x83\x8b",
                               std::string(1, '\x01'), std::string(100000, '\xff')};
  Inside([&] {
    Tick();
    for (const std::string& text : cases) {
      hl.clipboard.SetText(text);
      Tick();
      EXPECT_EQ(Form1->Memo1->Text(), text);
      EXPECT_EQ(Form1->Memo2->Text(), "");  // the inactive view is never touched
    }
    // A text with a zero byte counts up to it.
    hl.clipboard.SetText(std::string("cut\0here", 8));
    Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "cut");
  });
}

// A content without text replaces nothing: password managers clear the clipboard a while after
// a copy, and pictures and files are copied all day. Only a text, even an empty one, is a copy.
TEST_F(SlotsTest, OnlyATextIsACopyEvenAnEmptyOne) {
  using Item = plat::HeadlessClipboard::Item;
  constexpr std::uint32_t kCfDib = 8, kCfHdrop = 15;
  constexpr std::uint32_t kPrivate = 0;  // stands for a registered format, filled in below
  const struct {
    const char* name;
    std::vector<Item> items;
    bool isText;
  } cases[] = {
      {"cleared", {}, false},
      {"a picture only", {{kCfDib, std::string(40, '\x01')}}, false},
      {"files only", {{kCfHdrop, std::string("\x14\0\0\0", 4)}}, false},
      {"a private format only", {{kPrivate, "private"}}, false},
      {"zero-length CF_TEXT", {{plat::kCfText, std::string(1, '\0')}}, true},
      {"zero-length CF_UNICODETEXT", {{plat::kCfUnicodeText, std::string(2, '\0')}}, true},
  };
  for (const auto& c : cases) {
    for (const std::string active : {"A", "B"}) {
      SCOPED_TRACE(std::string(c.name) + ", slot " + active + " active");
      NewProcess();
      Inside([&] {
        FillBothSlots("a", "b");
        if (active == "B") {
          hl.windows.Send(Form1->Memo2->Handle(), {EventKind::Click});
          ASSERT_EQ(Marker(), "B");
        }
        std::vector<Item> items = c.items;
        for (Item& item : items)
          if (item.format == kPrivate) item.format = hl.clipboard.RegisterFormat("Private Format");
        hl.clipboard.Set(items);
        const int reads = hl.clipboard.reads;
        for (int i = 0; i < 10; ++i) Tick();
        EXPECT_EQ(hl.clipboard.reads, reads + 1) << "read again while unchanged";
        const std::string want = c.isText ? "" : active == "A" ? "a" : "b";
        components::TMemo* view = active == "A" ? Form1->Memo1 : Form1->Memo2;
        EXPECT_EQ(view->Text(), want);
        EXPECT_EQ(hl.windows.Get(view->Handle()).textAnsi, want);
        EXPECT_EQ((active == "A" ? Form1->Memo2 : Form1->Memo1)->Text(), active == "A" ? "b" : "a");
        // Two chords hand the active slot's text out again, as it is.
        for (int flip = 0; flip < 2; ++flip) {
          TapChord();
          Tick();
        }
        EXPECT_EQ(Marker(), active);
        EXPECT_TRUE(hl.clipboard.HasText());
        EXPECT_EQ(hl.clipboard.Text(), want);
        EXPECT_TRUE(hl.boxes.shown.empty());
      });
    }
  }
}

TEST_F(SlotsTest, AnyMarkerButACapturesIntoSlotB) {
  for (const char* marker : {"", "a", "A ", "B"}) {
    ResetProcessState();
    NewProcess();
    plat::SetCurrent(&hl);
    Inside([&] {
      Form1->Edit1->SetText(marker);
      hl.clipboard.SetText("text");
      Tick();
      EXPECT_EQ(Form1->Memo1->Text(), "") << '"' << marker << '"';
      EXPECT_EQ(Form1->Memo2->Text(), "text") << '"' << marker << '"';
    });
  }
}

TEST_F(SlotsTest, SwitchRecoloursBothViewsAndFlipsTheMarkerLast) {
  struct Colours {
    components::TColor bg1, fg1, bg2, fg2;
  };
  auto now = [&] {
    const auto& m1 = hl.windows.Get(Form1->Memo1->Handle());
    const auto& m2 = hl.windows.Get(Form1->Memo2->Handle());
    return Colours{m1.background, m1.textColor, m2.background, m2.textColor};
  };
  auto expect = [](Colours c, Colours want, const char* when) {
    EXPECT_EQ(c.bg1, want.bg1) << when;
    EXPECT_EQ(c.fg1, want.fg1) << when;
    EXPECT_EQ(c.bg2, want.bg2) << when;
    EXPECT_EQ(c.fg2, want.fg2) << when;
  };
  Inside([&] {
    expect(
        now(),
        {components::clWindow, components::clWindowText, components::clSilver, components::clBlack},
        "start");
    ASSERT_TRUE(Form1->SwitchSlot());
    EXPECT_EQ(Marker(), "B");
    expect(now(),
           {components::clSilver, components::clWhite, components::clWindow, components::clBlack},
           "to B");
    ASSERT_TRUE(Form1->SwitchSlot());
    EXPECT_EQ(Marker(), "A");
    expect(now(),
           {components::clWindow, components::clBlack, components::clSilver, components::clWhite},
           "to A");
  });
}

TEST_F(SlotsTest, SwitchToAnEmptySlotLeavesTheEmptyTextOnTheClipboard) {
  Inside([&] {
    hl.clipboard.SetText("a");
    Tick();
    hl.windows.Send(Form1->Memo2->Handle(), {EventKind::Click});
    EXPECT_EQ(Marker(), "B");
    EXPECT_TRUE(hl.clipboard.HasText());
    EXPECT_EQ(hl.clipboard.Text(), "");
    Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "a");
  });
}

TEST_F(SlotsTest, ClickSwitchesOnlyFromTheInactiveViewAndOnce) {
  Inside([&] {
    FillBothSlots("a", "b");
    plat::Handle m1 = Form1->Memo1->Handle(), m2 = Form1->Memo2->Handle();
    hl.windows.Send(m1, {EventKind::Click});
    EXPECT_EQ(Marker(), "A");
    // A double-click on the inactive view is two clicks: the second finds it active.
    hl.windows.Send(m2, {EventKind::Click});
    hl.windows.Send(m2, {EventKind::Click});
    EXPECT_EQ(Marker(), "B");
    EXPECT_EQ(hl.clipboard.Text(), "b");
    TapChord();
    EXPECT_EQ(Marker(), "A");
  });
}

TEST_F(SlotsTest, IdleTicksDoNotOpenTheClipboardYetSeeEveryChange) {
  Inside([&] {
    hl.clipboard.SetText(std::string(1 << 20, 'm'));
    Tick();
    Tick();
    int opens = hl.clipboard.opens;
    for (int i = 0; i < 50; ++i) Tick();
    EXPECT_EQ(hl.clipboard.opens, opens);
    hl.clipboard.SetText("next");
    Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "next");
    EXPECT_EQ(hl.clipboard.opens, opens + 1);
  });
}

TEST_F(SlotsTest, ACaptureReadsTheClipboardOnceAndASwitchNotAtAllAfterwards) {
  Inside([&] {
    Tick();
    hl.clipboard.SetText("copied");
    int reads = hl.clipboard.reads;
    Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "copied");
    EXPECT_EQ(hl.clipboard.reads, reads + 1);
    TapChord();
    ASSERT_EQ(Marker(), "B");
    int opens = hl.clipboard.opens;
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_EQ(hl.clipboard.opens, opens);  // it knows the clipboard holds what it wrote
    hl.clipboard.SetText("into b");
    Tick();
    EXPECT_EQ(Form1->Memo2->Text(), "into b");
    EXPECT_EQ(Form1->Memo1->Text(), "copied");
  });
}

// --- the clipboard refusing us ---------------------------------------------------------------

// A flip asked for while another application holds the clipboard waits for it and then comes
// once; a second chord meanwhile takes the first one back.
TEST_F(SlotsTest, ClipboardHeldByAnotherApplicationLosesNothing) {
  Inside([&] {
    FillBothSlots("a", "b");
    hl.clipboard.Hold(true);
    TapChord();
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(Marker(), "A");  // the switch did not happen yet
    EXPECT_EQ(Form1->Memo1->Text(), "a");  // not taken for an empty clipboard
    hl.clipboard.Hold(false);
    Tick();  // the flip that waited
    EXPECT_EQ(Marker(), "B");
    EXPECT_EQ(hl.clipboard.Text(), "b");
    hl.clipboard.Hold(true);
    TapChord();
    TapChord();
    hl.clipboard.Hold(false);
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(Marker(), "B");
    EXPECT_EQ(Form1->Memo1->Text(), "a");
    EXPECT_EQ(Form1->Memo2->Text(), "b");
    EXPECT_TRUE(hl.boxes.shown.empty());
  });
}

TEST_F(SlotsTest, SwitchWithoutMemoryShowsTheErrorAndChangesNothing) {
  Inside([&] {
    FillBothSlots("a", "b");
    hl.clipboard.FailWrites(plat::ClipWrite::NoMemory, 1);
    TapChord();
    ASSERT_EQ(hl.boxes.shown.size(), 1u);
    EXPECT_EQ(hl.boxes.shown[0].text, "メモリが不足しています.");
    EXPECT_EQ(Marker(), "A");
    EXPECT_EQ(hl.clipboard.Text(), "a");
    EXPECT_EQ(hl.windows.Get(Form1->Memo1->Handle()).background, components::clWindow);
    for (int i = 0; i < 3; ++i) Tick();  // that flip is not tried again behind the user's back
    EXPECT_EQ(Marker(), "A");
    TapChord();
    EXPECT_EQ(Marker(), "B");
    EXPECT_EQ(hl.clipboard.Text(), "b");
  });
}

TEST_F(SlotsTest, WriteThatEmptiedTheClipboardButFailedDoesNotWipeTheSlot) {
  Inside([&] {
    FillBothSlots("a", "b");
    hl.clipboard.FailWrites(plat::ClipWrite::Failed, 1);
    hl.windows.Send(Form1->Memo2->Handle(), {EventKind::Click});
    ASSERT_EQ(hl.boxes.shown.size(), 1u);
    EXPECT_EQ(Marker(), "A");
    EXPECT_FALSE(hl.clipboard.HasText());
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "a");
    hl.clipboard.SetText("later");  // somebody copies again: capture goes on
    Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "later");
  });
}

TEST_F(SlotsTest, ErrorBoxPausesTheTicksInsteadOfStackingBoxes) {
  Inside([&] {
    int boxesDuring = 0;
    hl.boxes.onShow = [&](const plat::BoxRecord&) {
      // The box's own loop runs ticks while it is open.
      for (int i = 0; i < 3; ++i) Tick();
      boxesDuring = static_cast<int>(hl.boxes.shown.size());
    };
    hl.clipboard.FailWrites(plat::ClipWrite::NoMemory, -1);
    Chord(true);
    for (int i = 0; i < 11; ++i) Tick();  // held long enough to flip
    EXPECT_EQ(boxesDuring, 1);
    Chord(false);
    hl.boxes.onShow = nullptr;
  });
}

// Only the box of a failed tick holds the ticks; behind a box from a click or a tray event the
// poll goes on, so copies are taken in and the chord works while the user reads it.
TEST_F(SlotsTest, TicksGoOnBehindTheErrorBoxOfAClick) {
  Inside([&] {
    FillBothSlots("a", "b");
    std::string capturedDuringBox;
    std::string markerAfterChordDuringBox;
    bool once = false;
    hl.boxes.onShow = [&](const plat::BoxRecord&) {
      if (std::exchange(once, true)) return;
      hl.clipboard.SetText("copied behind the box");
      Tick();
      capturedDuringBox = Form1->Memo1->Text();
      TapChord();
      markerAfterChordDuringBox = Marker();
    };
    hl.clipboard.FailWrites(plat::ClipWrite::NoMemory, 1);
    hl.windows.Send(Form1->Memo2->Handle(), {EventKind::Click});
    ASSERT_EQ(hl.boxes.shown.size(), 1u);
    EXPECT_EQ(capturedDuringBox, "copied behind the box");
    EXPECT_EQ(markerAfterChordDuringBox, "B");
    EXPECT_EQ(hl.clipboard.Text(), "b");
    hl.boxes.onShow = nullptr;
  });
}

// --- Unicode text and marked copies -----------------------------------------------------------

// What today's applications copy: the Unicode text, the code-page text, or both.
enum class CopyForm { UnicodeOnly, CodePageOnly, Both };

struct Copied {
  std::string ansi;                      // CF_TEXT a reader gets right after the copy
  std::u16string unicode;                // CF_UNICODETEXT a reader gets right after the copy
  std::optional<std::u16string> kept;    // what the slot must keep beside the bytes
};

Copied Copy(plat::HeadlessPlatform& hl, const std::u16string& text, CopyForm form) {
  using HC = plat::HeadlessClipboard;
  const std::string ansi = HC::UnicodeToCp932(text);
  switch (form) {
    case CopyForm::UnicodeOnly:
      hl.clipboard.SetUnicode(text);
      break;
    case CopyForm::CodePageOnly:
      hl.clipboard.SetText(ansi);
      return {ansi, HC::Cp932ToUnicode(ansi), std::nullopt};
    case CopyForm::Both: {
      std::string units;
      for (char16_t u : text) units += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
      hl.clipboard.Set({{plat::kCfUnicodeText, units}, {plat::kCfText, ansi}});
      break;
    }
  }
  std::optional<std::u16string> kept;
  if (HC::Cp932ToUnicode(ansi) != text) kept = text;
  return {ansi, text, kept};
}

TEST_F(SlotsTest, EveryCopyComesBackExactlyAfterSwitchingAwayAndBack) {
  const struct {
    const char* name;
    std::u16string text;
  } texts[] = {
      {"ASCII", u"plain text"},
      {"Japanese in the code page", u"吉野家で\u3042"},
      {"outside the code page", u"Café ☕ 😀 𠮷野家 한국어 naïve — ½ 〜"},
      {"surrogate pair alone", u"\U0001F600"},
      {"wave dash", u"\u301C"},
      {"CR LF", u"a\r\nb\r\n"},
      {"empty", u""},
  };
  const struct {
    const char* name;
    CopyForm form;
  } forms[] = {{"Unicode only", CopyForm::UnicodeOnly},
               {"code page only", CopyForm::CodePageOnly},
               {"both", CopyForm::Both}};
  for (const auto& t : texts) {
    for (const auto& f : forms) {
      SCOPED_TRACE(std::string(t.name) + ", " + f.name);
      NewProcess();
      Inside([&] {
        FillBothSlots("old a", "b");
        const Copied c = Copy(hl, t.text, f.form);
        Tick();
        EXPECT_EQ(Form1->Memo1->Text(), c.ansi);
        EXPECT_EQ(Form1->Memo1->Unicode(), c.kept);
        // The view shows the real characters.
        EXPECT_EQ(hl.windows.Get(Form1->Memo1->Handle()).textUnicode, c.unicode);

        hl.windows.Send(Form1->Memo2->Handle(), {EventKind::Click});
        EXPECT_EQ(hl.clipboard.Text(), "b");
        Tick();
        hl.windows.Send(Form1->Memo1->Handle(), {EventKind::Click});
        EXPECT_EQ(hl.clipboard.Text(), c.ansi);
        EXPECT_EQ(hl.clipboard.Unicode(), c.unicode);
        // A text the code page holds goes back as its bytes alone (beside the marks that keep
        // it out of the clipboard history), as before.
        EXPECT_EQ(hl.clipboard.Formats().size(), c.kept ? 4u : 3u);
        EXPECT_EQ(hl.clipboard.Data(plat::kCfUnicodeText).has_value(), c.kept.has_value());
        const int reads = hl.clipboard.reads;
        for (int i = 0; i < 5; ++i) Tick();
        EXPECT_EQ(hl.clipboard.reads, reads);  // its own write is not read back
        EXPECT_EQ(Form1->Memo1->Text(), c.ansi);
        EXPECT_EQ(Form1->Memo1->Unicode(), c.kept);
        EXPECT_EQ(Form1->Memo2->Text(), "b");
      });
    }
  }
}

TEST_F(SlotsTest, SameCodePageTextWithOtherUnicodeIsANewCopy) {
  Inside([&] {
    hl.clipboard.SetUnicode(u"x \U0001F600");
    Tick();
    hl.clipboard.SetUnicode(u"x \U0001F601");
    Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "x ??");
    EXPECT_EQ(Form1->Memo1->Unicode(), u"x \U0001F601");
    // Typed as it reads in the code page: also new, and kept as bytes alone.
    hl.clipboard.SetText("x ??");
    Tick();
    EXPECT_EQ(Form1->Memo1->Unicode(), std::nullopt);
    hl.clipboard.SetUnicode(u"x \U0001F601");
    Tick();
    hl.windows.Send(Form1->Memo2->Handle(), {EventKind::Click});
    hl.windows.Send(Form1->Memo1->Handle(), {EventKind::Click});
    EXPECT_EQ(hl.clipboard.Unicode(), u"x \U0001F601");
  });
}

TEST_F(SlotsTest, TheViewShowsABoundedStartOfAHugeUnicodeText) {
  Inside([&] {
    std::u16string huge;
    while (huge.size() < 3 * components::TMemo::kDisplayLimit) huge += u"a\U0001F600";
    hl.clipboard.SetUnicode(huge);
    Tick();
    EXPECT_EQ(Form1->Memo1->Unicode(), huge);
    const std::u16string shown = hl.windows.Get(Form1->Memo1->Handle()).textUnicode;
    EXPECT_LE(shown.size(), components::TMemo::kDisplayLimit);
    EXPECT_EQ(huge.compare(0, shown.size(), shown), 0);
    EXPECT_NE(shown.back() & 0xFC00, 0xD800) << "ends in half a surrogate pair";
  });
}

// Password managers mark their copies; such a copy is never read, kept, shown or compared.
TEST_F(SlotsTest, MarkedCopiesAreNeverTakenIn) {
  const std::string kZero(4, '\0'), kOne("\x01\0\0\0", 4);
  const struct {
    const char* name;
    const char* format;
    std::string data;
    bool delivered;
    bool taken;
  } cases[] = {
      {"excluded from monitors", "ExcludeClipboardContentFromMonitorProcessing", "", true, false},
      {"excluded, data never given", "ExcludeClipboardContentFromMonitorProcessing", "", false,
       false},
      {"viewer ignore", "Clipboard Viewer Ignore", "anything", true, false},
      {"history 0", "CanIncludeInClipboardHistory", kZero, true, false},
      {"history unreadable", "CanIncludeInClipboardHistory", "", false, false},
      {"history 1", "CanIncludeInClipboardHistory", kOne, true, true},
      {"history too short to be 0", "CanIncludeInClipboardHistory", "\0", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewProcess();
    Inside([&] {
      FillBothSlots("a", "b");
      const std::uint32_t mark = hl.clipboard.RegisterFormat(c.format);
      hl.clipboard.Set({{plat::kCfText, "secret"}, {mark, c.data, c.delivered}});
      const int reads = hl.clipboard.reads;
      for (int i = 0; i < 10; ++i) Tick();
      EXPECT_EQ(Form1->Memo1->Text(), c.taken ? "secret" : "a");
      EXPECT_EQ(hl.windows.Get(Form1->Memo1->Handle()).textAnsi, c.taken ? "secret" : "a");
      if (!c.taken) {
        EXPECT_EQ(hl.clipboard.reads, reads + 1) << "read again while unchanged";
      }
      // A switch replaces it as every switch does, with a text that stays out of the clipboard
      // history and the cloud clipboard.
      hl.windows.Send(Form1->Memo2->Handle(), {EventKind::Click});
      EXPECT_EQ(hl.clipboard.Text(), "b");
      const std::uint32_t history = hl.clipboard.RegisterFormat("CanIncludeInClipboardHistory");
      const std::uint32_t cloud = hl.clipboard.RegisterFormat("CanUploadToCloudClipboard");
      EXPECT_EQ(hl.clipboard.Formats(), (std::vector<std::uint32_t>{plat::kCfText, history, cloud}));
      EXPECT_EQ(hl.clipboard.Data(history), kZero);
      EXPECT_EQ(hl.clipboard.Data(cloud), kZero);
      hl.clipboard.SetText("next");
      Tick();
      EXPECT_EQ(Form1->Memo2->Text(), "next");
      EXPECT_EQ(Form1->Memo1->Text(), c.taken ? "secret" : "a");
      EXPECT_TRUE(hl.boxes.shown.empty());
    });
  }
}

// An owner that lists a text but never renders it: no answer, like a held clipboard. Reading it
// can block for seconds on a real system, so the same content is not read again.
TEST_F(SlotsTest, ATextListedButNeverDeliveredLosesNothing) {
  const struct {
    const char* name;
    std::vector<plat::HeadlessClipboard::Item> items;
  } cases[] = {
      {"code-page text", {{plat::kCfText, "late", false}}},
      {"Unicode text", {{plat::kCfUnicodeText, "l\0", false}}},
      {"code page given, Unicode not", {{plat::kCfText, "late"}, {plat::kCfUnicodeText, "", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewProcess();
    Inside([&] {
      FillBothSlots("a", "b");
      hl.clipboard.Set(c.items);
      const int reads = hl.clipboard.reads;
      for (int i = 0; i < 40; ++i) Tick();
      EXPECT_EQ(Form1->Memo1->Text(), "a");
      EXPECT_EQ(hl.clipboard.reads, reads + 1);
      // The chord works meanwhile, both ways.
      TapChord();
      EXPECT_EQ(hl.clipboard.Text(), "b");
      TapChord();
      EXPECT_EQ(Marker(), "A");
      EXPECT_EQ(hl.clipboard.Text(), "a");
      hl.clipboard.SetText("next");
      Tick();
      EXPECT_EQ(Form1->Memo1->Text(), "next");
      EXPECT_EQ(Form1->Memo2->Text(), "b");
    });
  }
}

// --- reading away from the GUI thread ------------------------------------------------------

// A copy seen by a notice is read at once, between two ticks; where no notice comes, the next
// tick finds it. Either way it is read once.
TEST_F(SlotsTest, ACopyIsReadWhenItIsMadeAndOnce) {
  for (const bool notices : {true, false}) {
    SCOPED_TRACE(notices ? "with notices" : "without notices");
    NewProcess();
    hl.clipboard.changeNotices = notices;
    Inside([&] {
      Tick();
      const int reads = hl.clipboard.reads;
      Pass(30);
      hl.clipboard.SetText("copied");
      Pass(1);
      EXPECT_EQ(Form1->Memo1->Text(), notices ? "copied" : "");
      Pass(69);
      EXPECT_EQ(Form1->Memo1->Text(), "copied");
      for (int i = 0; i < 5; ++i) Tick();
      EXPECT_EQ(hl.clipboard.reads, reads + 1);
    });
  }
}

// A read whose notice is lost does not stop reading: the next tick takes it, and the copies
// after it land as before.
TEST_F(SlotsTest, AReadWhoseNoticeIsLostIsTakenAtTheNextTick) {
  Inside([&] {
    FillBothSlots("a", "b");
    hl.clipboard.withheldReadNotices = 1;
    hl.clipboard.SetText("unannounced");
    Pass(1);
    EXPECT_EQ(Form1->Memo1->Text(), "a");
    Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "unannounced");
    hl.clipboard.SetText("next");
    Pass(1);
    EXPECT_EQ(Form1->Memo1->Text(), "next");
    TapChord();
    EXPECT_EQ(Marker(), "B");
    EXPECT_EQ(hl.clipboard.Text(), "b");
  });
}

// The reader may find a newer content than the look saw: it is taken, once, into the slot that
// was active when it came (no switch comes while a read is under way), and a click made meanwhile
// switches after it.
TEST_F(SlotsTest, AReadTakesTheNewestContentAndAClickWaitsForIt) {
  Inside([&] {
    FillBothSlots("a", "b");
    hl.clipboard.readTiming = {150, 0, 0};
    hl.clipboard.SetText("first");
    Pass(1);
    ASSERT_TRUE(hl.clipboard.Reading());
    hl.windows.Send(Form1->Memo2->Handle(), {EventKind::Click});
    EXPECT_EQ(Marker(), "A") << "the click waits for the copy being read";
    hl.clipboard.SetText("second");
    const int reads = hl.clipboard.reads;
    Pass(150);
    EXPECT_EQ(Form1->Memo1->Text(), "second");
    EXPECT_EQ(Marker(), "B");
    EXPECT_EQ(hl.clipboard.Text(), "b");
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(hl.clipboard.reads, reads + 1);
    EXPECT_EQ(Form1->Memo2->Text(), "b");
  });
}

// An owner that hangs with a text it has to render: the reader lets the clipboard go after a
// moment, so that the switch's write and other programs go on; the poll, the chord and clicks go
// on for the 30 s; nothing is lost; the content is read once its owner answers, and the next
// copy lands.
TEST_F(SlotsTest, AHungOwnerHoldsNothingUp) {
  Inside([&] {
    FillBothSlots("a", "b");
    hl.clipboard.Set({{plat::kCfUnicodeText, std::string("l\0a\0t\0e\0", 8), true,
                       hl.clock.Now() + 30000}});
    Tick();
    Pass(plat::kOwnerRenderWaitMs);
    EXPECT_FALSE(hl.clipboard.HeldByReader());
    for (int second = 0; second < 29; ++second) {
      TapChord();
      EXPECT_EQ(Marker(), second % 2 ? "A" : "B");
      EXPECT_EQ(hl.clipboard.Text(), second % 2 ? "a" : "b");
      for (int i = 0; i < 9; ++i) Tick();
    }
    hl.windows.Send(Form1->Memo1->Handle(), {EventKind::Click});
    EXPECT_EQ(Marker(), "A");
    EXPECT_EQ(Form1->Memo1->Text(), "a");
    EXPECT_EQ(Form1->Memo2->Text(), "b");
    hl.clipboard.SetText("next");
    Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "next");
    EXPECT_TRUE(hl.boxes.shown.empty());
  });
}

// The same owner, left with its text on the clipboard: once it answers, the text is read (this
// time waiting as long as the owner takes) and lands.
TEST_F(SlotsTest, AHungOwnersTextLandsOnceItAnswers) {
  Inside([&] {
    FillBothSlots("a", "b");
    hl.clipboard.Set({{plat::kCfText, "late", true, hl.clock.Now() + 30000}});
    for (int i = 0; i < 290; ++i) Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "a");
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "late");
  });
}

// A long random run against a small model of the program: copies in either text form, pictures
// and clears, copies marked as secrets, texts their owner never delivers, bare chords and other
// applications' Ctrl+Shift shortcuts, clicks, another application holding the clipboard, and
// copies made just before a flip; with reads that are done at once, and with reads that keep the
// clipboard open and then work on for a while (so that flips are asked while a read is under
// way, and wait for it); with the system's notices of changes and without them. Each step lasts
// 500 ms and places its events at fixed moments in it: the clipboard taken or let go at 45, a
// copy at 60, ticks at 100, 200, 300, 400 and 500, a chord down from 110 to 235 (the tick at 200
// sees it, the faster look at 240 its release), another key in it from 215 to 225 for a
// shortcut, a copy at 232 (just before the release), a copy at 245, a click on the inactive view
// at 440. A read ends `holdMs + workMs` after it starts.
struct RandomRunCase {
  const char* name;
  plat::HeadlessClipboard::ReadTiming timing;
  bool notices;
};

class RandomRunTest : public SlotsTest, public ::testing::WithParamInterface<RandomRunCase> {};

TEST_P(RandomRunTest, NeverLosesASlot) {
  const std::uint32_t readMs = GetParam().timing.holdMs + GetParam().timing.workMs;
  hl.clipboard.readTiming = GetParam().timing;
  hl.clipboard.changeNotices = GetParam().notices;
  Inside([&] {
    std::mt19937 rng(20261213);
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    const std::string pool[] = {"alpha", "beta", "ALPHA", "alpha\r\n", "",
                                "\x83\x7e\x83\x8b", std::string(5000, 'z'), "\x01\xff"};
    const std::u16string unicodePool[] = {u"alpha", u"\U0001F600", u"\U0001F601", u"〜",
                                          u"吉野家", u"Café ½"};
    const std::uint32_t secretMark = hl.clipboard.RegisterFormat("Clipboard Viewer Ignore");
    auto clipboardValue = [&] {
      plat::ClipText v{hl.clipboard.Text(), std::nullopt};
      const std::u16string u = hl.clipboard.Unicode();
      if (u != plat::HeadlessClipboard::Cp932ToUnicode(v.ansi)) v.unicode = u;
      return v;
    };
    auto slotValue = [](const components::TMemo* m) {
      return plat::ClipText{m->Text(), m->Unicode()};
    };

    // The model: what the program knows and does, in the order it does it.
    plat::ClipText slot[2];
    int active = 0;
    bool held = false;               // another application holds the clipboard
    bool changedWhileHeld = false;   // its copy is told of when it lets go
    std::uint32_t seq = hl.ClipboardSequence();
    bool takeable = true;            // the content at `seq` is a text (not a secret, ...)
    std::optional<std::uint32_t> done;  // the latest content dealt with
    std::optional<int> wanted;          // the slot a switch is to make active
    bool refused = false;               // the clipboard was held: wait for the next look
    struct Read {
      std::uint32_t seq;
      int slot;
      bool takeable;
      plat::ClipText text;
      std::uint64_t endsAt;
    };
    std::optional<Read> reading;
    std::function<void(std::uint64_t)> act;
    auto endRead = [&](std::uint64_t now) {
      const Read r = *std::exchange(reading, std::nullopt);
      if (!done || static_cast<std::int32_t>(r.seq - *done) > 0) done = r.seq;
      if (r.takeable) slot[r.slot] = r.text;
      act(now);
    };
    act = [&](std::uint64_t now) {
      for (;;) {
        if (reading || refused) return;
        if (done != seq) {
          if (held) {  // the reader cannot open it
            refused = true;
            return;
          }
          reading = Read{seq, active, takeable, clipboardValue(), now + readMs};
          if (readMs == 0) endRead(now);
          return;
        }
        if (!wanted || *wanted == active) return;
        if (held) {
          refused = true;
          return;
        }
        active = *wanted;
        done = ++seq;
        takeable = true;
      }
    };
    auto look = [&](std::uint64_t now) {  // a notice, or the tick
      refused = false;
      act(now);
    };
    auto flipAsked = [&](std::uint64_t now) {
      const bool waiting = wanted && *wanted != active;
      wanted = waiting ? active : 1 - active;
      act(now);
    };
    auto copy = [&](int step) {
      ++seq;
      takeable = false;
      const std::string suffix = chance(50) ? std::to_string(step) : "";
      const int kind = static_cast<int>(rng() % 100);
      if (kind < 45) {
        hl.clipboard.SetText(pool[rng() % std::size(pool)] + suffix);
        takeable = true;
      } else if (kind < 75) {
        std::u16string u = unicodePool[rng() % std::size(unicodePool)];
        u.append(suffix.begin(), suffix.end());
        hl.clipboard.SetUnicode(u);
        takeable = true;
      } else if (kind < 83) {
        hl.clipboard.Set({{plat::kCfText, "password" + suffix}, {secretMark, ""}});
      } else if (kind < 90) {
        hl.clipboard.Set({{plat::kCfText, "late" + suffix, false}});
      } else if (chance(50)) {  // not a copy: a picture, or a password manager clearing it
        hl.clipboard.SetNonText();
      } else {
        hl.clipboard.Clear();
      }
      if (held) changedWhileHeld = true;
      return !held && GetParam().notices;  // a notice comes
    };
    auto check = [&](std::uint64_t at) {
      SCOPED_TRACE("at " + std::to_string(at));
      ASSERT_EQ(Marker(), active ? "B" : "A");
      ASSERT_EQ(slotValue(Form1->Memo1), slot[0]);
      ASSERT_EQ(slotValue(Form1->Memo2), slot[1]);
      ASSERT_EQ(hl.ClipboardSequence(), seq);
      ASSERT_EQ(hl.clipboard.Reading(), reading.has_value());
      ASSERT_EQ(TraySlot(), active ? Slot::B : Slot::A);
      if (done == seq && !(wanted && *wanted != active)) {
        // A content the program wrote or took in is a slot's text, or no copy at all.
        ASSERT_TRUE(!takeable || clipboardValue() == slot[0] || clipboardValue() == slot[1]);
      }
    };

    // Steps start right after a tick, once the reads of the start are over and the empty
    // clipboard of the start is dealt with.
    for (int i = 0; i < 10; ++i) Tick();
    ASSERT_EQ(hl.clock.Now() % 100, 0u);
    ASSERT_FALSE(hl.clipboard.Reading());
    done = seq;
    const std::uint64_t base = hl.clock.Now();
    for (int step = 0; step < 1500; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const int gesture = static_cast<int>(rng() % 100);  // < 15: a bare chord, < 30: a shortcut
      const bool toggleHold = chance(10), copies = chance(25), clicks = chance(5);
      const bool copiesBeforeRelease = gesture < 15 && chance(30), copiesAfterChord = chance(10);
      for (int t = 1; t <= 500; ++t) {
        // The test's actions at t happen just before the clock reaches `now`; what they post is
        // handled at `now`, before what the reader and the timers do then.
        const std::uint64_t now = base + 500ull * step + t;
        bool notice = false;
        if (toggleHold && t == 45) {
          hl.clipboard.Hold(held = !held);
          if (!held) notice = std::exchange(changedWhileHeld, false) && GetParam().notices;
        }
        if (copies && t == 60) notice = copy(step);
        if (gesture < 30 && t == 110) Chord(true);
        if (gesture >= 15 && gesture < 30 && t == 215) hl.keys.SetDown('V', true);
        if (gesture >= 15 && gesture < 30 && t == 225) hl.keys.SetDown('V', false);
        if (copiesBeforeRelease && t == 232) notice = copy(step);
        if (gesture < 30 && t == 235) Chord(false);
        if (copiesAfterChord && t == 245) notice = copy(step);
        if (clicks && t == 440) {
          hl.windows.Send((active ? Form1->Memo1 : Form1->Memo2)->Handle(), {EventKind::Click});
          wanted = 1 - active;
          act(now - 1);
          ASSERT_NO_FATAL_FAILURE(check(now - 1));
        }
        if (notice) look(now);
        if (reading && reading->endsAt == now) endRead(now);
        if (t % 100 == 0) look(now);  // the tick
        if (gesture < 30 && t > 200 && t < 240 && t % 10 == 0) act(now);  // the faster look
        if (gesture < 15 && t == 240) flipAsked(now);  // the release of a bare chord
        Pass(1);
        if (t % 100 == 0 || t == 240 || t == 233 || (reading && reading->endsAt == now + 1)) {
          ASSERT_NO_FATAL_FAILURE(check(now));
        }
      }
    }
    EXPECT_TRUE(hl.boxes.shown.empty());
  });
}

INSTANTIATE_TEST_SUITE_P(
    Reads, RandomRunTest,
    ::testing::Values(RandomRunCase{"AtOnce", {0, 0, 0}, true},
                      RandomRunCase{"HoldingTheClipboardThenWorking", {0, 150, 120}, true},
                      RandomRunCase{"WorkingForTicks", {0, 0, 330}, true},
                      RandomRunCase{"AtOnceWithoutNotices", {0, 0, 0}, false},
                      RandomRunCase{"HoldingThenWorkingWithoutNotices", {0, 150, 120}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
