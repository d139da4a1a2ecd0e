// The two slots of the real Quintorb.exe under Wine: copies from X and from other Win32
// programs land in the active slot, Ctrl+Shift and clicks on the views switch, and another
// program holding the clipboard open makes the program wait, not lose anything.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

constexpr Ms kTick = 100ms;                // the program's clipboard poll
constexpr Ms kXToWine = 100ms;             // X copy reaching Wine's clipboard (30-100 ms, measured)
constexpr Ms kScheduling = 100ms;          // a busy machine's delay on top
constexpr size_t kShownBytes = 4096;       // what a view shows of its slot
constexpr unsigned kWmLButtonDown = 0x201;
constexpr unsigned kWmLButtonUp = 0x202;
constexpr unsigned kMkLButton = 1;

using Clock = std::chrono::steady_clock;

// UTF-8 as the UTF-16LE hex that the driver takes and prints for CF_UNICODETEXT.
std::string Utf16Hex(const std::string& utf8) {
  return Hex(Recode(utf8, "UTF-8", "UTF-16LE").value_or(""));
}

bool Contains(Process& p, const std::string& what) {
  return p.Output().find(what) != std::string::npos;
}

// Clipboard contents compared as hex; a long mismatch is told by its lengths and where the
// two part, not printed whole.
::testing::AssertionResult SameBytes(const std::string& gotHex, const std::string& wantHex) {
  if (gotHex == wantHex) return ::testing::AssertionSuccess();
  if (gotHex.size() + wantHex.size() < 400)
    return ::testing::AssertionFailure() << "clipboard " << gotHex << "\n     want " << wantHex;
  size_t at = 0;
  while (at < gotHex.size() && at < wantHex.size() && gotHex[at] == wantHex[at]) ++at;
  return ::testing::AssertionFailure()
         << "clipboard has " << gotHex.size() / 2 << " bytes, want " << wantHex.size() / 2
         << "; they differ from byte " << at / 2 << " on";
}

class SlotsTest : public QuintorbTest {
 protected:
  // Starts the program; its main window as it is once started (`error` says what is missing).
  MainWindow StartAndRead() {
    StartQuintorb();
    WaitForStarted();
    return ReadMainWindow();
  }

  // Another Win32 program copies these bytes.
  void CopyWin32(const std::string& bytes) {
    DriverResult r = Driver({"clip-set-hex", Hex(bytes)});
    ASSERT_TRUE(r.ok()) << r.Describe();
  }

  std::string ClipboardHex() {
    DriverResult r = Driver({"clip-get-hex"});
    return r.ok() ? r.Get("hex") : "(" + r.Describe() + ")";
  }
  std::string ClipboardUnicodeHex() {
    DriverResult r = Driver({"clip-get-unicode-hex"});
    return r.ok() ? r.Get("hex") : "(" + r.Describe() + ")";
  }

  // Waits until slot A's view starts with `start` (UTF-8, as the view shows it).
  bool WaitSlotAStarts(const std::string& start) {
    std::string shown;
    bool ok = WaitFor(
        [&] { return (shown = ReadMainWindow().memo1["text"]).compare(0, start.size(), start) == 0; },
        SlotDeadline(), 50ms);
    EXPECT_TRUE(ok) << "slot A shows '" << shown << "', want it to start with '" << start << "'";
    return ok;
  }

  // Slot A holds a, slot B holds b, A is active and on the clipboard.
  void FillBothSlots(const std::string& a, const std::string& b) {
    CopyWin32(a);
    ASSERT_TRUE(WaitSlots(a, "", "A"));
    ASSERT_TRUE(SwitchWithChord("B"));
    CopyWin32(b);
    ASSERT_TRUE(WaitSlots(a, b, "B"));
    ASSERT_TRUE(SwitchWithChord("A"));
    ASSERT_TRUE(WaitSlots(a, b, "A"));
    ASSERT_EQ(ClipboardHex(), Hex(a));
  }

