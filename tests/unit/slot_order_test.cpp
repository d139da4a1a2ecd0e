// The order of events between the clipboard, the keys and the slots, without windows or a
// platform: tables of event orders, each checked step by step against what the order says to do
// next. A wrong answer here is a copy lost to a flip, a content taken into the wrong slot, a
// program's own write read back, or a flip that comes from a key report older than the look.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ProcessState.h"
#include "SlotOrder.h"

namespace {

using plat::ClipRead;
using Step = TSlotOrder::Step;

// --- copies, reads, flips and writes ---------------------------------------------------------

// The world the order is told about: the clipboard's sequence number and the marker.
struct World {
  TSlotOrder order;
  std::uint32_t seq = 1;
  Slot active = Slot::A;
  std::optional<Slot> taken;  // where the last read's text went
};

struct Event {
  std::string what;
  std::function<void(World&)> apply;
  Step next;  // what the order says to do after it
};

Event Copy(Step next = Step::Read) {
  return {"another program copies", [](World& w) { ++w.seq; }, next};
}
Event Look(Step next = Step::Wait) {
  return {"a look (tick or notice)", [](World& w) { w.order.ClipboardChanged(); }, next};
}
Event Started() {
  return {"the read starts", [](World& w) { w.order.ReadStarted(w.seq, w.active); }, Step::Wait};
}
Event Ended(ClipRead status, Step next, int seqDelta = 0) {
  return {"the read ends", [=](World& w) {
            w.taken = w.order.ReadEnded(w.seq + seqDelta, status);
          },
          next};
}
Event Flip(Step next) {
  return {"the chord flips", [](World& w) { w.order.FlipAsked(w.active); }, next};
}
Event Click(Slot to, Step next) {
  return {"a click on a view", [=](World& w) { w.order.SwitchAsked(to); }, next};
}
// The switch's write succeeded: the marker names the other slot, the clipboard holds its text.
Event Switched() {
  return {"the switch is made", [](World& w) {
            w.active = Other(w.active);
            w.order.Wrote(++w.seq);
          },
          Step::Wait};
}
Event Refused() {
  return {"the switch's write finds the clipboard held",
          [](World& w) { w.order.WriteRefused(); }, Step::Wait};
}

struct OrderCase {
  const char* name;
  std::vector<Event> events;
  std::optional<Slot> taken;  // where the last read's text went
  Slot active;                // the marker at the end
};

TEST(SlotOrderTest, EveryCopyIsTakenBeforeAFlipWrites) {
  const OrderCase cases[] = {
      {"a copy no look has seen yet holds the flip until it is read",
       {Copy(), Flip(Step::Read), Started(), Ended(ClipRead::Ok, Step::Switch), Switched()},
       Slot::A,
       Slot::B},
      {"a copy being read holds the flip",
       {Copy(), Started(), Flip(Step::Wait), Look(), Ended(ClipRead::Ok, Step::Switch),
        Switched()},
       Slot::A,
       Slot::B},
      {"a copy made while its read ends after the flip was asked is read too",
       {Copy(), Started(), Flip(Step::Wait), Copy(Step::Wait), Ended(ClipRead::Ok, Step::Read, -1),
        Started(), Ended(ClipRead::Ok, Step::Switch), Switched()},
       Slot::A,
       Slot::B},
      {"a clipboard held by its writer holds the flip until the next look",
       {Copy(), Flip(Step::Read), Started(), Ended(ClipRead::CannotOpen, Step::Wait),
        Look(Step::Read),
        Started(), Ended(ClipRead::Ok, Step::Switch), Switched()},
       Slot::A,
       Slot::B},
      {"content without text lets the flip go at once",
       {Copy(), Flip(Step::Read), Started(), Ended(ClipRead::NoText, Step::Switch), Switched()},
       std::nullopt,
       Slot::B},
      {"an owner that hangs holds the flip no longer than the reader's guard",
       {Copy(), Flip(Step::Read), Started(), Ended(ClipRead::OwnerHangs, Step::Switch),
        Switched()},
       std::nullopt,
       Slot::B},
      {"a click right after a copy waits for it like the chord",
       {Copy(), Started(), Click(Slot::B, Step::Wait), Ended(ClipRead::Ok, Step::Switch),
        Switched()},
       Slot::A,
       Slot::B},
      {"the reader finds a newer content than the look saw: the same slot takes it, once",
       {Copy(), Started(), Copy(Step::Wait), Ended(ClipRead::Ok, Step::Wait)},
       Slot::A,
       Slot::A},
      {"a switch's write refused waits for the next look",
       {Flip(Step::Switch), Refused(), Look(Step::Switch), Switched()},
       std::nullopt,
       Slot::B},
      {"two flips that wait take each other back",
       {Copy(), Flip(Step::Read), Flip(Step::Read), Started(), Ended(ClipRead::Ok, Step::Wait)},
       Slot::A,
       Slot::A},
      {"a click on the slot a waiting flip goes to asks for nothing more",
       {Copy(), Flip(Step::Read), Click(Slot::B, Step::Read), Started(),
        Ended(ClipRead::Ok, Step::Switch), Switched()},
       Slot::A,
       Slot::B},
      {"the program's own write is not read back",
       {Flip(Step::Switch), Switched(), Look()},
       std::nullopt,
       Slot::B},
      {"a late answer of a hung owner has its content read again",
       {Copy(), Started(), Ended(ClipRead::OwnerHangs, Step::Wait),
        Ended(ClipRead::OwnerAnswered, Step::Read), Started(), Ended(ClipRead::Ok, Step::Wait)},
       Slot::A,
       Slot::A},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.order.Wrote(w.seq);  // the start: the clipboard's content dealt with
    ASSERT_EQ(w.order.Next(w.seq, w.active), Step::Wait);
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      const Event& e = c.events[i];
      e.apply(w);
      ASSERT_EQ(w.order.Next(w.seq, w.active), e.next)
          << "after event " << i << ": " << e.what;
    }
    EXPECT_EQ(w.taken, c.taken);
    EXPECT_EQ(w.active, c.active);
  }
}

