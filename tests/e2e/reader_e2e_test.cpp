// The real Quintorb.exe under Wine reads the clipboard where no other program can hold it up: a
// copy whose owner has stopped answering messages still lands at once, an owner that hangs with a
// text it has to render holds nothing up, and a large copy leaves the program answering while it is
// read, with a chord let go meanwhile flipping as soon as the copy has landed. All the while a
// second program asks the main window for a no-op message every 20 ms: the longest wait is how long
// the program could not react. Wine itself keeps every program waiting now and then (its server
// handles a large clipboard block in one go: an idle program's messages wait hundreds of ms then),
// so the same is asked of an idle window at the same time, and the program may wait no longer than
// it, or 100 ms.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// The longest a message may wait to be served, whatever the clipboard holds.
constexpr Ms kAnswer = 100ms;

bool Contains(Process& p, const std::string& what) {
  return p.Output().find(what) != std::string::npos;
}

class ReaderTest : public QuintorbTest {
 protected:
  // Started, with slot A holding "alpha" (active, on the clipboard) and B "beta".
  void StartWithBothSlots() {
    StartQuintorb();
    WaitForStarted();
    m_ = ReadMainWindow();
    ASSERT_TRUE(m_.error.empty()) << m_.error;
    ASSERT_NO_FATAL_FAILURE(Copy("alpha"));
    ASSERT_TRUE(WaitSlots("alpha", "", "A"));
    ASSERT_TRUE(SwitchWithChord("B"));
    ASSERT_NO_FATAL_FAILURE(Copy("beta"));
    ASSERT_TRUE(WaitSlots("alpha", "beta", "B"));
    ASSERT_TRUE(SwitchWithChord("A"));
    ASSERT_TRUE(WaitSlots("alpha", "beta", "A"));
  }

  void Copy(const std::string& text) {
    DriverResult r = Driver({"clip-set-hex", Hex(text)});
    ASSERT_TRUE(r.ok()) << r.Describe();
  }

  // Asks the main window, and an idle window of another program, for a no-op message every
  // 20 ms for `ms`, in the background.
  struct Probes {
    Process program, idle, bystander;
  };
  Probes Answers(Ms ms) {
    Probes p;
    p.idle = StartDriver({"idle", std::to_string((ms + 5s).count())});
    EXPECT_TRUE(WaitFor([&] { return Contains(p.idle, "idle=1") || !p.idle.Running(); },
                        Scaled(30s), 5ms))
        << p.idle.Output();
    p.program = StartDriver({"answers", std::to_string(ms.count())});
    p.bystander = StartDriver({"answers", std::to_string(ms.count()), "QdriverIdle"});
    for (Process* probe : {&p.program, &p.bystander})
      EXPECT_TRUE(WaitFor([&] { return Contains(*probe, "probing=1") || !probe->Running(); },
                          Scaled(30s), 5ms))
          << probe->Output();
    return p;
  }
  // Once they have ended: the program waited no longer than the idle window, or kAnswer.
  // Returns how long Wine kept the idle window waiting.
  long long ExpectAnswered(Probes& p) {
    const long long ours = Worst(p.program, "the program");
    const long long idle = Worst(p.bystander, "an idle program");
    p.idle.Kill();
    EXPECT_LE(ours, std::max<long long>(Scaled(kAnswer).count(), idle + Scaled(50ms).count()));
    return idle;
  }
  long long Worst(Process& answers, const char* who) {
    CommandResult r = answers.Finish(Scaled(120s));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    for (const Record& rec : ParseRecords(r.out))
      if (rec.count("worst_ms")) {
        std::printf("[   info   ] %s: longest wait for an answer %s ms (%s messages)\n", who,
                    rec.at("worst_ms").c_str(), rec.at("rounds").c_str());
        return Number(rec.at("worst_ms"));
      }
    ADD_FAILURE() << "no answer from the prober\n" << r.out;
    return -1;
  }

  std::string ClipboardHex() {
    DriverResult r = Driver({"clip-get-hex"});
    return r.ok() ? r.Get("hex") : "(" + r.Describe() + ")";
  }

  MainWindow m_;
};