  // Waits until the X side reads this text from the clipboard.
  bool XSees(const std::string& text) {
    std::optional<std::string> x;
    bool ok = WaitFor([&] { return (x = XclipGet()) == text; }, SlotDeadline());
    EXPECT_TRUE(ok) << "X reads '" << x.value_or("(no text)") << "', want '" << text << "'";
    return ok;
  }

  // Starts watching a control for a text; returns once the watcher is looking.
  Process Watch(const std::string& hwnd, const std::string& text, Ms timeout = Scaled(10s)) {
    Process w = StartDriver({"wait-text", hwnd, Hex(text), std::to_string(timeout.count())});
    EXPECT_TRUE(WaitFor([&] { return Contains(w, "watching=1") || !w.Running(); }, Scaled(30s),
                        5ms))
        << w.Output();
    return w;
  }
};

// --- captures --------------------------------------------------------------------------------

// Each copy, from the X side or from a second Win32 program, shows in the active view within
// two ticks of the poll (X adds its own hand-over to Wine).
TEST_F(SlotsTest, CopiesShowInTheActiveSlotWithinTwoTicks) {
  struct Case {
    bool fromX;
    const char* text;
  };
  const Case cases[] = {
      {true, "copied on the X side"},
      {false, "copied by another Win32 program"},
      {true, "second X copy, same slot"},
      {false, "a Win32 copy again"},
  };
  MainWindow m = StartAndRead();
  ASSERT_TRUE(m.error.empty()) << m.error;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Process watcher = Watch(m.memo1["hwnd"], c.text);
    // Both timed on the clock of Wine's GetTickCount, from the copy to the watcher's sighting
    // (it looks every 5 ms): what the harness itself waits for is not the program's time.
    std::uint32_t copied = 0;
    if (c.fromX) {
      ASSERT_TRUE(XclipSet(c.text, &copied));  // from just before xclip starts
    } else {
      DriverResult set = Driver({"clip-set-hex", Hex(c.text)});
      ASSERT_TRUE(set.ok()) << set.Describe();
      copied = static_cast<std::uint32_t>(Number(set.Get("at")));
    }
    CommandResult seen = watcher.Finish(Scaled(20s));
    ASSERT_EQ(seen.exitCode, 0) << seen.out;
    // The watcher's first line is its start; the sighting is the last.
    const auto shown = static_cast<std::uint32_t>(Number(ParseRecords(seen.out).back()["at"]));
    const Ms took(static_cast<std::int32_t>(shown - copied));
    EXPECT_LE(took, Scaled(2 * kTick + (c.fromX ? kXToWine : 0ms) + kScheduling))
        << took.count() << " ms";
    std::printf("[   info   ] %s copy shown after %lld ms\n", c.fromX ? "X" : "Win32",
                static_cast<long long>(took.count()));
    KillXclips();
  }
  m = ReadMainWindow();
  EXPECT_EQ(m.marker["text"], "A");
  EXPECT_EQ(m.memo2["text"], "");
}

// Whatever bytes another Win32 program copies come back exactly when the slot returns to the
// clipboard, also those the system's code page cannot show and those X would change.
TEST_F(SlotsTest, Win32CopyIsKeptByteForByte) {
  std::string ascending, descending;
  for (int b = 1; b <= 0xFF; ++b) ascending += static_cast<char>(b);
  for (int b = 0xFF; b >= 1; --b) descending += static_cast<char>(b);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each begins with its own plain words, so that the view shows when it has been taken.
  const Case cases[] = {
      {"every byte ascending", "case 1:" + ascending},
      {"every byte descending", "case 2:" + descending},
      {"lead byte at the end", "case 3:\x83\x7e\x83"},
      {"CR LF LF and a lone LF", "case 4:\r\n\n|\n"},
      {"trail bytes that are backslashes and brackets", "case 5:\x95\x5c\x83\x5c\x81\x5b\\"},
  };
  MainWindow m = StartAndRead();
  ASSERT_TRUE(m.error.empty()) << m.error;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CopyWin32(c.bytes);
    const std::string start = c.bytes.substr(0, 7);
    ASSERT_TRUE(WaitFor(
        [&] { return ReadMainWindow().memo1["text"].compare(0, start.size(), start) == 0; },
        SlotDeadline(), 50ms))
        << "slot A did not take the copy";
    // Away and back: the clipboard is written from the slot, not left as it was.
    ASSERT_TRUE(SwitchWithChord("B"));
    EXPECT_EQ(ClipboardHex(), "");
    ASSERT_TRUE(SwitchWithChord("A"));
    EXPECT_TRUE(SameBytes(ClipboardHex(), Hex(c.bytes)));
  }
}