// A switch that failed with an error shown is not tried again behind the user's back.
TEST(SlotOrderTest, AFailedSwitchIsDropped) {
  TSlotOrder order;
  order.Wrote(5);
  order.FlipAsked(Slot::A);
  ASSERT_EQ(order.Next(5, Slot::A), Step::Switch);
  order.SwitchDropped();
  EXPECT_EQ(order.Next(5, Slot::A), Step::Wait);
  order.FlipAsked(Slot::A);
  EXPECT_EQ(order.Next(5, Slot::A), Step::Switch) << "the next chord is a new one";
}

// Only the latest content dealt with is kept: a number never comes back, and numbers wrap.
TEST(SlotOrderTest, OnlyTheLatestContentIsDone) {
  TSlotOrder order;
  EXPECT_EQ(order.Next(0, Slot::A), Step::Read) << "nothing dealt with at the start";
  order.Wrote(6);
  order.Wrote(5);  // an older one, told late
  EXPECT_EQ(order.Next(6, Slot::A), Step::Wait) << "the program's own write would be read back";
  TSlotOrder wrapping;
  wrapping.Wrote(0xFFFFFFF0u);
  wrapping.Wrote(2);
  EXPECT_EQ(wrapping.Next(2, Slot::A), Step::Wait);
  EXPECT_EQ(wrapping.Next(0xFFFFFFF0u, Slot::A), Step::Read);
}

// --- keys --------------------------------------------------------------------------------------

constexpr int kCtrl = 0x11, kShift = 0x10, kV = 'V';

// GetAsyncKeyState's answers, with the "went down since anybody asked" bit, and the time of the
// last input.
class FakeKeyboard final : public TKeyboard {
 public:
  std::int16_t State(int vk) override {
    const std::uint16_t state = (down_[vk] ? 0x8000 : 0) | (since_[vk] ? 1 : 0);
    since_[vk] = false;
    ++asked;
    return static_cast<std::int16_t>(state);
  }
  std::uint32_t LastInput() override { return lastInput_; }

  void Press(int vk, std::uint32_t at) {
    down_[vk] = since_[vk] = true;
    lastInput_ = at;
  }
  void Release(int vk, std::uint32_t at) {
    down_[vk] = false;
    lastInput_ = at;
  }
  void Tap(int vk, std::uint32_t at) {
    since_[vk] = true;
    lastInput_ = at;
  }
  int asked = 0;

 private:
  std::array<bool, 256> down_{}, since_{};
  std::uint32_t lastInput_ = 0;
};

struct KeyEvent {
  std::uint32_t at;
  enum What { Press, Release, Tap, Tick, TickFlips, Sample, SampleFlips } what;
  std::vector<int> vks = {};
};

struct KeyCase {
  const char* name;
  std::vector<KeyEvent> events;
};