// A program copies and then answers no message for 10 s, its window staying the clipboard's
// owner (a script at its prompt, a program busy after copying): its text lands as soon as any
// program can read it, also when it kept the clipboard open for a second first, and never only
// when the owner ends; a picture copied that way leaves slot A alone. Under Wine 8 every
// process's OpenClipboard first sends the clipboard's owner a message of Wine's own and waits up
// to 5 s for its answer, so no program reads such a copy sooner: another program reading at the
// same moment measures that floor, and the copy must land within 300 ms of it. The program is
// watched through its view, never through the clipboard.
TEST_F(ReaderTest, ACopyWhoseOwnerHasGoneQuietLands) {
  const struct {
    const char* name;
    const char* kind;
    std::string text;
    Ms hold;
  } cases[] = {
      {"text", "text", "copied, then quiet", 0ms},
      {"text after holding the clipboard a second", "text", "held, copied, then quiet", 1s},
      {"a picture", "picture", "", 0ms},
  };
  ASSERT_NO_FATAL_FAILURE(StartWithBothSlots());
  // Scaled with the deadlines, and the watcher's wait ends a second before the owner wakes: a
  // picture copied so must be seen to leave slot A alone while the owner still sleeps.
  const Ms quiet = Scaled(10s);
  std::string slotA = "alpha";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool isText = std::string(c.kind) == "text";
    Probes answers = Answers(quiet + c.hold + 1s);
    Process watcher = StartDriver({"wait-text", m_.memo1["hwnd"], Hex(isText ? c.text : ""),
                                   std::to_string((quiet - Scaled(1s)).count())});
    ASSERT_TRUE(WaitFor([&] { return Contains(watcher, "watching=1") || !watcher.Running(); },
                        Scaled(30s), 5ms));
    Process owner = StartDriver({"clip-quiet-owner", std::to_string(quiet.count()), c.kind,
                                 Hex(c.text), std::to_string(c.hold.count())});
    ASSERT_TRUE(WaitFor([&] { return Contains(owner, "copied=1") || !owner.Running(); },
                        Scaled(30s), 5ms))
        << owner.Output();
    long long copied = 0;
    for (const Record& r : ParseRecords(owner.Output()))
      if (r.count("copied")) copied = Number(r.at("at"));
    // When any program can read the copy: another one that tries at once.
    DriverResult other = Driver({"clip-get-hex"});
    ASSERT_TRUE(other.ok()) << other.Describe();
    const long long floor = Number(other.Get("opened_at")) - copied;
    std::printf("[   info   ] %s: another program could read it %lld ms after the copy\n", c.name,
                floor);
    CommandResult seen = watcher.Finish(Scaled(30s));
    if (isText) {
      ASSERT_EQ(seen.exitCode, 0) << "the copy was not taken in\n" << seen.out << owner.Output();
      const long long took = Number(ParseRecords(seen.out).back()["at"]) - copied;
      std::printf("[   info   ] %s: taken in %lld ms after the copy\n", c.name, took);
      EXPECT_LE(took, std::max(floor, 0ll) + Scaled(300ms).count());
      slotA = c.text;
    } else {
      EXPECT_NE(seen.out.find("timeout=1"), std::string::npos) << "slot A was emptied\n"
                                                               << seen.out;
      EXPECT_EQ(ReadMainWindow().memo1["text"], slotA);
    }
    EXPECT_FALSE(Contains(owner, "answers=1")) << "the owner answered too soon to tell";
    ExpectAnswered(answers);
    ASSERT_TRUE(WaitFor([&] { return !owner.Running(); }, Scaled(60s)));
  }
  Copy("next");
  EXPECT_TRUE(WaitSlots("next", "beta", "A"));
}

// A Windows program takes the clipboard with a text it renders only when asked, then hangs for
// 20 s. The program waits for it only a moment with the clipboard open: other programs get the
// clipboard after at most that moment, the program answers at once all the while, slot A keeps
// its text, and once the owner is gone the next copy lands.
TEST_F(ReaderTest, AnOwnerThatHangsWithADelayedTextHoldsNothingUp) {
  ASSERT_NO_FATAL_FAILURE(StartWithBothSlots());
  Probes answers = Answers(Scaled(22s));
  Process owner = StartDriver({"clip-hung-owner", std::to_string(Scaled(20s).count())});
  ASSERT_TRUE(WaitFor([&] { return Contains(owner, "owner=1") || !owner.Running(); },
                      Scaled(30s), 5ms))
      << owner.Output();
  // Another program opens the clipboard (under Wine each open first waits up to 5 s for the X
  // side, which says nothing about us); what matters is how long it was refused after that.
  DriverResult other = Driver({"clip-hold", "0"});
  ASSERT_TRUE(other.ok()) << "another program could not open the clipboard\n" << other.Describe();
  std::printf("[   info   ] another program was refused the clipboard %s time(s), for %s ms\n",
              other.Get("refusals").c_str(), other.Get("refused_ms").c_str());
  EXPECT_LE(Number(other.Get("refused_ms")), Scaled(1s).count());
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ReadMainWindow().memo1["text"], "alpha");
  }
  EXPECT_FALSE(Contains(owner, "answers=1")) << "the owner stopped hanging too soon to tell";
  ExpectAnswered(answers);
  ASSERT_TRUE(WaitFor([&] { return !owner.Running(); }, Scaled(60s)));
  EXPECT_TRUE(WaitSlots("alpha", "beta", "A"));
  Copy("next");
  EXPECT_TRUE(WaitSlots("next", "beta", "A"));
}

