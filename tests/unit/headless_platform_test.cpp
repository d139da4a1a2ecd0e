// The headless platform's own rules: the ones the program's tests rely on to mean what Windows
// would do.
#include "platform/headless/headless.h"

#include "platform/clipboard_reader.h"

#include <gtest/gtest.h>

#include <deque>
#include <type_traits>

namespace plat {
namespace {

// One event as a RecordingSink saw it. The defaulted == lets a whole log be compared with one
// EXPECT_EQ.
struct Delivered {
  Handle window;
  EventKind kind;
  std::uintptr_t wParam;
  std::uint64_t at;  // virtual time of delivery
  bool operator==(const Delivered&) const = default;
  // A hidden friend, found by argument-dependent lookup, so googletest prints a mismatching record
  // field by field; the kind goes out as its number.
  friend void PrintTo(const Delivered& d, std::ostream* os) {
    *os << "{window " << d.window << ", kind " << static_cast<int>(d.kind) << ", wParam "
        << d.wParam << ", at " << d.at << "}";
  }
};

// Builds an .ico file's first bytes, little-endian: the 6-byte header (reserved, type, count),
// then the size and image offset of a first 16-byte directory entry, at its offsets 8 and 12.
// Every other byte stays zero, so the entry's width and height are 0. For example, kTinyIcon =
// Ico(0, 1, 1, 1, 22, 23) is 23 bytes: one entry saying its 1-byte image starts at offset 22,
// which is the file's last byte.
std::string Ico(std::uint16_t reserved, std::uint16_t type, std::uint16_t count,
                std::uint32_t size, std::uint32_t offset, std::size_t total) {
  // Starts at no less than 22 bytes so that every put below lands inside the string, whatever
  // total asks for.
  std::string s(std::max<std::size_t>(total, 22), '\0');
  // Writes the n low bytes of v, least significant first; a 16-bit field gets n = 2.
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  put(0, reserved, 2);
  put(2, type, 2);
  put(4, count, 2);
  // The directory entry starts after the 6-byte header, so its image size field sits at byte 14
  // and its offset field at byte 18.
  put(6 + 8, size, 4);
  put(6 + 12, offset, 4);
  // Cuts a header shorter than 22 bytes down to total, or pads with zero bytes as image data
  // beyond it.
  s.resize(total);
  return s;
}

// The smallest .ico image the platform accepts.
const std::string kTinyIcon = Ico(0, 1, 1, 1, 22, 23);

// The sink behind every window a test makes through Make. It appends each event to the shared log,
// stamped with the platform's virtual time, then runs the test's hook and returns the test's
// answer. It keeps references to the log and the platform; the fixture declares sinks_ after both,
// so the sinks are destroyed first.
class RecordingSink final : public WindowSink {
 public:
  RecordingSink(std::vector<Delivered>& log, const HeadlessPlatform& p) : log_(log), p_(p) {}
  std::intptr_t HandleEvent(const Event& e) override {
    // self is filled in by Make only after CreateWindow returns, so an event delivered during
    // CreateWindow itself would be logged with window 0.
    log_.push_back({self, e.kind, e.wParam, p_.clock.Now()});
    // The hook runs after logging, so the event it is given is already in the log.
    if (onEvent) onEvent(e);
    // This is what a synchronous Send returns to its caller (see
    // UserMessagesArriveWithTheirParameters).
    return answer;
  }
  Handle self = 0;
  std::intptr_t answer = 0;
  std::function<void(const Event&)> onEvent;

 private:
  std::vector<Delivered>& log_;
  const HeadlessPlatform& p_;
};

// Each test gets a fresh platform, and its windows get recording sinks. The platform is handed a
// pointer to each sink, so the sinks live in a deque, whose emplace_back never moves the elements
// already in it.
class HeadlessTest : public ::testing::Test {
 protected:
  // A write; on success the sequence it reports is the clipboard's own.
  ClipWrite Write(Handle w, const std::string& text, const std::u16string* unicode = nullptr) {
    // 1234 is a marker the write must overwrite. After Ok, seq must equal the clipboard's own
    // sequence. After any failure the write must have set it to 0, so leaving the marker untouched
    // fails the check.
    std::uint32_t seq = 1234;
    ClipWrite r = p.WriteClipboardText(w, text, unicode, seq);
    EXPECT_EQ(seq, r == ClipWrite::Ok ? p.ClipboardSequence() : 0u);
    return r;
  }
  Handle Make(WindowKind kind, Handle parent = 0, std::uint32_t style = 0,
              const std::string& caption = "") {
    // Adding a sink to the deque leaves the addresses of the earlier sinks valid; the platform
    // still points at them.
    RecordingSink& sink = sinks_.emplace_back(log, p);
    WindowSpec spec;
    spec.kind = kind;
    spec.parent = parent;
    spec.style = style;
    spec.caption = caption;
    // CreateWindow returns 0 when it refuses the window, for example for a destroyed parent. Make
    // then returns 0 and the sink stays with self 0.
    sink.self = p.CreateWindow(spec, &sink);
    return sink.self;
  }
  // A linear search of the sinks made so far; it throws std::out_of_range for a handle no sink
  // has.
  RecordingSink& SinkOf(Handle w) {
    for (auto& s : sinks_) {
      if (s.self == w) return s;
    }
    throw std::out_of_range("no sink");
  }
  // Dispatches until the queue is empty, including messages posted while dispatching. It counts
  // messages, not events: a quit or key message counts even though no sink logs anything for it.
  int Drain() {
    int n = 0;
    for (Message m; p.PeekMessage(m); ++n) p.DispatchMessage(m);
    return n;
  }
  // Hands over the log and leaves it empty, so each check sees only what happened since the last
  // call. Tests call it without using the result to discard setup events.
  std::vector<Delivered> Taken() { return std::exchange(log, {}); }

  HeadlessPlatform p;
  std::vector<Delivered> log;