// Each look is checked: TickFlips and SampleFlips must flip there, Tick and Sample must not.
TEST(SlotOrderTest, NoFlipFromAStaleKeyReport) {
  using E = KeyEvent;
  const KeyCase cases[] = {
      {"start-up after a Ctrl+Shift typed before the program started",
       {{0, E::Tap, {kCtrl, kShift}}, {5000, E::Tick}, {5100, E::Tick}}},
      {"the first look after a 5 s gap in the ticks",
       {{0, E::Tick}, {100, E::Tick}, {300, E::Tap, {kCtrl, kShift}}, {5100, E::Tick},
        {5200, E::Tick}}},
      {"Ctrl+Shift+V typed between two looks",
       {{0, E::Tick}, {100, E::Tick}, {120, E::Press, {kCtrl}}, {122, E::Press, {kShift}},
        {124, E::Press, {kV}}, {126, E::Release, {kV}}, {128, E::Release, {kShift}},
        {130, E::Release, {kCtrl}}, {200, E::Tick}, {300, E::Tick}}},
      {"a bare tap of 40 ms between two looks",
       {{0, E::Tick}, {100, E::Tick}, {120, E::Press, {kCtrl}}, {125, E::Press, {kShift}},
        {160, E::Release, {kShift}}, {165, E::Release, {kCtrl}}, {200, E::TickFlips},
        {300, E::Tick}}},
      // What the guards must not catch by mistake.
      {"a bare tap right after typing",
       {{0, E::Tick}, {50, E::Tap, {kV}}, {100, E::Tick}, {120, E::Tap, {kCtrl, kShift}},
        {200, E::TickFlips}}},
      {"a bare tap after a long quiet time in which the looks asked no key",
       {{0, E::Tick}, {100, E::Tick}, {200, E::Tick}, {300, E::Tick}, {2000, E::Tap, {kV}},
        {2100, E::Tick}, {2200, E::Tick}, {2300, E::Tick}, {2320, E::Tap, {kCtrl, kShift}},
        {2400, E::TickFlips}}},
      {"a tap in the clock step of the look before: same input time, still seen",
       {{0, E::Tick}, {100, E::Tap, {kV}}, {100, E::Tick}, {100, E::Tap, {kCtrl, kShift}},
        {200, E::TickFlips}}},
      {"a look 140 ms after the previous one still takes a tap",
       {{0, E::Tick}, {100, E::Tick}, {120, E::Tap, {kCtrl, kShift}}, {240, E::TickFlips}}},
      {"Ctrl+C, then the chord held across a look",
       {{0, E::Tick}, {100, E::Tick}, {110, E::Press, {kCtrl}}, {115, E::Tap, {'C'}},
        {118, E::Release, {kCtrl}}, {150, E::Press, {kCtrl}}, {160, E::Press, {kShift}},
        {200, E::Tick}, {210, E::Sample}, {300, E::Tick}, {350, E::Release, {kShift}},
        {355, E::Release, {kCtrl}}, {360, E::SampleFlips}}},
      {"a key tapped while the hold is watched",
       {{0, E::Tick}, {100, E::Tick}, {150, E::Press, {kCtrl}}, {160, E::Press, {kShift}},
        {200, E::Tick}, {210, E::Sample}, {215, E::Tap, {kV}}, {220, E::Sample},
        {350, E::Release, {kShift}}, {355, E::Release, {kCtrl}}, {360, E::Sample}}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchCooldown = 0;
    TSlotOrder order;
    order.Wrote(1);
    FakeKeyboard keys;
    for (const KeyEvent& e : c.events) {
      for (int vk : e.vks) {
        if (e.what == KeyEvent::Press) keys.Press(vk, e.at);
        if (e.what == KeyEvent::Release) keys.Release(vk, e.at);
        if (e.what == KeyEvent::Tap) keys.Tap(vk, e.at);
      }
      if (e.what == KeyEvent::Tick || e.what == KeyEvent::TickFlips)
        order.Ticked(keys, e.at, Slot::A);
      else if (e.what == KeyEvent::Sample || e.what == KeyEvent::SampleFlips)
        order.KeysSampled(keys, e.at, Slot::A);
      else
        continue;
      EXPECT_EQ(order.Next(1, Slot::A) == Step::Switch,
                e.what == KeyEvent::TickFlips || e.what == KeyEvent::SampleFlips)
          << "at " << e.at;
      order.SwitchDropped();  // each look judged on its own
    }
  }
  SwitchCooldown = 0;
}

// While nothing is typed or clicked, a look asks no key at all; after any input it asks every
// key, so that the next look's reports cover only the time since.
TEST(SlotOrderTest, IdleLooksAskNoKey) {
  TSlotOrder order;
  FakeKeyboard keys;
  std::uint32_t now = 0;
  auto asked = [&] {
    keys.asked = 0;
    now += 100;
    order.Ticked(keys, now, Slot::A);
    return keys.asked;
  };
  EXPECT_GT(asked(), 200) << "the first look makes every report fresh";
  for (int i = 0; i < 50; ++i) ASSERT_EQ(asked(), 0) << "idle look " << i;
  keys.Tap(kV, now + 80);
  EXPECT_GT(asked(), 200);
  EXPECT_GT(asked(), 200) << "the input was too close to the look to be told from a newer one";
  EXPECT_EQ(asked(), 0);
}

}  // namespace