// 64 MB copied as code-page text only, and as Unicode text only, and a chord let go while the
// program reads it: the program answers at once all the while; the copy lands in slot A, the slot
// active when it was made, and the flip follows it within 200 ms (plus what Wine keeps every
// program waiting while it passes such a block); both slots give back their texts exactly.
TEST_F(ReaderTest, ALargeCopyLeavesTheProgramAnsweringAndTheChordFlipping) {
  const std::pair<const char*, const char*> forms[] = {{"text", "case-text"},
                                                       {"unicode", "case-unicode"}};
  ASSERT_NO_FATAL_FAILURE(StartWithBothSlots());
  for (const auto& f : forms) {
    const std::string form = f.first, tag = f.second;
    SCOPED_TRACE(form);
    Process view = StartDriver({"watch", m_.memo1["hwnd"], std::to_string(Scaled(60s).count())});
    ASSERT_TRUE(WaitFor([&] { return Contains(view, "watching=1") || !view.Running(); },
                        Scaled(30s), 5ms));
    Probes answers = Answers(Scaled(20s));
    // The chord is pressed as soon as the copy is there, held 150 ms and let go: while the
    // program reads the copy.
    DriverResult fill = Driver({"clip-fill", std::to_string(64 << 20), form, tag, "then-chord",
                                m_.marker["hwnd"], Hex("B"), "150"});
    ASSERT_TRUE(fill.ok()) << fill.Describe();
    const long long flipped = Number(fill.Get("seen_at")) - Number(fill.Get("released_at"));
    std::printf("[   info   ] %s: the chord flipped %lld ms after its release\n", form.c_str(),
                flipped);
    ASSERT_TRUE(WaitFor([&] { return Contains(view, "text=" + tag); }, Scaled(60s),
                        50ms))
        << "the copy never showed in slot A\n" << view.Output();
    long long shown = 0;
    for (const Record& r : ParseRecords(view.Output()))
      if (r.count("text") && r.at("text").rfind(tag, 0) == 0) shown = Number(r.at("at"));
    std::printf("[   info   ] %s: shown %lld ms after the copy\n", form.c_str(),
                shown - Number(fill.Get("at")));
    EXPECT_GT(shown, Number(fill.Get("released_at")))
        << "the copy was taken in before the chord was let go: the test proved nothing";
    view.Kill();
    // After the copy was taken: within 200 ms, or as long beyond it as Wine kept every program
    // waiting meanwhile.
    const long long wineWait = ExpectAnswered(answers);
    const long long flippedAt = Number(fill.Get("seen_at"));
    EXPECT_GE(flippedAt, shown) << "the flip overtook the copy";
    EXPECT_LE(flippedAt - shown, Scaled(200ms).count() + wineWait);

    EXPECT_EQ(ClipboardHex(), Hex("beta"));
    ASSERT_TRUE(SwitchWithChord("A"));
    DriverResult back = Driver({"clip-digest", form});
    EXPECT_EQ(back.Get("digest"), fill.Get("digest")) << back.Describe();
    ASSERT_TRUE(SwitchWithChord("B"));
    EXPECT_EQ(ClipboardHex(), Hex("beta"));
    ASSERT_TRUE(SwitchWithChord("A"));
  }
}

// A read whose notice to the program is lost (the tests' build of the program withholds the
// first one: the read of what the clipboard held at the start) is taken at the next tick, and
// reading goes on: the copy made before the start lands, and so do the copies after it.
TEST_F(ReaderTest, AReadWhoseNoticeIsLostLandsAtTheNextTick) {
  ASSERT_NO_FATAL_FAILURE(Copy("before the start"));
  // Once in 15 rounds under load the copy was gone before the program read it (both clipboards
  // empty, the slots too): this tells that apart from a read the program lost.
  ASSERT_EQ(ClipboardHex(), Hex("before the start")) << "the copy left the clipboard at once";
  StartQuintorbWithSwitches("withhold-read-notices=1");
  WaitForStarted();
  ASSERT_TRUE(WaitSlots("before the start", "", "A"));
  ASSERT_NO_FATAL_FAILURE(Copy("next"));
  EXPECT_TRUE(WaitSlots("next", "", "A"));
  ASSERT_TRUE(SwitchWithChord("B"));
  EXPECT_EQ(Driver({"clip-get-hex"}).Get("hex"), "") << "slot B is empty";
}

}  // namespace
}  // namespace e2e