 private:
  std::deque<RecordingSink> sinks_;
};

// ----- timers ----------------------------------------------------------------------------------

struct TimerStep {
  // Virtual milliseconds added to the clock at the start of the step.
  std::uint64_t advance;
  bool drain;                            // run the queue after advancing
  std::vector<std::uint64_t> tickTimes;  // times at which ticks were delivered by this step
};
// One timeline: the timer's period, then steps applied in order to the same timer.
struct TimerCase {
  const char* name;
  std::uint32_t period;
  std::vector<TimerStep> steps;
};

class TimerTimeline : public HeadlessTest, public ::testing::WithParamInterface<TimerCase> {};

// Arms timer 7 once. Each step then advances, optionally drains, and compares the delivery times
// of everything logged in that step. An event of another kind or id fails the checks inside the
// loop.
TEST_P(TimerTimeline, TicksAsWindowsWould) {
  const Handle w = Make(WindowKind::Utility);
  ASSERT_TRUE(p.SetTimer(w, 7, GetParam().period));
  for (const TimerStep& step : GetParam().steps) {
    // Advancing only makes ticks pending. Sinks hear of them only when the queue is dispatched, so
    // a step with drain false must log nothing.
    p.clock.Advance(step.advance);
    if (step.drain) Drain();
    std::vector<std::uint64_t> times;
    for (const Delivered& d : Taken()) {
      EXPECT_EQ(d.kind, EventKind::Timer);
      EXPECT_EQ(d.wParam, 7u);
      times.push_back(d.at);
    }
    EXPECT_EQ(times, step.tickTimes) << "after advancing to " << p.clock.Now();
  }
}

// Traces: with period 100, advancing 350 delivers one tick at 350, and the next is due at 400, not
// 450, so 49 more gives none and 1 more gives 400. With period 30, advancing from 59 to 90 passes
// the due times 60 and 90 but delivers one tick, at 90. A period of 1 behaves as 10: nothing at 9,
// a tick at 10. The lambda turns each case's name into the test's name suffix.
INSTANTIATE_TEST_SUITE_P(
    Headless, TimerTimeline,
    ::testing::Values(
        TimerCase{"EveryPeriodWhenDrained", 100,
                  {{99, true, {}}, {1, true, {100}}, {100, true, {200}}, {100, true, {300}}}},
        TimerCase{"OnePendingTickHowEverLongTheWait", 100,
                  {{1000, false, {}}, {0, true, {1000}}, {0, true, {}}}},
        TimerCase{"MissedPeriodsAreNotMadeUp", 100,
                  {{350, true, {350}}, {49, true, {}}, {1, true, {400}}, {100, true, {500}}}},
        TimerCase{"TicksWithinOneAdvanceCoalesce", 30,
                  {{30, true, {30}}, {29, true, {}}, {31, true, {90}}}},
        TimerCase{"PeriodBelowTheMinimumIsRaised", 1, {{9, true, {}}, {1, true, {10}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Timer 3 is due at 40 and 80; ids 2 and 1 are both due at 100 and are compared as (window, id)
// pairs.
TEST_F(HeadlessTest, TimersDueTogetherTickInArmingOrderAndEarlierDueFirst) {
  const Handle a = Make(WindowKind::Utility), b = Make(WindowKind::Utility);
  p.SetTimer(b, 2, 100);
  p.SetTimer(a, 1, 100);
  p.SetTimer(a, 3, 40);
  p.clock.Advance(100);
  Drain();
  std::vector<std::pair<Handle, std::uintptr_t>> order;
  for (const Delivered& d : Taken()) order.push_back({d.window, d.wParam});
  // 3 ticks at 40 and 80 but the second is coalesced (not drained); then 2 and 1 at 100.
  EXPECT_EQ(order, (std::vector<std::pair<Handle, std::uintptr_t>>{{a, 3}, {b, 2}, {a, 1}}));
}

// Both ticks are pending at 100, as the queue length of 2 shows. Killing id 1 and re-arming id 2
// each remove that timer's queued tick, so nothing is dispatched.
TEST_F(HeadlessTest, KillingOrResettingATimerDropsItsPendingTick) {
  const Handle w = Make(WindowKind::Utility);
  p.SetTimer(w, 1, 100);
  p.SetTimer(w, 2, 100);
  p.clock.Advance(100);
  ASSERT_EQ(p.windows.QueueLength(), 2u);

  p.KillTimer(w, 1);
  p.SetTimer(w, 2, 50);  // re-armed: period and due time start again from now
  EXPECT_EQ(Drain(), 0);
  EXPECT_FALSE(p.clock.TimerArmed(w, 1));
  EXPECT_EQ(p.clock.TimerPeriod(w, 2), 50u);
  p.clock.Advance(49);
  EXPECT_EQ(Drain(), 0);
  p.clock.Advance(1);
  // The re-armed timer's first due time is 100 + 50 = 150, which the delivery time below confirms.
  EXPECT_EQ(Drain(), 1);
  EXPECT_EQ(Taken(), (std::vector<Delivered>{{w, EventKind::Timer, 2, 150}}));
}

// While refusal is on, SetTimer reports failure and leaves no timer behind; once it is off again,
// arming works as before.
TEST_F(HeadlessTest, RefusedTimersAreNotArmed) {
  const Handle w = Make(WindowKind::Utility);
  p.clock.RefuseTimers(true);
  EXPECT_FALSE(p.SetTimer(w, 1, 100));
  EXPECT_FALSE(p.clock.TimerArmed(w, 1));
  p.clock.RefuseTimers(false);
  EXPECT_TRUE(p.SetTimer(w, 1, 100));
}

// With no timer armed it returns false and the clock stays at 0. Both timers are armed at 5, so
// the earliest is due at 5 + 100 = 105. The clock jumps there only; timer 1, due at 305, has not
// fired.
TEST_F(HeadlessTest, AdvanceToNextTimerStopsAtTheEarliestDueTime) {
  const Handle w = Make(WindowKind::Utility);
  EXPECT_FALSE(p.clock.AdvanceToNextTimer());
  EXPECT_EQ(p.clock.Now(), 0u);
  p.clock.Advance(5);
  p.SetTimer(w, 1, 300);
  p.SetTimer(w, 2, 100);
  EXPECT_TRUE(p.clock.AdvanceToNextTimer());
  EXPECT_EQ(p.clock.Now(), 105u);
  Drain();
  EXPECT_EQ(Taken(), (std::vector<Delivered>{{w, EventKind::Timer, 2, 105}}));
}

// ----- asynchronous key state ------------------------------------------------------------------

enum class KeyAct { Down, Up, Tap, Query };
// acts run in order against the one key; answers holds one expected value per Query, in order.
struct KeyCase {
  const char* name;
  std::vector<KeyAct> acts;
  std::vector<std::uint16_t> answers;  // one per Query
};

class AsyncKeys : public HeadlessTest, public ::testing::WithParamInterface<KeyCase> {};

// The expected answers use two bits: 0x8000 while the key is down, and 0x0001 once after a press,
// cleared by the query that reports it.
TEST_P(AsyncKeys, StateAndPressedSinceLastQueryBit) {
  std::vector<std::uint16_t> answers;
  for (KeyAct a : GetParam().acts) {
    switch (a) {
      case KeyAct::Down: p.keys.SetDown(kVkControl, true); break;
      case KeyAct::Up: p.keys.SetDown(kVkControl, false); break;
      case KeyAct::Tap: p.keys.Tap(kVkControl); break;
      case KeyAct::Query:
        // Compares the low 16 bits of the answer, whatever the return type's width and sign.
        answers.push_back(static_cast<std::uint16_t>(p.GetAsyncKeyState(kVkControl)));
        break;
    }
  }
  EXPECT_EQ(answers, GetParam().answers);
}

using enum KeyAct;
// Traces: in TapWhileHeld, the first query reports 0x8001 and clears the press bit, and the tap
// sets it again, so the second query is 0x8001 too. In HoldingIsNotPressingAgain, a Down while
// already down sets no bit, so the second query is 0x8000.
INSTANTIATE_TEST_SUITE_P(
    Headless, AsyncKeys,
    ::testing::Values(
        KeyCase{"NeverPressed", {Query}, {0}},
        KeyCase{"PressSetsTheBitOnce", {Down, Query, Query}, {0x8001, 0x8000}},
        KeyCase{"PressAndReleaseBetweenQueries", {Down, Up, Query, Query}, {0x0001, 0}},
        KeyCase{"TapIsOnlyTheBit", {Tap, Query, Query}, {0x0001, 0}},
        KeyCase{"TapWhileHeld", {Down, Query, Tap, Query}, {0x8001, 0x8001}},
        KeyCase{"HoldingIsNotPressingAgain", {Down, Query, Down, Query}, {0x8001, 0x8000}},
        KeyCase{"PressAgainAfterRelease", {Down, Query, Up, Down, Query}, {0x8001, 0x8001}}),
    [](const auto& info) { return std::string(info.param.name); });

// IsKeyDown reads the state without clearing Shift's press bit, so the later query still sees
// 0x8001. Only GetAsyncKeyState calls are logged in keys.queries, in call order.
TEST_F(HeadlessTest, KeyQueriesAreLoggedAndIsKeyDownLeavesTheBitAlone) {
  p.keys.SetDown(kVkShift, true);
  EXPECT_TRUE(p.IsKeyDown(kVkShift));
  EXPECT_FALSE(p.IsKeyDown(kVkControl));
  EXPECT_EQ(static_cast<std::uint16_t>(p.GetAsyncKeyState(kVkControl)), 0u);
  EXPECT_EQ(static_cast<std::uint16_t>(p.GetAsyncKeyState(kVkShift)), 0x8001u);
  EXPECT_EQ(p.keys.queries, (std::vector<int>{kVkControl, kVkShift}));
}

// ----- clipboard -------------------------------------------------------------------------------

// What a program reading both text formats gets, whichever form another application copied.
// A read of the clipboard, started and taken at once (the reader's timing is all 0).
ClipboardRead ReadNow(HeadlessPlatform& p, Handle notify) {
  // Asserts that the read starts and is already finished, so a test can read in one line when no
  // read timing is set.
  ClipboardRead read;
  EXPECT_TRUE(p.StartClipboardRead(notify));
  EXPECT_TRUE(p.TakeClipboardRead(read)) << "a read without delays ends at once";
  return read;
}

// The ids of the OEM text, locale and bitmap formats; used only to build and compare format lists.
constexpr std::uint32_t kOem = 7, kLocale = 16, kDib = 8;

// What a copy lists (as Wine lists it: those put, then CF_LOCALE and the derived text forms) and
// what a read of it gives: the text, and the Unicode text only where the bytes do not give it back.
TEST_F(HeadlessTest, AReadGivesTheTextAsTheSystemDerivesIt) {
  // One window and one platform serve every case, and each copy replaces the previous content.
  const Handle w = Make(WindowKind::Utility);
  using F = std::vector<std::uint32_t>;
  // listed is what the clipboard lists right after the copy; kept is the Unicode text the read
  // keeps, expected only where converting the code-page bytes would not give it back.
  struct Case {
    const char* name;
    std::function<void()> copy;
    F listed;
    ClipRead status;
    std::string ansi;
    std::optional<std::u16string> kept;
  } cases[] = {
      {"code-page text", [&] { p.clipboard.SetText("abc"); },
       F{kCfText, kLocale, kOem, kCfUnicodeText}, ClipRead::Ok, "abc", std::nullopt},
      {"zero byte cuts", [&] { p.clipboard.SetText(std::string("ab\0cd", 5)); },
       F{kCfText, kLocale, kOem, kCfUnicodeText}, ClipRead::Ok, "ab", std::nullopt},
      {"Shift-JIS bytes kept", [&] { p.clipboard.SetText("\x82\xa0\x0d\x0a"); },
       F{kCfText, kLocale, kOem, kCfUnicodeText}, ClipRead::Ok, "\x82\xa0\x0d\x0a", std::nullopt},
      {"bytes that are no character", [&] { p.clipboard.SetText("a\x82"); },
       F{kCfText, kLocale, kOem, kCfUnicodeText}, ClipRead::Ok, "a\x82", std::nullopt},
      {"Unicode in the code page", [&] { p.clipboard.SetUnicode(u"\u3042\u91CE"); },
       F{kCfUnicodeText, kLocale, kCfText, kOem}, ClipRead::Ok, "\x82\xa0\x96\xec", std::nullopt},
      {"Unicode outside the code page: a near form, else one ? per unit",
       [&] { p.clipboard.SetUnicode(u"\u00e9\U0001F600\u301C!"); },
       F{kCfUnicodeText, kLocale, kCfText, kOem}, ClipRead::Ok, "e???" "!",
       u"\u00e9\U0001F600\u301C!"},
      {"zero unit cuts", [&] { p.clipboard.SetUnicode(std::u16string(u"ab\0cd", 5)); },
       F{kCfUnicodeText, kLocale, kCfText, kOem}, ClipRead::Ok, "ab", std::nullopt},
      {"both forms, each as given",
       [&] { p.clipboard.Set({{kCfText, "x"}, {kCfUnicodeText, std::string("y\0", 2)}}); },
       F{kCfText, kCfUnicodeText, kLocale, kOem}, ClipRead::Ok, "x", u"y"},
      {"both forms, Unicode first",
       [&] { p.clipboard.Set({{kCfUnicodeText, std::string("y\0", 2)}, {kCfText, "x"}}); },
       F{kCfUnicodeText, kCfText, kLocale, kOem}, ClipRead::Ok, "x", u"y"},
      {"an empty text is a text", [&] { p.clipboard.SetText(""); },
       F{kCfText, kLocale, kOem, kCfUnicodeText}, ClipRead::Ok, "", std::nullopt},
      {"a picture only", [&] { p.clipboard.Set({{kDib, "bits"}}); }, F{kDib}, ClipRead::NoText,
       "", std::nullopt},
      {"emptied", [&] { p.clipboard.Clear(); }, F{}, ClipRead::NoText, "", std::nullopt},
      {"listed, never delivered", [&] { p.clipboard.Set({{kCfText, "x", false}}); },
       F{kCfText, kLocale, kOem, kCfUnicodeText}, ClipRead::Undelivered, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.copy();
    EXPECT_EQ(p.clipboard.ListedFormats(), c.listed);
    const ClipboardRead read = ReadNow(p, w);
    // Nothing changed between the copy and the read, so the sequence the read reports must be the
    // current one.
    EXPECT_EQ(read.sequence, p.ClipboardSequence());
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.text.ansi, c.ansi);
    EXPECT_EQ(read.text.unicode, c.kept);
    // Only an Ok read's text has to match what a plain CF_TEXT reader gets; for NoText and
    // Undelivered the read's text is expected empty.
    if (c.status == ClipRead::Ok) {
      EXPECT_EQ(p.clipboard.Text(), c.ansi) << "what any program reading CF_TEXT gets";
    }
  }
}

// A form the system derives is told by its place in the list, and is not fetched: the system
// would convert the whole text with the clipboard open. Unusual orders are read in both forms.
TEST(TextFormsTest, DerivedFormsAreToldByTheirPlaceInTheList) {
  using F = std::vector<std::uint32_t>;
  // Traces: with {CF_TEXT, locale, OEM, CF_UNICODETEXT}, the Unicode form comes after the locale
  // entry, so it is taken as derived and not fetched. With CF_UNICODETEXT before the locale entry,
  // both forms were put and both are read. A locale or OEM text at the head of the list gives an
  // order that is read in both forms.
  struct Case {
    const char* name;
    F formats;
    TextForms want;
  } cases[] = {
      {"code page only", F{kCfText, kLocale, kOem, kCfUnicodeText}, {true, true, false, true}},
      {"code page with its own OEM text", F{kCfText, kOem, kLocale, kCfUnicodeText},
       {true, true, false, true}},
      {"code page and a picture", F{kCfText, kDib, kLocale, kOem, kCfUnicodeText, 2, 17},
       {true, true, false, true}},
      {"code page with its own locale", F{kCfText, kLocale, kOem, kCfUnicodeText},
       {true, true, false, true}},
      {"Unicode only", F{kCfUnicodeText, kLocale, kCfText, kOem}, {true, true, true, false}},
      {"both", F{kCfText, kCfUnicodeText, kLocale, kOem}, {true, true, false, false}},
      {"both, Unicode first", F{kCfUnicodeText, kCfText, kLocale, kOem},
       {true, true, false, false}},
      {"a locale put before the text: both read", F{kLocale, kCfText, kOem, kCfUnicodeText},
       {true, true, false, false}},
      {"OEM text only: both forms read", F{kOem, kLocale, kCfText, kCfUnicodeText},
       {true, true, false, false}},
      {"no text", F{kDib, 2, 17}, {false, false, false, false}},
      {"nothing", F{}, {false, false, false, false}},
  };
  // FindTextForms needs no platform, only a format list, so this test uses no fixture.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextForms got = FindTextForms(c.formats);
    EXPECT_EQ(got.ansi, c.want.ansi);
    EXPECT_EQ(got.unicode, c.want.unicode);
    EXPECT_EQ(got.ansiDerived, c.want.ansiDerived);
    EXPECT_EQ(got.unicodeDerived, c.want.unicodeDerived);
  }
}

// Registering a name gives an id no lower than 0xC000, the same id for the same name, a different
// id for another name, and 0 for an empty name.
TEST_F(HeadlessTest, RegisteredFormatsCarryTheirOwnData) {
  const Handle w = Make(WindowKind::Utility);
  const std::uint32_t mark = p.clipboard.RegisterFormat("CanIncludeInClipboardHistory");
  EXPECT_GE(mark, 0xC000u);
  EXPECT_EQ(p.clipboard.RegisterFormat("CanIncludeInClipboardHistory"), mark);  // one id a name
  const std::uint32_t other = p.clipboard.RegisterFormat("Clipboard Viewer Ignore");
  EXPECT_NE(other, mark);
  EXPECT_EQ(p.clipboard.RegisterFormat(""), 0u);

  // Four zero bytes under the history mark exclude the content from reading; a nonzero first byte
  // lets the text be read. The other format excludes just by being listed, even undelivered.
  // Formats() lists only what was put, with no derived forms.
  p.clipboard.Set({{kCfText, "pw"}, {mark, std::string(4, '\0')}});
  EXPECT_EQ(ReadNow(p, w).status, ClipRead::Excluded);
  p.clipboard.Set({{kCfText, "pw"}, {mark, std::string("\x01\0\0\0", 4)}});
  EXPECT_EQ(ReadNow(p, w).text.ansi, "pw");
  p.clipboard.Set({{kCfText, "pw"}, {other, "", false}});
  EXPECT_EQ(ReadNow(p, w).status, ClipRead::Excluded);
  EXPECT_EQ(p.clipboard.Formats(), (std::vector<std::uint32_t>{kCfText, other}));
}

// With the clipboard held elsewhere, both the read and the write try to open it, which makes the
// two opens counted, and neither gets to read or write. Content and sequence stay as they were.
TEST_F(HeadlessTest, AHeldClipboardCannotBeOpened) {
  const Handle w = Make(WindowKind::Utility);
  p.clipboard.SetText("theirs");
  const std::uint32_t seq = p.ClipboardSequence();
  p.clipboard.Hold(true);
  EXPECT_EQ(ReadNow(p, w).status, ClipRead::CannotOpen);
  EXPECT_EQ(Write(w, "mine"), ClipWrite::CannotOpen);
  EXPECT_EQ(p.clipboard.Text(), "theirs");
  EXPECT_EQ(p.ClipboardSequence(), seq);
  EXPECT_EQ(p.clipboard.opens, 2);
  EXPECT_EQ(p.clipboard.reads + p.clipboard.writes, 0);

  p.clipboard.Hold(false);
  EXPECT_EQ(Write(w, "mine"), ClipWrite::Ok);
  EXPECT_EQ(p.clipboard.Text(), "mine");
  // The window that wrote becomes the clipboard's owner.
  EXPECT_EQ(p.clipboard.owner, w);
}

// A window that listens is told of every change of the clipboard's content, the program's own
// writes included; a holder's copy is told of when it lets the clipboard go.
TEST_F(HeadlessTest, ListenersAreToldOfEveryChange) {
  // Only w listens. The lambda drains the queue and counts change notices for both windows, so any
  // notice to other would also count.
  const Handle w = Make(WindowKind::Form), other = Make(WindowKind::Utility);
  auto notices = [&] {
    Drain();
    int n = 0;
    for (const Delivered& d : Taken()) n += d.kind == EventKind::ClipboardChanged;
    return n;
  };
  p.clipboard.SetText("before listening");
  EXPECT_EQ(notices(), 0);
  ASSERT_TRUE(p.ListenToClipboard(w));
  p.clipboard.SetText("copied");
  EXPECT_EQ(notices(), 1);
  // A write of the program's own, through another window, still notifies the listener once.
  EXPECT_EQ(Write(other, "written"), ClipWrite::Ok);
  EXPECT_EQ(notices(), 1);
  // A change made while held is only told on release; a hold and release with no change in between
  // is told nothing.
  p.clipboard.Hold(true);
  p.clipboard.SetText("kept open by its writer");
  EXPECT_EQ(notices(), 0);
  p.clipboard.Hold(false);
  EXPECT_EQ(notices(), 1);
  p.clipboard.Hold(true);
  p.clipboard.Hold(false);
  EXPECT_EQ(notices(), 0) << "nothing changed while it was held";
  // changeNotices = false stops notices even for a real change.
  p.clipboard.changeNotices = false;
  p.clipboard.SetText("untold");
  EXPECT_EQ(notices(), 0);
}

// The reader spends virtual time as a test says: it opens the clipboard a while after it was
// started and reads what is there then, keeps it open (a write of the program's own meanwhile
// is told the reader has it), and its end is posted once its work is done, unless a test
// withholds that notice (the read is there to take all the same). One read at a time.
TEST_F(HeadlessTest, AReadTakesTheTimeATestGivesIt) {
  const Handle w = Make(WindowKind::Utility);
  // A read started at 0 opens the clipboard at 100, keeps it until 100 + 200 = 300, and finishes
  // its work 300 later, at 600, when the end notice is posted.
  p.clipboard.readTiming = {100, 200, 300};
  p.clipboard.SetText("first");
  ASSERT_TRUE(p.StartClipboardRead(w));
  EXPECT_FALSE(p.StartClipboardRead(w)) << "one read at a time";
  p.clipboard.SetText("second");  // before the reader opens: that is what it reads
  const std::uint32_t seq = p.ClipboardSequence();
  p.clock.Advance(100);
  EXPECT_TRUE(p.clipboard.HeldByReader());
  // While the reader holds the clipboard, the program's own write is refused with ReaderBusy and
  // changes nothing, so the later read still sees "second".
  EXPECT_EQ(Write(w, "mine"), ClipWrite::ReaderBusy);
  p.clock.Advance(199);
  EXPECT_TRUE(p.clipboard.HeldByReader());
  // At 299 the reader still holds the clipboard and nothing has been posted.
  EXPECT_EQ(Drain(), 0);
  p.clock.Advance(1);
  EXPECT_FALSE(p.clipboard.HeldByReader());
  Drain();
  EXPECT_TRUE(Taken().empty());
  ClipboardRead read;
  // At 300 the clipboard is free again, but the read's work ends only at 600, so there is neither
  // a notice nor a result yet.
  EXPECT_FALSE(p.TakeClipboardRead(read)) << "still working, with the clipboard closed";
  p.clock.Advance(300);
  Drain();
  // The end notice reaches the window that started the read, stamped 600.
  EXPECT_EQ(Taken(), (std::vector<Delivered>{{w, EventKind::ClipboardRead, 0, 600}}));
  ASSERT_TRUE(p.TakeClipboardRead(read));
  EXPECT_EQ(read.sequence, seq);
  EXPECT_EQ(read.text.ansi, "second");
  EXPECT_TRUE(p.StartClipboardRead(w)) << "the end was taken: a new read may start";
  // The next read starts at 600 and ends at 1200. Its notice is withheld, yet TakeClipboardRead
  // still returns it.
  p.clipboard.withheldReadNotices = 1;
  p.clock.Advance(600);
  Drain();
  EXPECT_TRUE(Taken().empty()) << "the notice was withheld";
  ASSERT_TRUE(p.TakeClipboardRead(read));
  EXPECT_EQ(read.text.ansi, "second");
}

// An owner that renders its text late keeps the reader waiting with the clipboard open; one
// that takes longer than kOwnerRenderWaitMs is left: the clipboard is let go and OwnerHangs
// posted, then OwnerAnswered once it renders, and a read of the same content after that waits
// for it as long as it takes.
TEST_F(HeadlessTest, AReaderWaitsForALateOwnerOnlySoLong) {
  const Handle w = Make(WindowKind::Utility);
  ClipboardRead read;
  // The entry is delivered, but only rendered at virtual time 200. The reader keeps the clipboard
  // open until then and is done at once afterwards, without a Drain.
  p.clipboard.Set({{kCfText, "soon", true, 200}});
  ASSERT_TRUE(p.StartClipboardRead(w));
  EXPECT_TRUE(p.clipboard.HeldByReader());
  p.clock.Advance(200);
  ASSERT_TRUE(p.TakeClipboardRead(read));
  EXPECT_EQ(read.status, ClipRead::Ok);
  EXPECT_EQ(read.text.ansi, "soon");

  // Rendering is 30000 ms away, well past the wait limit the checks below step up to.
  p.clipboard.Set({{kCfText, "late", true, p.clock.Now() + 30000}});
  const std::uint32_t seq = p.ClipboardSequence();
  ASSERT_TRUE(p.StartClipboardRead(w));
  p.clock.Advance(kOwnerRenderWaitMs - 1);
  EXPECT_TRUE(p.clipboard.HeldByReader());
  EXPECT_FALSE(p.TakeClipboardRead(read));
  p.clock.Advance(1);
  EXPECT_FALSE(p.clipboard.HeldByReader()) << "let go while the owner still hangs";
  // Once the reader has let go, the program's own write succeeds and replaces the content.
  EXPECT_EQ(Write(w, "mine too"), ClipWrite::Ok);
  ASSERT_TRUE(p.TakeClipboardRead(read));
  EXPECT_EQ(read.status, ClipRead::OwnerHangs);
  EXPECT_EQ(read.sequence, seq);
  // The owner copies again, and hangs.
  p.clipboard.Set({{kCfText, "late", true, p.clock.Now() + 30000}});
  const std::uint32_t again = p.ClipboardSequence();
  ASSERT_TRUE(p.StartClipboardRead(w)) << "a new reader for a new content";
  p.clock.Advance(kOwnerRenderWaitMs);
  ASSERT_TRUE(p.TakeClipboardRead(read));
  EXPECT_EQ(read.status, ClipRead::OwnerHangs);
  // Both render times have now passed. Each pending answer is taken once, oldest first, with the
  // sequence of the content it belongs to.
  p.clock.Advance(30000);
  ASSERT_TRUE(p.TakeClipboardRead(read));
  EXPECT_EQ(read.status, ClipRead::OwnerAnswered);
  EXPECT_EQ(read.sequence, seq);
  ASSERT_TRUE(p.TakeClipboardRead(read));
  EXPECT_EQ(read.status, ClipRead::OwnerAnswered);
  EXPECT_EQ(read.sequence, again);
  // Once rendered, the same content is read at once.
  EXPECT_EQ(ReadNow(p, w).text.ansi, "late") << "rendered now, at once";
}

// The second read of a content whose owner hung waits longer for it, but not forever: an owner
// that hangs past that too is given up, with no answer waited for.
TEST_F(HeadlessTest, AReadOfAContentWhoseOwnerHungOnceWaitsLongerButNotForever) {
  // The owner renders at 1000, after the first read has given up at kOwnerRenderWaitMs.
  const Handle w = Make(WindowKind::Utility);
  ClipboardRead read;
  p.clipboard.Set({{kCfText, "slow", true, 1000}});
  ASSERT_TRUE(p.StartClipboardRead(w));
  p.clock.Advance(kOwnerRenderWaitMs);
  ASSERT_TRUE(p.TakeClipboardRead(read));
  ASSERT_EQ(read.status, ClipRead::OwnerHangs);
  // The second read starts at kOwnerRenderWaitMs and is still waiting at 999, held longer than the
  // first read's limit allowed.
  ASSERT_TRUE(p.StartClipboardRead(w));  // read again before the owner answered
  p.clock.Advance(999 - kOwnerRenderWaitMs);
  EXPECT_TRUE(p.clipboard.HeldByReader()) << "a longer limit the second time";
  p.clock.Advance(1);
  // At 1000 the owner renders: the first read's late answer comes first, then the second read's
  // text.
  ASSERT_TRUE(p.TakeClipboardRead(read));
  EXPECT_EQ(read.status, ClipRead::OwnerAnswered);
  ASSERT_TRUE(p.TakeClipboardRead(read));
  EXPECT_EQ(read.status, ClipRead::Ok);
  EXPECT_EQ(read.text.ansi, "slow");

  // Rendering 60000 ms away, past the longer limit too.
  const std::uint64_t rendersAt = p.clock.Now() + 60000;
  p.clipboard.Set({{kCfText, "slower", true, rendersAt}});
  ASSERT_TRUE(p.StartClipboardRead(w));
  p.clock.Advance(kOwnerRenderWaitMs);
  ASSERT_TRUE(p.TakeClipboardRead(read));
  ASSERT_EQ(read.status, ClipRead::OwnerHangs);
  ASSERT_TRUE(p.StartClipboardRead(w));
  // The longer limit kOwnerAnsweredWaitMs is counted from the second read's start.
  p.clock.Advance(kOwnerAnsweredWaitMs - 1);
  EXPECT_TRUE(p.clipboard.HeldByReader());
  p.clock.Advance(1);
  EXPECT_FALSE(p.clipboard.HeldByReader()) << "given up the second time too";
  ASSERT_TRUE(p.TakeClipboardRead(read));
  EXPECT_EQ(read.status, ClipRead::OwnerHangs);
  p.clock.Advance(rendersAt - p.clock.Now());
  ASSERT_TRUE(p.TakeClipboardRead(read));
  EXPECT_EQ(read.status, ClipRead::OwnerAnswered) << "the first read's answer";
  EXPECT_FALSE(p.TakeClipboardRead(read)) << "the second read's is not waited for";
}

// Where glibc's CP932 and Windows part, the headless platform converts as Windows does.
TEST_F(HeadlessTest, CodePage932ConvertsAsWindowsDoes) {
  // The platform's converters are static, so these checks need no platform state. Each row is
  // checked in one direction only.
  struct {
    const char* name;
    std::string ansi;
    std::u16string unicode;
  } toUnicode[] = {
      {"a lead byte at the end", "a\x82", u"a\u30FB"},
      {"a lead byte and a byte that is no second byte: one for both", "\x82\x20x", u"\u30FBx"},
      {"a pair with no character: one for both", "\x85\x40x", u"\u30FBx"},
      {"a lead byte before the zero that ends the text", std::string("\x82\0x", 3), u"\u30FB"},
      {"single bytes of their own", "\x80\xA0\xFD\xFE\xFF",
       u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"},
      {"the wave dash and its kin as Windows reads them",
       "\x81\x60\x81\x5C\x81\x61\x81\x7C\x81\x50", u"\uFF5E\u2015\u2225\uFF0D\uFFE3"},
  };
  // Each conversion is checked with the row's name attached to any failure.
  for (const auto& c : toUnicode)
    EXPECT_EQ(HeadlessClipboard::Cp932ToUnicode(c.ansi), c.unicode) << c.name;
  struct {
    const char* name;
    std::u16string unicode;
    std::string ansi;
  } toCodePage[] = {
      {"letters lose their accents", u"caf\u00e9 \u00c0\u00ff", "cafe Ay"},
      {"near forms of two bytes", u"\u00ab\u00b5\u00bb", "\x81\xE1\x83\xCA\x81\xE2"},
      {"JIS forms Windows has no code for", u"\u301C\u2014\u2016\u2212\u203E", "?????"},
      {"the forms it has", u"\uFF5E\u2015\u2225\uFF0D\uFFE3",
       "\x81\x60\x81\x5C\x81\x61\x81\x7C\x81\x50"},
      {"a surrogate pair: one ? per unit", u"\U0001F600", "??"},
      {"the single bytes back", u"\u0080\uF8F0\uF8F3", "\x80\xA0\xFF"},
  };
  // Checks the Unicode-to-code-page direction the same way, row by row.
  for (const auto& c : toCodePage)
    EXPECT_EQ(HeadlessClipboard::UnicodeToCp932(c.unicode), c.ansi) << c.name;
}

// A write leaves the forms given alone on the clipboard, with the marks that keep it out of the
// clipboard history and the cloud clipboard.
TEST_F(HeadlessTest, AWriteLeavesTheGivenFormsAlone) {
  // Seeds the clipboard with a text and a registered format. The write below must remove both,
  // leaving only what it puts.
  const Handle w = Make(WindowKind::Utility);
  p.clipboard.Set({{kCfText, "old"}, {p.clipboard.RegisterFormat("Clipboard Viewer Ignore"), ""}});
  // No Unicode is given, so only CF_TEXT is put, and the Unicode text below comes from converting
  // it.
  EXPECT_EQ(Write(w, "\x82\xa0"), ClipWrite::Ok);
  // Registering a name again returns the id the write already used, so these ids are the ones the
  // write put.
  const std::uint32_t history = p.clipboard.RegisterFormat("CanIncludeInClipboardHistory");
  const std::uint32_t cloud = p.clipboard.RegisterFormat("CanUploadToCloudClipboard");
  EXPECT_EQ(p.clipboard.Formats(), (std::vector<std::uint32_t>{kCfText, history, cloud}));
  // Each mark is put with four zero bytes.
  EXPECT_EQ(p.clipboard.Data(history), std::string(4, '\0'));
  EXPECT_EQ(p.clipboard.Data(cloud), std::string(4, '\0'));
  EXPECT_EQ(p.clipboard.Unicode(), u"\u3042");  // derived by the system

  const std::u16string emoji = u"x \U0001F600";
  // With the Unicode given, both text forms are put, code page first, and each reads back exactly
  // as given.
  EXPECT_EQ(Write(w, "x ??", &emoji), ClipWrite::Ok);
  EXPECT_EQ(p.clipboard.Formats(),
            (std::vector<std::uint32_t>{kCfText, kCfUnicodeText, history, cloud}));
  EXPECT_EQ(p.clipboard.Text(), "x ??");
  EXPECT_EQ(p.clipboard.Unicode(), emoji);
}

// FailWrites(how, 1) makes only the next write end with how. The table says whether the earlier
// text survives and whether the sequence moves: Failed empties the clipboard first, so the text is
// gone and the sequence moves. Each case starts by copying "before" on the shared platform.
TEST_F(HeadlessTest, ProgrammedWriteFailures) {
  const Handle w = Make(WindowKind::Utility);
  struct Case {
    ClipWrite how;
    bool hasTextAfter;
    std::string textAfter;
    bool sequenceMoves;
  } cases[] = {
      {ClipWrite::NoMemory, true, "before", false},  // failed before anything changed
      {ClipWrite::Failed, false, "", true},          // emptied, then the data was refused
      {ClipWrite::CannotOpen, true, "before", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.how));
    p.clipboard.SetText("before");
    const std::uint32_t seq = p.ClipboardSequence();
    // The next write is programmed to end with this case's result.
    p.clipboard.FailWrites(c.how, 1);
    EXPECT_EQ(Write(w, "after"), c.how);
    EXPECT_EQ(p.clipboard.HasText(), c.hasTextAfter);
    EXPECT_EQ(p.clipboard.Text(), c.textAfter);
    EXPECT_EQ(p.ClipboardSequence() != seq, c.sequenceMoves);
    // Only `count` writes fail.
    EXPECT_EQ(Write(w, "after"), ClipWrite::Ok);
    EXPECT_EQ(p.clipboard.Text(), "after");
  }
}

// While held, the write fails with CannotOpen and the two programmed NoMemory failures stay
// unused.
TEST_F(HeadlessTest, WriteFailureCountsHeldAttemptsDoNotUseThemUp) {
  const Handle w = Make(WindowKind::Utility);
  p.clipboard.FailWrites(ClipWrite::NoMemory, 2);
  p.clipboard.Hold(true);
  EXPECT_EQ(Write(w, "x"), ClipWrite::CannotOpen);
  p.clipboard.Hold(false);
  EXPECT_EQ(Write(w, "x"), ClipWrite::NoMemory);
  EXPECT_EQ(Write(w, "x"), ClipWrite::NoMemory);
  EXPECT_EQ(Write(w, "x"), ClipWrite::Ok);

  // A count of -1 keeps the failure until it is reprogrammed; FailWrites(Ok, -1) ends it.
  p.clipboard.FailWrites(ClipWrite::Failed, -1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Write(w, "x"), ClipWrite::Failed);
  p.clipboard.FailWrites(ClipWrite::Ok, -1);
  EXPECT_EQ(Write(w, "x"), ClipWrite::Ok);
  // Opens: 1 held attempt, then 3 + 5 + 1 further writes, 10 in all. Writes: 9, because every
  // write that opened counts, even one that failed with NoMemory or Failed.
  EXPECT_EQ(p.clipboard.opens, 10);
  EXPECT_EQ(p.clipboard.writes, 9);
}

// Each clipboard change is checked against the sequence seen at the previous check.
TEST_F(HeadlessTest, EveryContentChangeMovesTheSequence) {
  const Handle w = Make(WindowKind::Utility);
  std::uint32_t last = p.ClipboardSequence();
  auto moved = [&] {
    const std::uint32_t now = p.ClipboardSequence();
    // exchange stores the new sequence and returns the old one, so the lambda reports whether the
    // sequence changed since the last call.
    return std::exchange(last, now) != now;
  };
  p.clipboard.SetText("a");
  EXPECT_TRUE(moved());
  p.clipboard.SetText("a");  // copied again: still a change for Windows
  EXPECT_TRUE(moved());
  p.clipboard.SetNonText();
  EXPECT_TRUE(moved());
  ReadNow(p, w);
  EXPECT_FALSE(moved()) << "reading changes nothing";
  Write(w, "b");
  EXPECT_TRUE(moved());
  p.clipboard.Clear();
  EXPECT_TRUE(moved());
}

// ----- shell tray ------------------------------------------------------------------------------

std::array<std::uint8_t, kNotifyDataSize> Block(std::uint32_t window, std::uint32_t id,
                                                std::uint32_t flags = 0, std::uint32_t icon = 0,
                                                const std::string& tip = "") {
  // Lays out a shell notify block of kNotifyDataSize bytes with 4-byte little-endian fields: the
  // size, window, id, flags, the value 1126 at offset 16 (read back as callbackMessage), the icon
  // at 20, and the tip's raw bytes from offset 24. Every other byte is zero, which also ends the
  // tip.
  std::array<std::uint8_t, kNotifyDataSize> b{};
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, kNotifyDataSize);
  put(4, window);
  put(8, id);
  put(12, flags);
  put(16, 1126);
  put(20, icon);
  std::copy(tip.begin(), tip.end(), b.begin() + 24);
  return b;
}

// Icons are keyed by window and id. Modify or delete of an absent key fails, a second add of a
// present key fails, and an icon added again after its delete goes to the end of the list.
TEST_F(HeadlessTest, TrayHoldsOneIconPerWindowAndId) {
  struct Call {
    NotifyOp op;
    std::uint32_t window, id;
    bool result;
  } calls[] = {
      {kNimModify, 0x100, 1, false},  // not there yet
      {kNimDelete, 0x100, 1, false},
      {kNimAdd, 0x100, 1, true},
      {kNimAdd, 0x100, 1, false},     // the shell refuses a second add of the same key
      {kNimAdd, 0x100, 2, true},      // another id is another icon
      {kNimAdd, 0x200, 1, true},      // and so is another window
      {kNimModify, 0x100, 1, true},
      {kNimDelete, 0x100, 1, true},
      {kNimDelete, 0x100, 1, false},
      {kNimAdd, 0x100, 1, true},      // back, now last in order
  };
  for (const Call& c : calls) {
    EXPECT_EQ(p.ShellNotifyIcon(c.op, Block(c.window, c.id)), c.result)
        << "op " << c.op << " window " << c.window << " id " << c.id;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;
  for (const TrayIcon& t : p.tray.Icons()) keys.push_back({t.window, t.id});
  EXPECT_EQ(keys, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                      {0x100, 2}, {0x200, 1}, {0x100, 1}}));
  // Every call is recorded, refused ones included, with the block exactly as passed.
  ASSERT_EQ(p.tray.calls.size(), std::size(calls));
  EXPECT_EQ(p.tray.calls[3].op, kNimAdd);
  EXPECT_FALSE(p.tray.calls[3].result);
  EXPECT_EQ(p.tray.calls[3].block, Block(0x100, 1));
}

// The filter sees each call's operation and block; a call it returns false for is recorded as
// failed and changes nothing. A null filter lets every call through.
TEST_F(HeadlessTest, RefusedShellCallsAreRecordedAndChangeNothing) {
  p.tray.filter = [](std::uint32_t op, const auto&) { return op != kNimAdd; };
  EXPECT_FALSE(p.ShellNotifyIcon(kNimAdd, Block(0x100, 1)));
  EXPECT_TRUE(p.tray.Icons().empty());
  p.tray.filter = nullptr;
  EXPECT_TRUE(p.ShellNotifyIcon(kNimAdd, Block(0x100, 1)));
  p.tray.filter = [](std::uint32_t, const auto&) { return false; };
  EXPECT_FALSE(p.ShellNotifyIcon(kNimDelete, Block(0x100, 1)));
  EXPECT_EQ(p.tray.Icons().size(), 1u);
  ASSERT_EQ(p.tray.calls.size(), 3u);
  EXPECT_FALSE(p.tray.calls[0].result);
  EXPECT_TRUE(p.tray.calls[1].result);
  EXPECT_FALSE(p.tray.calls[2].result);
}

// The modify sets only the icon flag, so only the icon changes. The tip stays "one", and the
// callback message from the add stays 1126.
TEST_F(HeadlessTest, TrayModifyChangesOnlyTheFlaggedFields) {
  constexpr std::uint32_t kMessage = 1, kIcon = 2, kTip = 4;
  p.ShellNotifyIcon(kNimAdd, Block(0x100, 1, kMessage | kIcon | kTip, 0x501, "one"));
  p.ShellNotifyIcon(kNimModify, Block(0x100, 1, kIcon, 0x502, "ignored"));
  ASSERT_EQ(p.tray.Icons().size(), 1u);
  const TrayIcon& t = p.tray.Icons()[0];
  EXPECT_EQ(t.icon, 0x502u);
  EXPECT_EQ(t.tip, "one");
  EXPECT_EQ(t.callbackMessage, 1126u);
}

// ----- named objects and the process -----------------------------------------------------------

TEST_F(HeadlessTest, NamedMutexAgainstWhatHoldsTheName) {
  // Each case uses a new platform, because a platform keeps its names between calls. Whatever the
  // outcome, the name exists afterwards: either held by the other process or made by this one.
  struct Case {
    const char* name;
    int claim;  // -1: free, else the NamedKind another process holds it as
    bool handle;
    std::uint32_t lastError;
  } cases[] = {
      {"free", -1, true, 0},
      {"held as a mutex", static_cast<int>(NamedKind::Mutex), true, 183},
      {"held as an event", static_cast<int>(NamedKind::Other), false, 6},
  };
  for (const Case& c : cases) {
    HeadlessPlatform fresh;
    // A negative claim leaves the name free; otherwise another process holds it under the given
    // kind before the create.
    if (c.claim >= 0) fresh.process.ClaimName("Quintorb", static_cast<NamedKind>(c.claim));
    const MutexResult r = fresh.CreateNamedMutex("Quintorb");
    EXPECT_EQ(r.handle != 0, c.handle) << c.name;
    EXPECT_EQ(r.lastError, c.lastError) << c.name;
    EXPECT_TRUE(fresh.process.NameExists("Quintorb")) << c.name;
  }
}

// Creating the same name twice gives two distinct handles, and the second create reports 183.
TEST_F(HeadlessTest, NamesLiveAsLongAsAProcessHoldsThem) {
  const MutexResult first = p.CreateNamedMutex("ours");
  const MutexResult again = p.CreateNamedMutex("ours");
  EXPECT_EQ(again.lastError, 183u);
  EXPECT_NE(again.handle, first.handle);
  // The release is counted even though it is refused.
  p.ReleaseNamedMutex(first.handle);
  EXPECT_EQ(p.process.mutexReleases, 1);
  EXPECT_TRUE(p.process.NameExists("ours"));  // refused: never owned

  p.process.ClaimName("theirs", NamedKind::Mutex);
  p.process.ClaimName("shared", NamedKind::Mutex);
  p.CreateNamedMutex("shared");
  // Ending the process frees the names only it held. "theirs" and "shared" are claimed elsewhere
  // too, so they stay until that claim is dropped.
  p.process.End();
  EXPECT_FALSE(p.process.NameExists("ours"));
  EXPECT_TRUE(p.process.NameExists("theirs"));
  EXPECT_TRUE(p.process.NameExists("shared"));
  p.process.UnclaimName("shared");
  EXPECT_FALSE(p.process.NameExists("shared"));
  // After the process ended, the name is free and a new create reports no error.
  EXPECT_EQ(p.CreateNamedMutex("ours").lastError, 0u);
}

TEST_F(HeadlessTest, ExitProcessThrowsPastStdExceptionHandlersAndFreesNames) {
  // ProcessExit is not a std::exception, so a catch of std::exception in the code under test does
  // not stop it.
  static_assert(!std::is_base_of_v<std::exception, ProcessExit>);
  p.CreateNamedMutex("ours");
  try {
    p.ExitProcess(-1);
    FAIL() << "ExitProcess returned";
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.status, -1);
  }
  // The names are freed even though ExitProcess left by a throw.
  EXPECT_FALSE(p.process.NameExists("ours"));
}

// ----- windows ---------------------------------------------------------------------------------

TEST_F(HeadlessTest, DestroyTakesChildrenAndOwnedWindowsFirstAndSilencesThem) {
  // Destroying form must take panel and button as its children and owned as the form it owns, and
  // leave other and app alive.
  const Handle app = Make(WindowKind::Application);
  const Handle form = Make(WindowKind::Form, app, kVisible);
  const Handle panel = Make(WindowKind::Child, form, kVisible);
  const Handle button = Make(WindowKind::Button, panel, kVisible);
  const Handle owned = Make(WindowKind::Form, form, kVisible);
  const Handle other = Make(WindowKind::Form, app, kVisible);
  p.SetTimer(button, 1, 100);
  p.clock.Advance(100);
  p.windows.Post(owned, Event{EventKind::User, 2000});
  p.windows.Post(other, Event{EventKind::User, 2000});
  p.SetFocus(button);
  p.BringToFront(form);
  // Discards the activation and focus events from setup.
  Taken();

  p.DestroyWindow(form);
  for (Handle h : {form, panel, button, owned}) {
    EXPECT_FALSE(p.windows.Get(h).alive) << h;
    EXPECT_FALSE(p.IsVisible(h)) << h;
    EXPECT_EQ(p.windows.Send(h, Event{EventKind::Click}), 0) << h;
  }
  EXPECT_TRUE(p.windows.Get(other).alive);
  EXPECT_TRUE(p.windows.Get(app).alive);
  EXPECT_FALSE(p.clock.TimerArmed(button, 1));
  EXPECT_EQ(p.GetFocus(), 0u);
  EXPECT_EQ(p.windows.Active(), 0u);
  EXPECT_FALSE(p.windows.Post(owned, Event{EventKind::User, 2000}));
  // The button's pending tick and owned's message are removed; only other's message is left.
  EXPECT_EQ(p.windows.QueueLength(), 1u);  // their queued tick and message are gone with them
  Drain();
  p.clock.Advance(1000);
  Drain();
  // other's message is delivered at 100, when the clock stood at the first Drain. The button's
  // timer was killed, so advancing 1000 more delivers nothing.
  EXPECT_EQ(Taken(), (std::vector<Delivered>{{other, EventKind::User, 0, 100}}));

  // A second destroy of the same window does nothing.
  p.DestroyWindow(form);  // harmless
  EXPECT_EQ(Make(WindowKind::Button, form), 0u);  // Windows refuses a parent that is gone
}

// Windows and icons draw handles from one sequence that never repeats. A destroyed window stays in
// All(), and an icon handle is not a window, so Get throws for it.
TEST_F(HeadlessTest, HandlesAreNeverReusedAndWindowsListInCreationOrder) {
  const Handle a = Make(WindowKind::Form);
  p.DestroyWindow(a);
  const Handle b = Make(WindowKind::Form);
  const Handle icon = p.CreateIconFromImage(kTinyIcon, 16);
  const Handle c = Make(WindowKind::Form);
  EXPECT_NE(a, 0u);
  EXPECT_NE(icon, 0u);
  for (Handle h : {a, b, c}) EXPECT_NE(h, icon);
  EXPECT_NE(b, a);
  EXPECT_EQ(p.windows.All(), (std::vector<Handle>{a, b, c}));
  EXPECT_THROW(p.windows.Get(icon), std::out_of_range);
}

// All checks here run without Drain: activation events are delivered at once, stamped 0.
TEST_F(HeadlessTest, ActivationDeactivatesThePreviousWindowFirst) {
  const Handle app = Make(WindowKind::Application);
  const Handle a = Make(WindowKind::Form, app);
  const Handle b = Make(WindowKind::Form, app);
  const Handle edit = Make(WindowKind::Edit, b);
  using V = std::vector<Delivered>;

  p.BringToFront(a);
  // Bringing a hidden window to the front also shows it.
  EXPECT_EQ(Taken(), (V{{a, EventKind::Activate, 0, 0}}));
  EXPECT_TRUE(p.IsVisible(a));
  p.BringToFront(b);
  EXPECT_EQ(Taken(), (V{{a, EventKind::Deactivate, 0, 0}, {b, EventKind::Activate, 0, 0}}));
  p.BringToFront(b);
  p.BringToFront(edit);  // a control activates the form it sits in
  // Bringing the active form forward again, or one of its controls, sends nothing.
  EXPECT_EQ(Taken(), V{});
  EXPECT_TRUE(p.SetForegroundWindow(a));
  EXPECT_EQ(Taken(), (V{{b, EventKind::Deactivate, 0, 0}, {a, EventKind::Activate, 0, 0}}));
  // Only SetForegroundWindow is logged in foregroundLog; the BringToFront calls before it are not.
  EXPECT_EQ(p.windows.foregroundLog, (std::vector<Handle>{a}));
  EXPECT_EQ(p.windows.Active(), a);

  p.DestroyWindow(a);  // a window that is gone is not told it lost activation
  p.BringToFront(b);
  EXPECT_EQ(Taken(), (V{{b, EventKind::Activate, 0, 0}}));
}

// When the deactivated window hears of it, the platform already reports the new window as active.
TEST_F(HeadlessTest, ActivationHandlersSeeTheNewActiveWindow) {
  const Handle a = Make(WindowKind::Form), b = Make(WindowKind::Form);
  p.BringToFront(a);
  Handle seen = 0;
  SinkOf(a).onEvent = [&](const Event& e) {
    if (e.kind == EventKind::Deactivate) seen = p.windows.Active();
  };
  p.BringToFront(b);
  EXPECT_EQ(seen, b);
}

// Focus events arrive without a Drain. Setting focus where it already is sends nothing, and the
// window losing focus is sent no event.
TEST_F(HeadlessTest, FocusIsDeliveredAtOnceAndOnlyWhenItMoves) {
  const Handle form = Make(WindowKind::Form);
  const Handle e1 = Make(WindowKind::Edit, form), e2 = Make(WindowKind::Edit, form);
  p.SetFocus(e1);
  EXPECT_EQ(Taken(), (std::vector<Delivered>{{e1, EventKind::FocusGained, 0, 0}}));
  p.SetFocus(e1);
  EXPECT_EQ(Taken(), std::vector<Delivered>{});
  p.SetFocus(e2);
  EXPECT_EQ(p.GetFocus(), e2);
  EXPECT_EQ(Taken(), (std::vector<Delivered>{{e2, EventKind::FocusGained, 0, 0}}));
}

// Controls and hidden windows do not count. A visible topmost window stays above every other, even
// one brought to the front after it.
TEST_F(HeadlessTest, TopWindowFollowsZOrderWithTopmostAbove) {
  const Handle app = Make(WindowKind::Application);
  const Handle tool = Make(WindowKind::Form, app, kTopmost);
  const Handle a = Make(WindowKind::Form, app, kVisible);
  const Handle b = Make(WindowKind::Form, app, kVisible);
  Make(WindowKind::Memo, a, kVisible);
  EXPECT_EQ(p.windows.Top(), b);  // the latest created is on top; controls do not count
  p.BringToFront(a);
  EXPECT_EQ(p.windows.Top(), a);
  p.SetVisible(tool, true);
  EXPECT_EQ(p.windows.Top(), tool);
  p.BringToFront(b);
  EXPECT_EQ(p.windows.Top(), tool);
  p.SetVisible(tool, false);
  EXPECT_EQ(p.windows.Top(), b);
}

// The memo keeps its own visible flag, but IsVisible also requires its parent form to be visible.
TEST_F(HeadlessTest, ControlsShowOnlyWhenTheirParentsDo) {
  const Handle app = Make(WindowKind::Application);  // hidden, as the program's own is
  const Handle form = Make(WindowKind::Form, app);
  const Handle memo = Make(WindowKind::Memo, form, kVisible);
  EXPECT_FALSE(p.IsVisible(memo));
  EXPECT_TRUE(p.windows.Get(memo).visible);
  p.SetVisible(form, true);
  EXPECT_TRUE(p.IsVisible(memo));
  EXPECT_TRUE(p.IsVisible(form));  // an owner's visibility does not matter
}

// The caption given at creation counts as no text set. SetTextAnsi stores the bytes as given, even
// ones that are no text; FindByText matches only the current text, and both set calls count.
TEST_F(HeadlessTest, TextSetsAreCountedAndAnsiBytesKept) {
  const Handle memo = Make(WindowKind::Memo, 0, 0, "キャプション");
  EXPECT_EQ(p.GetTextUtf8(memo), "キャプション");
  EXPECT_EQ(p.windows.Get(memo).textSets, 0);
  const std::string ansi("\x82\xa0\x0d\x0a\xff", 5);
  p.SetTextAnsi(memo, ansi);
  p.SetTextUtf8(memo, "ミルテナ");
  EXPECT_EQ(p.windows.Get(memo).textAnsi, ansi);
  EXPECT_EQ(p.windows.FindByText("ミルテナ"), memo);
  EXPECT_EQ(p.windows.FindByText("キャプション"), 0u);
  EXPECT_EQ(p.windows.Get(memo).textSets, 2);
  p.SetColors(memo, 0xFFFFFF, 0x80000008);
  EXPECT_EQ(p.windows.Get(memo).colorSets, 1);
  // SetColors stores its second argument as the text color and counts one color set.
  EXPECT_EQ(p.windows.Get(memo).textColor, 0x80000008u);
}

// For a 200 x 100 client area at the design DPI with a system menu, the frame adds nothing for
// Border::None, 6 in width and 25 in height for the single, sizeable and dialog borders, and 6 and
// 21 for a tool window.
TEST_F(HeadlessTest, FrameSizes) {
  struct Case {
    Border border;
    Size outer;
  } cases[] = {
      {Border::None, {200, 100}},       {Border::Single, {206, 125}},
      {Border::Sizeable, {206, 125}},   {Border::Dialog, {206, 125}},
      {Border::ToolWindow, {206, 121}},
  };
  for (const Case& c : cases) {
    const Size s = p.FrameSizeFor(c.border, kSysMenu, 200, 100, kDesignDpi);
    EXPECT_EQ(s.width, c.outer.width) << static_cast<int>(c.border);
    EXPECT_EQ(s.height, c.outer.height) << static_cast<int>(c.border);
  }
}

// ----- monitors and DPI --------------------------------------------------------------------------

// A primary monitor at 100 % with a taskbar below, and one at 150 % to its right.
const std::vector<Monitor> kTwoMonitors = {
    {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96},
    {{1920, 0, 2560, 1440}, {1920, 0, 2560, 1440}, 144},
};

// A rectangle lying on a monitor is assigned where it overlaps most; one lying on none goes to the
// nearest monitor.
TEST_F(HeadlessTest, MonitorOfARectangleIsTheOneItLiesOnMostElseTheNearest) {
  p.screen.SetMonitors(kTwoMonitors);
  const struct {
    Rect r;
    int monitor;
  } cases[] = {
      {{100, 100, 200, 100}, 0},     {{2000, 100, 200, 100}, 1},
      {{1800, 100, 200, 100}, 0},    // 120 px on the first, 80 on the second
      {{1850, 100, 200, 100}, 1},    // 70 on the first, 130 on the second
      {{-500, -500, 100, 100}, 0},   // on none: the nearest
      {{5000, 1000, 100, 100}, 1},
      {{0, 2000, 10, 10}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(p.MonitorOf(c.r).bounds, kTwoMonitors[c.monitor].bounds)
        << c.r.left << "," << c.r.top;
  // The screen size is the primary monitor's, and the tray icon size at 96 DPI is 16.
  EXPECT_EQ(p.ScreenSize().width, 1920);  // the primary monitor's
  EXPECT_EQ(p.TrayIconSize(), 16);
}

// Every window here is made without a Drain afterwards, so the DpiChanged events and the
// rectangles they carry are delivered at once.
TEST_F(HeadlessTest, TopLevelWindowsGetDpiChangedWithTheSuggestedRectangle) {
  p.screen.SetMonitors(kTwoMonitors);
  std::vector<Rect> suggested;
  auto make = [&](Rect at) {
    const Handle w = Make(WindowKind::Form);
    p.SetBounds(w, at);
    SinkOf(w).onEvent = [&](const Event& e) { suggested.push_back(e.rect); };
    return w;
  };
  const Handle left = make({100, 100, 200, 100}), right = make({2000, 100, 300, 150});
  const Handle button = Make(WindowKind::Button, left);
  // A window created on the 144 DPI monitor starts at that DPI.
  EXPECT_EQ(p.windows.Get(right).dpi, 144);
  Taken();

  // Moved onto the other monitor: once, with its size scaled to the new DPI.
  p.SetBounds(left, {2100, 200, 200, 100});
  p.SetBounds(left, {2200, 300, 200, 100});
  p.SetBounds(button, {0, 0, 50, 20});
  // One event for the move across monitors, carrying the new DPI in wParam. The second move stays
  // on the same monitor and sends nothing, and the button, which is not a top-level window, gets
  // no event.
  EXPECT_EQ(Taken(), (std::vector<Delivered>{{left, EventKind::DpiChanged, 144, 0}}));
  // The position given is kept and the size scaled by 144 / 96: 200 x 100 becomes 300 x 150.
  EXPECT_EQ(suggested, (std::vector<Rect>{{2100, 200, 300, 150}}));
  EXPECT_EQ(p.windows.Get(left).dpi, 144);

  // The user sets the primary monitor to 125 %: the windows on the other one keep theirs.
  p.SetBounds(left, {100, 100, 300, 150});
  Taken();
  suggested.clear();
  p.screen.SetMonitorDpi(0, 120);
  p.screen.SetMonitorDpi(0, 120);
  EXPECT_EQ(Taken(), (std::vector<Delivered>{{left, EventKind::DpiChanged, 120, 0}}));
  // 300 x 150 at 96 DPI becomes 375 x 187.5 at 120, and the half is rounded to 188. Setting the
  // same DPI a second time sends nothing.
  EXPECT_EQ(suggested, (std::vector<Rect>{{100, 100, 375, 188}}));
  // The tray icon scales with the primary monitor: 16 x 120 / 96 = 20.
  EXPECT_EQ(p.TrayIconSize(), 20);
  EXPECT_EQ(p.windows.Get(right).dpi, 144);
}

// Checks all 256 byte values against the two lead-byte ranges the expression states.
TEST_F(HeadlessTest, LeadBytesOfCodePage932) {
  for (int b = 0; b < 256; ++b) {
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(p.IsLeadByte(static_cast<std::uint8_t>(b)), lead) << b;
  }
}

// ----- message queue ---------------------------------------------------------------------------

TEST_F(HeadlessTest, QueueIsFirstInFirstOut) {
  const Handle form = Make(WindowKind::Form);
  const Handle edit = Make(WindowKind::Edit, form);
  p.SetFocus(edit);
  Taken();
  p.PostUserMessage(form, 1126, 5, 513);
  // The key message goes to the focused edit, not to the form.
  p.windows.PostKeyDown(kVkReturn);
  p.PostQuit(3);
  p.windows.Post(form, Event{EventKind::Close});

  Message m;
  ASSERT_TRUE(p.PeekMessage(m));
  EXPECT_EQ(m.kind, Message::Kind::Other);
  EXPECT_EQ(m.window, form);
  p.DispatchMessage(m);
  ASSERT_TRUE(p.PeekMessage(m));
  EXPECT_EQ(m.kind, Message::Kind::KeyDown);
  EXPECT_EQ(m.window, edit);
  EXPECT_EQ(m.key, kVkReturn);
  p.DispatchMessage(m);
  ASSERT_TRUE(p.PeekMessage(m));
  EXPECT_EQ(m.kind, Message::Kind::Quit);
  EXPECT_EQ(m.quitCode, 3);
  p.DispatchMessage(m);
  ASSERT_TRUE(p.PeekMessage(m));
  p.DispatchMessage(m);
  EXPECT_FALSE(p.PeekMessage(m));

  // Only the user message and the close reach a sink. The dispatched key is recorded in
  // dispatchedKeys instead, and the quit leaves no event.
  EXPECT_EQ(Taken(), (std::vector<Delivered>{{form, EventKind::User, 5, 0},
                                             {form, EventKind::Close, 0, 0}}));
  ASSERT_EQ(p.windows.dispatchedKeys.size(), 1u);
  EXPECT_EQ(p.windows.dispatchedKeys[0].window, edit);
}

// The message number, wParam and a negative lParam all arrive unchanged.
TEST_F(HeadlessTest, UserMessagesArriveWithTheirParameters) {
  const Handle w = Make(WindowKind::Child);
  std::vector<Event> got;
  SinkOf(w).onEvent = [&](const Event& e) { got.push_back(e); };
  p.PostUserMessage(w, 1126, 7, -2);
  Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, 1126u);
  EXPECT_EQ(got[0].wParam, 7u);
  EXPECT_EQ(got[0].lParam, -2);
  SinkOf(w).answer = 42;
  // A Send returns the sink's answer at once, with no queue involved.
  EXPECT_EQ(p.windows.Send(w, Event{EventKind::QueryEndSession}), 42);
}

// With nothing queued and no timer armed, WaitMessage throws HeadlessStall, a std::logic_error, so
// a test that would wait forever fails instead.
TEST_F(HeadlessTest, WaitMessageStallsWhenNothingCanCome) {
  const Handle w = Make(WindowKind::Utility);
  EXPECT_THROW(p.WaitMessage(), HeadlessStall);
  static_assert(std::is_base_of_v<std::logic_error, HeadlessStall>);

  int hooks = 0;
  p.windows.onWait = [&] { ++hooks; };
  // When the stall is thrown, the onWait hook has been called once before it.
  EXPECT_THROW(p.WaitMessage(), HeadlessStall);
  EXPECT_EQ(hooks, 1);

  p.windows.Post(w, Event{EventKind::Click});
  // With a message already queued, WaitMessage returns at once without calling the hook.
  p.WaitMessage();  // something is queued: no wait, no hook
  EXPECT_EQ(hooks, 1);
  Drain();

  p.SetTimer(w, 1, 100);
  p.windows.onWait = [&] { p.clock.AdvanceToNextTimer(); };
  // The hook moves the clock to the timer's due time, which queues the tick, and the wait returns.
  p.WaitMessage();
  EXPECT_EQ(p.clock.Now(), 100u);
  EXPECT_EQ(p.windows.QueueLength(), 1u);
}

// onShow runs while the box is open. Its Drain delivers the tick there, so the tick's handler sees
// one open box.
TEST_F(HeadlessTest, MessagesRunInsideAnOpenMessageBox) {
  const Handle form = Make(WindowKind::Form);
  p.SetTimer(form, 1, 100);
  int openDuringTick = 0;
  SinkOf(form).onEvent = [&](const Event&) { openDuringTick = p.boxes.open; };
  p.boxes.onShow = [&](const BoxRecord& box) {
    EXPECT_EQ(box.text, "エラー");
    p.clock.Advance(100);
    Drain();
  };
  p.MessageBox(form, "エラー", "Quintorb", BoxIcon::Stop);
  EXPECT_EQ(openDuringTick, 1);
  // Once MessageBox returns, no box is open, and the record keeps the owner, text, caption and
  // icon.
  EXPECT_EQ(p.boxes.open, 0);
  ASSERT_EQ(p.boxes.shown.size(), 1u);
  EXPECT_EQ(p.boxes.shown[0].owner, form);
  EXPECT_EQ(p.boxes.shown[0].caption, "Quintorb");
  EXPECT_EQ(p.boxes.shown[0].icon, BoxIcon::Stop);
}

// ----- icons -----------------------------------------------------------------------------------

// Which files are icons is ico::Parse's to say (icons_test.cpp); the platform makes an icon of
// one and refuses the rest.
TEST_F(HeadlessTest, IconsAreMadeOnlyFromIconFilesAtTheImageItPicks) {
  // A nonzero reserved field is refused. So is an entry claiming 2 bytes of image where the file
  // has only 1.
  EXPECT_EQ(p.CreateIconFromImage(Ico(1, 1, 1, 1, 22, 23), 16), 0u);
  EXPECT_EQ(p.CreateIconFromImage(Ico(0, 1, 1, 2, 22, 23), 16), 0u);
  const Handle h = p.CreateIconFromImage(kTinyIcon, 24);
  ASSERT_NE(h, 0u);
  // The icon keeps the whole file's bytes, not just the image.
  EXPECT_EQ(p.icons.Image(h), kTinyIcon);
  EXPECT_EQ(p.icons.Width(h), 256);  // the directory's width 0: the only image there is
  // After destroying, the handle no longer names an icon and the count is back to 0.
  p.DestroyIcon(h);
  EXPECT_THROW(p.icons.Image(h), std::out_of_range);
  EXPECT_EQ(p.icons.Count(), 0u);
}

// ----- starting over ---------------------------------------------------------------------------

// A test begins a new process by assigning a fresh platform. What it then steers through an area
// must reach that platform, as its own calls see it, and not the temporary it was copied from.
TEST(HeadlessStartOverTest, AnAssignedPlatformIsSteeredThroughItsOwnAreas) {
  // Changes screen size and box records, then assigns a new platform over them: both must be back
  // to their defaults, with a screen width of 1024.
  HeadlessPlatform p;
  p.screen.SetSize({640, 480});
  p.boxes.shown.push_back(BoxRecord{});
  p = HeadlessPlatform();
  EXPECT_EQ(p.ScreenSize().width, 1024);
  EXPECT_TRUE(p.boxes.shown.empty());

  p.screen.SetSize({800, 600});
  EXPECT_EQ(p.ScreenSize().width, 800);
  WindowSpec spec;
  spec.kind = WindowKind::Utility;
  // A window may be made without a sink; this one only serves as the timer's target.
  const Handle w = p.CreateWindow(spec, nullptr);
  EXPECT_EQ(p.windows.All(), std::vector<Handle>{w});
  ASSERT_TRUE(p.SetTimer(w, 1, 10));
  p.clock.Advance(10);
  Message m;
  // The tick queued by the assigned platform's clock is there to peek.
  EXPECT_TRUE(p.PeekMessage(m));
  p.clipboard.SetText("x");
  // The sequence must differ from where a new platform starts, showing that the copy reached this
  // platform's clipboard.
  EXPECT_NE(p.ClipboardSequence(), HeadlessPlatform().ClipboardSequence());
}

}  // namespace
}  // namespace plat