// A slot keeps every byte of a long copy; its view shows only the start of it.
TEST_F(SlotsTest, LongCopyIsKeptWholeWhileTheViewShowsItsStart) {
  std::string text;
  for (int i = 0; text.size() < 12000; ++i) text += "line " + std::to_string(i) + " of a long copy;";
  MainWindow m = StartAndRead();
  ASSERT_TRUE(m.error.empty()) << m.error;
  CopyWin32(text);
  ASSERT_TRUE(WaitFor(
      [&] { return ReadMainWindow().memo1["text"] == text.substr(0, kShownBytes); },
      SlotDeadline(), 50ms))
      << "the view does not show the first " << kShownBytes << " bytes";
  ASSERT_TRUE(SwitchWithChord("B"));
  ASSERT_TRUE(SwitchWithChord("A"));
  EXPECT_TRUE(SameBytes(ClipboardHex(), Hex(text)));
}

// --- switching -------------------------------------------------------------------------------

// Ctrl+Shift puts the other slot on the clipboard as the X side sees it, and moves the marker;
// neither slot loses its text.
TEST_F(SlotsTest, ChordPutsTheOtherSlotOnTheClipboard) {
  MainWindow m = StartAndRead();
  ASSERT_TRUE(m.error.empty()) << m.error;
  ASSERT_TRUE(XclipSet("first slot's text"));
  ASSERT_TRUE(WaitSlots("first slot's text", "", "A"));

  ASSERT_TRUE(SwitchWithChord("B"));
  EXPECT_TRUE(XSees(""));
  ASSERT_TRUE(XclipSet("second slot's text"));
  ASSERT_TRUE(WaitSlots("first slot's text", "second slot's text", "B"));

  const struct {
    const char* to;
    const char* clipboard;
  } steps[] = {{"A", "first slot's text"}, {"B", "second slot's text"}, {"A", "first slot's text"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string("to ") + s.to);
    ASSERT_TRUE(SwitchWithChord(s.to));
    EXPECT_TRUE(XSees(s.clipboard));
    EXPECT_TRUE(WaitSlots("first slot's text", "second slot's text", s.to));
  }
}

// Japanese copied on the X side (UTF-8, Shift-JIS inside Wine) is the same text when it comes
// back from the slot, including characters whose second byte is a backslash or a bracket.
TEST_F(SlotsTest, JapaneseTextComesBackUnchangedToX) {
  const char* texts[] = {
      "ミルテナ",
      "日本語のテキスト\n二行目",
      "表示ソフト能力",  // 表 ソ 能: trail byte 0x5C
      "ﾊﾝｶｸｶﾀｶﾅ と ＡＢＣ",
      "①②③ ㈱ ｢括弧｣",
  };
  MainWindow m = StartAndRead();
  ASSERT_TRUE(m.error.empty()) << m.error;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(XclipSet(text));
    ASSERT_TRUE(WaitSlots(text, "", "A"));
    ASSERT_TRUE(SwitchWithChord("B"));
    ASSERT_TRUE(SwitchWithChord("A"));
    EXPECT_TRUE(XSees(text));
    KillXclips();
  }
}

// A left click on the inactive view switches to it; on the active one it does nothing. Either
// a real click where the view is on the screen, or the mouse messages sent to the view.
struct ClickCase {
  const char* name;
  bool real;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class ClickTest : public SlotsTest, public ::testing::WithParamInterface<ClickCase> {
 protected:
  void Click(const Record& view) {
    if (GetParam().real) {
      ASSERT_TRUE(ClickAt(static_cast<int>(Number(view.at("sx")) + Number(view.at("w")) / 2),
                          static_cast<int>(Number(view.at("sy")) + Number(view.at("h")) / 2),
                          1));
      return;
    }
    const std::string at = std::to_string((10 << 16) | 10);  // x 10, y 10
    for (auto [msg, keys] : {std::pair{kWmLButtonDown, kMkLButton}, std::pair{kWmLButtonUp, 0u}}) {
      DriverResult r =
          Driver({"send", view.at("hwnd"), std::to_string(msg), std::to_string(keys), at});
      ASSERT_TRUE(r.ok()) << r.Describe();
    }
  }
};

TEST_P(ClickTest, ClickOnTheInactiveViewSwitches) {
  MainWindow m = StartAndRead();
  ASSERT_TRUE(m.error.empty()) << m.error;
  ASSERT_NO_FATAL_FAILURE(FillBothSlots("text of A", "text of B"));
  ASSERT_TRUE(SwitchWithChord("B"));

  // Shown the program's own way, so that the views are on the screen to be clicked.
  std::vector<XWindow> icons = WaitTrayIcons(1);
  ASSERT_EQ(icons.size(), 1u);
  ASSERT_TRUE(RightClickIconUntilMainWindowShows(icons.front()));
  m = ReadMainWindow();
  ASSERT_TRUE(m.error.empty()) << m.error;

  ASSERT_NO_FATAL_FAILURE(Click(m.memo1));
  EXPECT_TRUE(WaitSlots("text of A", "text of B", "A"));
  EXPECT_EQ(ClipboardHex(), Hex("text of A"));
  Screenshot(std::string("click-switched-to-a-") + GetParam().name);

  // A click on the view that is active already: no switch. The copy after it shows where
  // the program then captures: still in A.
  ASSERT_NO_FATAL_FAILURE(Click(m.memo1));
  CopyWin32("copied after the second click");
  EXPECT_TRUE(WaitSlots("copied after the second click", "text of B", "A"));

  ASSERT_NO_FATAL_FAILURE(Click(m.memo2));
  EXPECT_TRUE(WaitSlots("copied after the second click", "text of B", "B"));
  EXPECT_EQ(ClipboardHex(), Hex("text of B"));
}

INSTANTIATE_TEST_SUITE_P(Views, ClickTest,
                         ::testing::Values(ClickCase{"RealClick", true},
                                           ClickCase{"SentMessages", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Unicode text and marked copies ----------------------------------------------------------

// Today's applications copy Unicode text only; Wine derives the code-page text from it, losing
// every character code page 932 cannot hold. The slot gives back both forms as they were.
TEST_F(SlotsTest, UnicodeOnlyCopyComesBackExactlyAfterTwoChords) {
  const std::string firstLine = "Café ☕ 😀 𠮷野家 한국어 naïve — ½ 〜";
  const std::string text = firstLine + "\r\nsecond line";
  MainWindow m = StartAndRead();
  ASSERT_TRUE(m.error.empty()) << m.error;
  DriverResult put = Driver({"clip-put", "unicode", Utf16Hex(text)});
  ASSERT_TRUE(put.ok()) << put.Describe();
  ASSERT_TRUE(WaitSlotAStarts(firstLine));  // the view shows the real characters
  const std::string derivedAnsi = ClipboardHex();
  ASSERT_NE(derivedAnsi.find("3f"), std::string::npos) << "Wine kept every character?";

  ASSERT_TRUE(SwitchWithChord("B"));
  EXPECT_EQ(ClipboardUnicodeHex(), "");
  ASSERT_TRUE(SwitchWithChord("A"));
  EXPECT_TRUE(SameBytes(ClipboardUnicodeHex(), Utf16Hex(text)));
  EXPECT_TRUE(SameBytes(ClipboardHex(), derivedAnsi));
  EXPECT_TRUE(WaitSlotAStarts(firstLine));
}

// The same through X: UTF-8 with emoji copied there comes back from the slot unchanged.
TEST_F(SlotsTest, UnicodeFromXComesBackUnchangedToX) {
  const std::string text = "x 😀 〜 𠮷 é ½ 한";
  MainWindow m = StartAndRead();
  ASSERT_TRUE(m.error.empty()) << m.error;
  ASSERT_TRUE(XclipSet(text));
  ASSERT_TRUE(WaitSlots(text, "", "A"));
  KillXclips();
  ASSERT_TRUE(SwitchWithChord("B"));
  ASSERT_TRUE(SwitchWithChord("A"));
  EXPECT_TRUE(XSees(text));
}

// Password managers mark their copies with registered formats; such a copy is never taken in,
// while the next ordinary copy is. A history mark of 1 allows recording.
TEST_F(SlotsTest, MarkedCopiesAreLeftAlone) {
  const struct {
    const char* format;
    const char* dataHex;
    bool taken;
  } cases[] = {
      {"ExcludeClipboardContentFromMonitorProcessing", "00", false},
      {"Clipboard Viewer Ignore", "00", false},
      {"CanIncludeInClipboardHistory", "00000000", false},
      {"CanIncludeInClipboardHistory", "01000000", true},
  };
  MainWindow m = StartAndRead();
  ASSERT_TRUE(m.error.empty()) << m.error;
  CopyWin32("ordinary 0");
  ASSERT_TRUE(WaitSlots("ordinary 0", "", "A"));
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " = " + c.dataHex);
    const std::string before = "ordinary " + std::to_string(n++);
    const std::string secret = "secret " + std::to_string(n);
    // Looked for from before the copy until well after the poll would have taken it.
    Process watcher = Watch(m.memo1["hwnd"], secret, Scaled(1500ms));
    DriverResult put = Driver({"clip-put", "text", Hex(secret), c.format, c.dataHex});
    ASSERT_TRUE(put.ok()) << put.Describe();
    CommandResult seen = watcher.Finish(Scaled(30s));
    if (c.taken) {
      EXPECT_EQ(seen.exitCode, 0) << "an ordinary copy was not taken in\n" << seen.out;
      EXPECT_TRUE(WaitSlots(secret, "", "A"));
    } else {
      EXPECT_NE(seen.out.find("timeout=1"), std::string::npos) << "the secret was shown\n"
                                                               << seen.out;
      EXPECT_TRUE(WaitSlots(before, "", "A"));
    }
    const std::string next = "ordinary " + std::to_string(n);
    CopyWin32(next);
    EXPECT_TRUE(WaitSlots(next, "", "A"));
  }
}

// A content without text is no copy: a password manager emptying the clipboard a while after its
// copy, a copied picture, an X application that never answers. Slot A keeps its text and its
// view shows it, two chords hand it out again, and the next ordinary copy lands.
TEST_F(SlotsTest, CopiesWithoutTextLeaveTheSlotsAlone) {
  // A picture of one pixel: its BITMAPINFOHEADER (40 bytes, 1x1, 24 bits) and one padded row.
  std::string dib;
  for (unsigned v : {40u, 1u, 1u}) dib += std::string{char(v), 0, 0, 0};
  dib += std::string{1, 0, 24, 0};  // planes, bits per pixel
  dib += std::string(24, '\0');     // BI_RGB, the image size left to the reader, ...
  dib += std::string{'\x10', '\x20', '\x30', 0};
  const struct {
    const char* name;
    std::vector<std::string> command;
  } cases[] = {
      {"emptied", {"clip-empty"}},
      {"a picture", {"clip-put", "dib", Hex(dib)}},
  };
  MainWindow m = StartAndRead();
  ASSERT_TRUE(m.error.empty()) << m.error;
  ASSERT_NO_FATAL_FAILURE(FillBothSlots("alpha", "beta"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Watched from before the copy for a second: slot A's view is never emptied.
    Process watcher = Watch(m.memo1["hwnd"], "", Scaled(1s));
    DriverResult put = Driver(c.command);
    ASSERT_TRUE(put.ok()) << put.Describe();
    CommandResult seen = watcher.Finish(Scaled(30s));
    EXPECT_NE(seen.out.find("timeout=1"), std::string::npos) << "slot A was emptied\n" << seen.out;
    EXPECT_TRUE(WaitSlots("alpha", "beta", "A"));
    // The slot itself kept its text, not only its view.
    ASSERT_TRUE(SwitchWithChord("B"));
    ASSERT_TRUE(SwitchWithChord("A"));
    EXPECT_EQ(ClipboardHex(), Hex("alpha"));
  }

  // An X application that takes the clipboard and then answers nothing: after Wine gives up on
  // it (about 2 s), the clipboard reads as empty.
  Process owner = Process::Start(
      {"/usr/bin/python3", std::string(E2E_TOOLS_DIR) + "/x_silent_owner.py", "--mute"}, true);
  ASSERT_TRUE(WaitFor([&] { return Contains(owner, "owner=1") || !owner.Running(); },
                      Scaled(10s)));
  ASSERT_TRUE(Contains(owner, "owner=1")) << owner.Output();
  Process watcher = Watch(m.memo1["hwnd"], "", Scaled(4s));
  CommandResult seen = watcher.Finish(Scaled(30s));
  EXPECT_TRUE(Contains(owner, "targets-asked=1"))
      << "Wine never asked the X owner: the test proved nothing\n" << owner.Output();
  EXPECT_NE(seen.out.find("timeout=1"), std::string::npos) << "slot A was emptied\n" << seen.out;
  EXPECT_TRUE(WaitSlots("alpha", "beta", "A"));
  CopyWin32("next");
  EXPECT_TRUE(WaitSlots("next", "beta", "A"));
  owner.Kill();

  // An empty text is a text: it empties the slot.
  DriverResult empty = Driver({"clip-put", "unicode", ""});
  ASSERT_TRUE(empty.ok()) << empty.Describe();
  EXPECT_TRUE(WaitSlots("", "beta", "A"));
}

// --- an X application that lists a text but never sends it -----------------------------------

// A hung or very slow X application takes the clipboard and lists a text among its targets,
// but never sends it: Wine's read blocks about 2 s, then gives nothing while the text stays
// listed. That is no answer: slot A keeps its text, the chord keeps working, and the next
// ordinary copy lands.
TEST_F(SlotsTest, XOwnerThatNeverSendsItsTextWipesNoSlot) {
  MainWindow m = StartAndRead();
  ASSERT_TRUE(m.error.empty()) << m.error;
  ASSERT_NO_FATAL_FAILURE(FillBothSlots("alpha", "beta"));

  Process owner =
      Process::Start({"/usr/bin/python3", std::string(E2E_TOOLS_DIR) + "/x_silent_owner.py"}, true);
  ASSERT_TRUE(WaitFor([&] { return Contains(owner, "owner=1") || !owner.Running(); },
                      Scaled(10s)));
  ASSERT_TRUE(Contains(owner, "owner=1")) << owner.Output();
  // Watched from now for four seconds: slot A never loses its text.
  Process watcher = Watch(m.memo1["hwnd"], "", Scaled(4s));
  EXPECT_TRUE(WaitFor([&] { return Contains(owner, "data-asked=1"); }, Scaled(5s)))
      << "nobody asked the X owner for its text: the test proved nothing\n" << owner.Output();
  CommandResult seen = watcher.Finish(Scaled(30s));
  EXPECT_NE(seen.out.find("timeout=1"), std::string::npos) << "slot A was emptied\n" << seen.out;
  EXPECT_TRUE(WaitSlots("alpha", "beta", "A"));

  ASSERT_TRUE(SwitchWithChord("B"));
  EXPECT_EQ(ClipboardHex(), Hex("beta"));
  ASSERT_TRUE(SwitchWithChord("A"));
  EXPECT_EQ(ClipboardHex(), Hex("alpha"));
  CopyWin32("next");
  EXPECT_TRUE(WaitSlots("next", "beta", "A"));
  owner.Kill();
}

// --- another program holding the clipboard ---------------------------------------------------

// A copy made just before another program takes the clipboard and keeps it for a second: the
// program sees that something was copied but cannot read it until the hold ends. Whether Wine
// refuses its OpenClipboard meanwhile or keeps it waiting in there (its clipboard manager
// decides), the slot must not change before the copy can be read, and then take it.
TEST_F(SlotsTest, CopyPendingBehindAHeldClipboardIsTakenAfterwards) {
  MainWindow m = StartAndRead();
  ASSERT_TRUE(m.error.empty()) << m.error;
  ASSERT_NO_FATAL_FAILURE(FillBothSlots("alpha", "beta"));

  Process holder =
      StartDriver({"clip-hold", std::to_string(Scaled(1s).count()), Hex("gamma")});
  ASSERT_TRUE(WaitFor([&] { return Contains(holder, "held=1") || !holder.Running(); },
                      Scaled(30s), 5ms))
      << holder.Output();
  // Looked at again and again while the hold lasts (a look counts when the hold was still on
  // after it): still the old text, or the copy if the program read it in the moment between
  // the copy and the hold; never anything else.
  int looks = 0;
  while (!Contains(holder, "released=1") && holder.Running()) {
    MainWindow during = ReadMainWindow();
    if (Contains(holder, "released=1")) break;
    ++looks;
    EXPECT_TRUE(during.memo1["text"] == "alpha" || during.memo1["text"] == "gamma")
        << "slot A while the clipboard was held: '" << during.memo1["text"] << "'";
    EXPECT_EQ(during.memo2["text"], "beta");
    EXPECT_EQ(during.marker["text"], "A");
  }
  CommandResult held = holder.Finish(Scaled(30s));
  ASSERT_EQ(held.exitCode, 0) << held.out << held.err;
  std::printf("[   info   ] %d look(s) at the program while the clipboard was held\n", looks);

  EXPECT_TRUE(WaitSlots("gamma", "beta", "A"));
  EXPECT_EQ(ClipboardHex(), Hex("gamma"));
}

// A bare Ctrl+Shift made while another program keeps the clipboard open: the switch waits for
// the clipboard, then happens once; both slots keep their texts, and the marker and the clipboard
// name the same slot.
TEST_F(SlotsTest, ChordPressedWhileTheClipboardIsHeldSwitchesAfterwards) {
  MainWindow m = StartAndRead();
  ASSERT_TRUE(m.error.empty()) << m.error;
  ASSERT_NO_FATAL_FAILURE(FillBothSlots("alpha", "beta"));

  Process holder = StartDriver({"clip-hold", std::to_string(Scaled(1s).count())});
  ASSERT_TRUE(WaitFor([&] { return Contains(holder, "held=1") || !holder.Running(); },
                      Scaled(30s), 5ms))
      << holder.Output();
  DriverResult chord = ChordUntil(m.marker["hwnd"], "B");
  CommandResult held = holder.Finish(Scaled(30s));
  ASSERT_EQ(held.exitCode, 0) << held.out << held.err;
  ASSERT_TRUE(chord.ok()) << "no switch after the clipboard was let go\n" << chord.Describe();

  // The clock is GetTickCount in both: the chord went down while the clipboard was held, and
  // the switch came after it was let go.
  long long released = Number(ParseRecords(held.out).back()["at"]);
  EXPECT_LT(Number(chord.Get("released_at")), released)
      << "the hold ended before the chord was let go: the test proved nothing (a slow "
         "machine? raise E2E_TIME_SCALE)";
  EXPECT_GE(Number(chord.Get("seen_at")), released) << "switched while the clipboard was held";

  EXPECT_TRUE(WaitSlots("alpha", "beta", "B"));
  EXPECT_EQ(ClipboardHex(), Hex("beta"));
  // Back again: B kept its text through the ticks since.
  ASSERT_TRUE(SwitchWithChord("A"));
  EXPECT_TRUE(WaitSlots("alpha", "beta", "A"));
  EXPECT_EQ(ClipboardHex(), Hex("alpha"));
}

// Another program copies while the user holds Ctrl+Shift, 0 to 100 ms before the release, ten
// times: every copy lands in the slot that was active when it was made, and only then does the
// flip put the other slot's text on the clipboard. (A tick between the copy and the release is
// not needed any more: the copy is read when it is made, or by the flip itself.)
TEST_F(SlotsTest, ACopyJustBeforeTheReleaseIsNeverLost) {
  MainWindow m = StartAndRead();
  ASSERT_TRUE(m.error.empty()) << m.error;
  ASSERT_NO_FATAL_FAILURE(FillBothSlots("alpha", "beta"));
  std::string slots[2] = {"alpha", "beta"};
  int active = 0;
  for (int i = 0; i < 10; ++i) {
    const std::string text = "copied " + std::to_string(i);
    const int after = i * 100 / 9;
    SCOPED_TRACE(text + ", released " + std::to_string(after) + " ms after");
    WaitFor([&] { return Clock::now() - keysUp_ >= 250ms; }, 1s, 10ms);
    DriverResult r = Driver({"copy-in-chord", Hex(text), std::to_string(Scaled(200ms).count()),
                             std::to_string(after)});
    keysUp_ = Clock::now();
    ASSERT_TRUE(r.ok()) << r.Describe();
    slots[active] = text;
    active = 1 - active;
    ASSERT_TRUE(WaitSlots(slots[0], slots[1], active ? "B" : "A"));
    EXPECT_EQ(ClipboardHex(), Hex(slots[active])) << "the flip's write";
  }
}

// A program copies a new text and keeps the clipboard open for 0.8 s, as a slow program does
// while it renders; meanwhile the user presses Ctrl+Shift and lets go at 0.3 s. The copy was
// made while slot A was active: it lands in slot A, and only then does the flip put slot B's
// text on the clipboard. Both ways of holding: the text put and the clipboard taken again at
// once, and the text put with the clipboard never closed in between.
TEST_F(SlotsTest, ACopyHeldOpenByItsWriterLandsBeforeTheFlip) {
  const struct {
    const char* name;
    std::vector<std::string> hold;  // after the copy's hex
  } cases[] = {{"copied, then held", {}}, {"held while it is written", {"kept-open"}}};
  MainWindow m = StartAndRead();
  ASSERT_TRUE(m.error.empty()) << m.error;
  ASSERT_NO_FATAL_FAILURE(FillBothSlots("alpha", "beta"));
  std::string active = "A";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string copied = std::string("copied ") + (active == "A" ? "into A" : "into B");
    std::vector<std::string> args{"clip-hold", std::to_string(Scaled(800ms).count()),
                                  Hex(copied)};
    args.insert(args.end(), c.hold.begin(), c.hold.end());
    Process holder = StartDriver(args);
    ASSERT_TRUE(WaitFor([&] { return Contains(holder, "held=1") || !holder.Running(); },
                        Scaled(30s), 5ms))
        << holder.Output();
    const std::string other = active == "A" ? "B" : "A";
    DriverResult chord = Driver({"press-keys", m.marker["hwnd"], Hex(other),
                                 std::to_string(Scaled(300ms).count()),
                                 std::to_string(SlotDeadline().count()), "ctrl", "shift"});
    CommandResult held = holder.Finish(Scaled(30s));
    ASSERT_EQ(held.exitCode, 0) << held.out << held.err;
    ASSERT_TRUE(chord.ok()) << "no flip\n" << chord.Describe();
    const long long released = Number(ParseRecords(held.out).back()["at"]);
    EXPECT_LT(Number(chord.Get("released_at")), released)
        << "the hold ended before the chord was let go: the test proved nothing (a slow "
           "machine? raise E2E_TIME_SCALE)";
    EXPECT_GE(Number(chord.Get("seen_at")), released) << "flipped while the copy was held";
    // The copy went into the slot active when it was made, and the flip followed.
    const std::string a = active == "A" ? copied : "copied into A";
    const std::string b = active == "B" ? copied : "beta";
    EXPECT_TRUE(WaitSlots(a, b, other));
    EXPECT_EQ(ClipboardHex(), Hex(other == "A" ? a : b));
    active = other;
  }
}

}  // namespace
}  // namespace e2e
