// Switching, capture, the 100 ms poll and the Ctrl+Shift chord, on the virtual clock.
#include <gtest/gtest.h>

#include <random>
#include <utility>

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
    hl.SetKeyDown(kCtrl, down);
    hl.SetKeyDown(kShift, down);
  }
  std::string Marker() { return Form1->Edit1->Text(); }
  // For a table of cases: each in a process of its own.
  void NewProcess() {
    ResetProcessState();
    hl = plat::HeadlessPlatform();
  }
  // Slot A holds a, slot B holds b, A is active and on the clipboard.
  void FillBothSlots(const std::string& a, const std::string& b) {
    hl.SetClipboardText(b);
    Tick();
    ASSERT_TRUE(Form1->SwitchSlot());  // to B, which captures b next
    hl.SetClipboardText(b);
    Tick();
    hl.SetClipboardText(a);
    ASSERT_TRUE(Form1->SwitchSlot());  // back to A
    hl.SetClipboardText(a);
    Tick();
    ASSERT_EQ(Form1->Memo1->Text(), a);
    ASSERT_EQ(Form1->Memo2->Text(), b);
    ASSERT_EQ(Marker(), "A");
  }
};

TEST_F(SlotsTest, HeldChordSwitchesEveryTenTicks) {
  Inside([&] {
    FillBothSlots("x", "y");
    Chord(true);
    std::vector<int> switchTicks;
    std::vector<int> counters;
    std::string marker = Marker();
    for (int tick = 1; tick <= 25; ++tick) {  // 2.5 s
      Tick();
      counters.push_back(SwitchCooldown);
      if (Marker() != marker) {
        switchTicks.push_back(tick);
        marker = Marker();
        // After every switch the marker and the clipboard name the same slot.
        EXPECT_EQ(hl.ClipboardText(), marker == "A" ? "x" : "y");
      }
    }
    EXPECT_EQ(switchTicks, (std::vector<int>{1, 11, 21}));
    EXPECT_EQ(Marker(), "B");  // A -> B -> A -> B
    EXPECT_EQ(std::vector<int>(counters.begin(), counters.begin() + 11),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}));
    EXPECT_EQ(Form1->Memo1->Text(), "x");
    EXPECT_EQ(Form1->Memo2->Text(), "y");
  });
}

TEST_F(SlotsTest, PressAgainHalfASecondAfterASwitchWaitsForTheTenthTick) {
  Inside([&] {
    Chord(true);
    Tick();
    ASSERT_EQ(Marker(), "B");
    Chord(false);
    for (int i = 0; i < 5; ++i) Tick();
    Chord(true);
    for (int tick = 7; tick <= 10; ++tick) {
      Tick();
      EXPECT_EQ(Marker(), "B") << "tick " << tick;
    }
    Tick();  // the 10th tick after the switch
    EXPECT_EQ(Marker(), "A");
  });
}

TEST_F(SlotsTest, WhatIsNotTheChordDoesNotSwitch) {
  struct Case {
    const char* name;
    std::function<void(plat::HeadlessPlatform&, std::function<void()>)> play;
  } cases[] = {
      {"ctrl alone",
       [](auto& hl, auto tick) {
         hl.SetKeyDown(kCtrl, true);
         for (int i = 0; i < 3; ++i) tick();
         hl.SetKeyDown(kCtrl, false);
       }},
      {"shift alone",
       [](auto& hl, auto tick) {
         hl.SetKeyDown(kShift, true);
         for (int i = 0; i < 3; ++i) tick();
         hl.SetKeyDown(kShift, false);
       }},
      {"ctrl, then shift a tick later",
       [](auto& hl, auto tick) {
         hl.SetKeyDown(kCtrl, true);
         tick();
         hl.SetKeyDown(kCtrl, false);
         tick();
         hl.SetKeyDown(kShift, true);
         tick();
         tick();
         hl.SetKeyDown(kShift, false);
       }},
  };
  Inside([&] {
    for (const Case& c : cases) {
      c.play(hl, [&] { Tick(); });
      Tick();
      EXPECT_EQ(Marker(), "A") << c.name;
    }
  });
}

TEST_F(SlotsTest, ChordTappedWithinOneTickOrWithAnotherKeySwitches) {
  Inside([&] {
    hl.TapKey(kCtrl);
    hl.TapKey(kShift);
    Tick();
    EXPECT_EQ(Marker(), "B");
    for (int i = 0; i < 9; ++i) Tick();
    Chord(true);
    hl.SetKeyDown(0x1B, true);  // Ctrl+Shift+Esc
    Tick();
    EXPECT_EQ(Marker(), "A");
  });
}

TEST_F(SlotsTest, KeysAreQueriedCtrlFirstAndBothAgainAtTheEndOfEveryTick) {
  Inside([&] {
    auto queriesOfOneTick = [&] {
      hl.keyQueries.clear();
      Tick();
      return hl.keyQueries;
    };
    using Q = std::vector<int>;
    EXPECT_EQ(queriesOfOneTick(), (Q{kCtrl, kCtrl, kShift}));  // Ctrl zero: Shift is not asked for the chord
    hl.SetKeyDown(kCtrl, true);
    EXPECT_EQ(queriesOfOneTick(), (Q{kCtrl, kShift, kCtrl, kShift}));
    hl.SetKeyDown(kShift, true);
    EXPECT_EQ(queriesOfOneTick(), (Q{kCtrl, kShift, kCtrl, kShift}));  // switched
    EXPECT_EQ(queriesOfOneTick(), (Q{kCtrl, kShift}));  // cooling down: only the closing queries
  });
}

TEST_F(SlotsTest, TextCopiedJustBeforeASwitchLandsInNeitherSlot) {
  Inside([&] {
    FillBothSlots("a", "b");
    hl.SetClipboardText("new");
    Chord(true);
    Tick();
    EXPECT_EQ(Marker(), "B");
    EXPECT_EQ(hl.ClipboardText(), "b");
    EXPECT_EQ(Form1->Memo1->Text(), "a");
    EXPECT_EQ(Form1->Memo2->Text(), "b");
  });
}

TEST_F(SlotsTest, CaptureFollowsTheClipboardByteForByte) {
  const std::string cases[] = {"abc", "ABC", "ABC\r\n", "ABC\n", "ABC ", "\x83\x7e\x83\x8b",
                               std::string(1, '\x01'), std::string(100000, '\xff')};
  Inside([&] {
    Tick();
    for (const std::string& text : cases) {
      hl.SetClipboardText(text);
      Tick();
      EXPECT_EQ(Form1->Memo1->Text(), text);
      EXPECT_EQ(Form1->Memo2->Text(), "");  // the inactive view is never touched
    }
    // A text with a zero byte counts up to it.
    hl.SetClipboardText(std::string("cut\0here", 8));
    Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "cut");
  });
}

// A content without text replaces nothing: password managers clear the clipboard a while after
// a copy, and pictures and files are copied all day. Only a text, even an empty one, is a copy.
TEST_F(SlotsTest, OnlyATextIsACopyEvenAnEmptyOne) {
  using Item = plat::HeadlessPlatform::ClipItem;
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
          hl.Send(Form1->Memo2->Handle(), {EventKind::Click});
          ASSERT_EQ(Marker(), "B");
        }
        std::vector<Item> items = c.items;
        for (Item& item : items)
          if (item.format == kPrivate) item.format = hl.RegisterClipboardFormat("Private Format");
        hl.SetClipboard(items);
        const int reads = hl.clipReads;
        for (int i = 0; i < 10; ++i) Tick();
        EXPECT_EQ(hl.clipReads, reads + 1) << "read again while unchanged";
        const std::string want = c.isText ? "" : active == "A" ? "a" : "b";
        vcl::TMemo* view = active == "A" ? Form1->Memo1 : Form1->Memo2;
        EXPECT_EQ(view->Text(), want);
        EXPECT_EQ(hl.Window(view->Handle()).textAnsi, want);
        EXPECT_EQ((active == "A" ? Form1->Memo2 : Form1->Memo1)->Text(), active == "A" ? "b" : "a");
        // Two chords hand the active slot's text out again, as it is.
        for (int flip = 0; flip < 2; ++flip) {
          Chord(true);
          Tick();
          Chord(false);
          for (int i = 0; i < 10; ++i) Tick();
        }
        EXPECT_EQ(Marker(), active);
        EXPECT_TRUE(hl.ClipboardHasText());
        EXPECT_EQ(hl.ClipboardText(), want);
        EXPECT_TRUE(hl.boxes.empty());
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
      hl.SetClipboardText("text");
      Tick();
      EXPECT_EQ(Form1->Memo1->Text(), "") << '"' << marker << '"';
      EXPECT_EQ(Form1->Memo2->Text(), "text") << '"' << marker << '"';
    });
  }
}

TEST_F(SlotsTest, SwitchRecoloursBothViewsAndFlipsTheMarkerLast) {
  struct Colours {
    vcl::TColor bg1, fg1, bg2, fg2;
  };
  auto now = [&] {
    const auto& m1 = hl.Window(Form1->Memo1->Handle());
    const auto& m2 = hl.Window(Form1->Memo2->Handle());
    return Colours{m1.background, m1.textColor, m2.background, m2.textColor};
  };
  auto expect = [](Colours c, Colours want, const char* when) {
    EXPECT_EQ(c.bg1, want.bg1) << when;
    EXPECT_EQ(c.fg1, want.fg1) << when;
    EXPECT_EQ(c.bg2, want.bg2) << when;
    EXPECT_EQ(c.fg2, want.fg2) << when;
  };
  Inside([&] {
    expect(now(), {vcl::clWindow, vcl::clWindowText, vcl::clSilver, vcl::clBlack}, "start");
    ASSERT_TRUE(Form1->SwitchSlot());
    EXPECT_EQ(Marker(), "B");
    expect(now(), {vcl::clSilver, vcl::clWhite, vcl::clWindow, vcl::clBlack}, "to B");
    ASSERT_TRUE(Form1->SwitchSlot());
    EXPECT_EQ(Marker(), "A");
    expect(now(), {vcl::clWindow, vcl::clBlack, vcl::clSilver, vcl::clWhite}, "to A");
  });
}

TEST_F(SlotsTest, SwitchToAnEmptySlotLeavesTheEmptyTextOnTheClipboard) {
  Inside([&] {
    hl.SetClipboardText("a");
    Tick();
    hl.Send(Form1->Memo2->Handle(), {EventKind::Click});
    EXPECT_EQ(Marker(), "B");
    EXPECT_TRUE(hl.ClipboardHasText());
    EXPECT_EQ(hl.ClipboardText(), "");
    Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "a");
  });
}

TEST_F(SlotsTest, ClickSwitchesOnlyFromTheInactiveViewAndOnce) {
  Inside([&] {
    FillBothSlots("a", "b");
    plat::Handle m1 = Form1->Memo1->Handle(), m2 = Form1->Memo2->Handle();
    hl.Send(m1, {EventKind::Click});
    EXPECT_EQ(Marker(), "A");
    // A double-click on the inactive view is two clicks: the second finds it active.
    hl.Send(m2, {EventKind::Click});
    hl.Send(m2, {EventKind::Click});
    EXPECT_EQ(Marker(), "B");
    EXPECT_EQ(hl.ClipboardText(), "b");
    EXPECT_EQ(SwitchCooldown, 0);  // a click does not delay the hot-key
    Chord(true);
    Tick();
    EXPECT_EQ(Marker(), "A");
  });
}

TEST_F(SlotsTest, IdleTicksDoNotOpenTheClipboardYetSeeEveryChange) {
  Inside([&] {
    hl.SetClipboardText(std::string(1 << 20, 'm'));
    Tick();
    Tick();
    int opens = hl.clipOpens;
    for (int i = 0; i < 50; ++i) Tick();
    EXPECT_EQ(hl.clipOpens, opens);
    hl.SetClipboardText("next");
    Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "next");
    // A view changed behind the poll's back is compared again.
    Tick();
    Form1->Memo1->SetText("changed");
    Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "next");
  });
}

TEST_F(SlotsTest, ACaptureReadsTheClipboardOnceAndASwitchNotAtAllAfterwards) {
  Inside([&] {
    Tick();
    hl.SetClipboardText("copied");
    int reads = hl.clipReads;
    Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "copied");
    EXPECT_EQ(hl.clipReads, reads + 1);
    Chord(true);
    Tick();
    Chord(false);
    ASSERT_EQ(Marker(), "B");
    int opens = hl.clipOpens;
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_EQ(hl.clipOpens, opens);  // it knows the clipboard holds what it wrote
    hl.SetClipboardText("into b");
    Tick();
    EXPECT_EQ(Form1->Memo2->Text(), "into b");
    EXPECT_EQ(Form1->Memo1->Text(), "copied");
  });
}

// --- the clipboard refusing us ---------------------------------------------------------------

TEST_F(SlotsTest, ClipboardHeldByAnotherApplicationLosesNothing) {
  Inside([&] {
    FillBothSlots("a", "b");
    hl.HoldClipboard(true);
    Chord(true);
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(Marker(), "A");  // the switch did not happen
    EXPECT_EQ(SwitchCooldown, 0);
    EXPECT_EQ(Form1->Memo1->Text(), "a");  // not taken for an empty clipboard
    hl.HoldClipboard(false);
    Tick();  // the chord is still held: this tick switches
    EXPECT_EQ(Marker(), "B");
    EXPECT_EQ(hl.ClipboardText(), "b");
    Chord(false);
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "a");
    EXPECT_EQ(Form1->Memo2->Text(), "b");
    EXPECT_TRUE(hl.boxes.empty());
  });
}

TEST_F(SlotsTest, SwitchWithoutMemoryShowsTheErrorAndChangesNothing) {
  Inside([&] {
    FillBothSlots("a", "b");
    hl.FailWrites(plat::ClipWrite::NoMemory, 1);
    Chord(true);
    Tick();
    ASSERT_EQ(hl.boxes.size(), 1u);
    EXPECT_EQ(hl.boxes[0].text, "メモリが不足しています.");
    EXPECT_EQ(Marker(), "A");
    EXPECT_EQ(hl.ClipboardText(), "a");
    EXPECT_EQ(hl.Window(Form1->Memo1->Handle()).background, vcl::clWindow);
    Tick();  // tried again while the chord is held
    EXPECT_EQ(Marker(), "B");
    EXPECT_EQ(hl.ClipboardText(), "b");
  });
}

TEST_F(SlotsTest, WriteThatEmptiedTheClipboardButFailedDoesNotWipeTheSlot) {
  Inside([&] {
    FillBothSlots("a", "b");
    hl.FailWrites(plat::ClipWrite::Failed, 1);
    hl.Send(Form1->Memo2->Handle(), {EventKind::Click});
    ASSERT_EQ(hl.boxes.size(), 1u);
    EXPECT_EQ(Marker(), "A");
    EXPECT_FALSE(hl.ClipboardHasText());
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "a");
    hl.SetClipboardText("later");  // somebody copies again: capture goes on
    Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "later");
  });
}

TEST_F(SlotsTest, ErrorBoxPausesTheTicksInsteadOfStackingBoxes) {
  Inside([&] {
    int boxesDuring = 0;
    hl.onMessageBox = [&](const plat::BoxRecord&) {
      // The box's own loop runs ticks while it is open.
      for (int i = 0; i < 3; ++i) Tick();
      boxesDuring = static_cast<int>(hl.boxes.size());
    };
    hl.FailWrites(plat::ClipWrite::NoMemory, -1);
    Chord(true);
    Tick();
    EXPECT_EQ(boxesDuring, 1);
    hl.onMessageBox = nullptr;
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
    hl.onMessageBox = [&](const plat::BoxRecord&) {
      if (std::exchange(once, true)) return;
      hl.SetClipboardText("copied behind the box");
      Tick();
      capturedDuringBox = Form1->Memo1->Text();
      Chord(true);
      Tick();
      Chord(false);
      markerAfterChordDuringBox = Marker();
    };
    hl.FailWrites(plat::ClipWrite::NoMemory, 1);
    hl.Send(Form1->Memo2->Handle(), {EventKind::Click});
    ASSERT_EQ(hl.boxes.size(), 1u);
    EXPECT_EQ(capturedDuringBox, "copied behind the box");
    EXPECT_EQ(markerAfterChordDuringBox, "B");
    EXPECT_EQ(hl.ClipboardText(), "b");
    hl.onMessageBox = nullptr;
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
  using HP = plat::HeadlessPlatform;
  const std::string ansi = HP::UnicodeToCp932(text);
  switch (form) {
    case CopyForm::UnicodeOnly:
      hl.SetClipboardUnicode(text);
      break;
    case CopyForm::CodePageOnly:
      hl.SetClipboardText(ansi);
      return {ansi, HP::Cp932ToUnicode(ansi), std::nullopt};
    case CopyForm::Both: {
      std::string units;
      for (char16_t u : text) units += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
      hl.SetClipboard({{plat::kCfUnicodeText, units}, {plat::kCfText, ansi}});
      break;
    }
  }
  std::optional<std::u16string> kept;
  if (HP::Cp932ToUnicode(ansi) != text) kept = text;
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
        EXPECT_EQ(hl.Window(Form1->Memo1->Handle()).textUnicode, c.unicode);

        hl.Send(Form1->Memo2->Handle(), {EventKind::Click});
        EXPECT_EQ(hl.ClipboardText(), "b");
        Tick();
        hl.Send(Form1->Memo1->Handle(), {EventKind::Click});
        EXPECT_EQ(hl.ClipboardText(), c.ansi);
        EXPECT_EQ(hl.ClipboardUnicode(), c.unicode);
        // A text the code page holds goes back as its bytes alone, as before.
        EXPECT_EQ(hl.ClipboardFormats().size(), c.kept ? 2u : 1u);
        const int reads = hl.clipReads;
        for (int i = 0; i < 5; ++i) Tick();
        EXPECT_EQ(hl.clipReads, reads);  // its own write is not read back
        EXPECT_EQ(Form1->Memo1->Text(), c.ansi);
        EXPECT_EQ(Form1->Memo1->Unicode(), c.kept);
        EXPECT_EQ(Form1->Memo2->Text(), "b");
      });
    }
  }
}

TEST_F(SlotsTest, SameCodePageTextWithOtherUnicodeIsANewCopy) {
  Inside([&] {
    hl.SetClipboardUnicode(u"x \U0001F600");
    Tick();
    hl.SetClipboardUnicode(u"x \U0001F601");
    Tick();
    EXPECT_EQ(Form1->Memo1->Text(), "x ??");
    EXPECT_EQ(Form1->Memo1->Unicode(), u"x \U0001F601");
    // Typed as it reads in the code page: also new, and kept as bytes alone.
    hl.SetClipboardText("x ??");
    Tick();
    EXPECT_EQ(Form1->Memo1->Unicode(), std::nullopt);
    hl.SetClipboardUnicode(u"x \U0001F601");
    Tick();
    hl.Send(Form1->Memo2->Handle(), {EventKind::Click});
    hl.Send(Form1->Memo1->Handle(), {EventKind::Click});
    EXPECT_EQ(hl.ClipboardUnicode(), u"x \U0001F601");
  });
}

TEST_F(SlotsTest, TheViewShowsABoundedStartOfAHugeUnicodeText) {
  Inside([&] {
    std::u16string huge;
    while (huge.size() < 3 * vcl::TMemo::kDisplayLimit) huge += u"a\U0001F600";
    hl.SetClipboardUnicode(huge);
    Tick();
    EXPECT_EQ(Form1->Memo1->Unicode(), huge);
    const std::u16string shown = hl.Window(Form1->Memo1->Handle()).textUnicode;
    EXPECT_LE(shown.size(), vcl::TMemo::kDisplayLimit);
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
      const std::uint32_t mark = hl.RegisterClipboardFormat(c.format);
      hl.SetClipboard({{plat::kCfText, "secret"}, {mark, c.data, c.delivered}});
      const int reads = hl.clipReads;
      for (int i = 0; i < 10; ++i) Tick();
      EXPECT_EQ(Form1->Memo1->Text(), c.taken ? "secret" : "a");
      EXPECT_EQ(hl.Window(Form1->Memo1->Handle()).textAnsi, c.taken ? "secret" : "a");
      if (!c.taken) {
        EXPECT_EQ(hl.clipReads, reads + 1) << "read again while unchanged";
      }
      // A switch replaces it as every switch does.
      hl.Send(Form1->Memo2->Handle(), {EventKind::Click});
      EXPECT_EQ(hl.ClipboardText(), "b");
      EXPECT_EQ(hl.ClipboardFormats(), std::vector<std::uint32_t>{plat::kCfText});
      hl.SetClipboardText("next");
      Tick();
      EXPECT_EQ(Form1->Memo2->Text(), "next");
      EXPECT_EQ(Form1->Memo1->Text(), c.taken ? "secret" : "a");
      EXPECT_TRUE(hl.boxes.empty());
    });
  }
}

// An owner that lists a text but never renders it: no answer, like a held clipboard. Reading it
// can block for seconds on a real system, so the same content is not read again.
TEST_F(SlotsTest, ATextListedButNeverDeliveredLosesNothing) {
  const struct {
    const char* name;
    std::vector<plat::HeadlessPlatform::ClipItem> items;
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
      hl.SetClipboard(c.items);
      const int reads = hl.clipReads;
      for (int i = 0; i < 40; ++i) Tick();
      EXPECT_EQ(Form1->Memo1->Text(), "a");
      EXPECT_EQ(hl.clipReads, reads + 1);
      // The chord works meanwhile, both ways.
      Chord(true);
      Tick();
      Chord(false);
      EXPECT_EQ(hl.ClipboardText(), "b");
      for (int i = 0; i < 10; ++i) Tick();
      Chord(true);
      Tick();
      Chord(false);
      EXPECT_EQ(Marker(), "A");
      EXPECT_EQ(hl.ClipboardText(), "a");
      hl.SetClipboardText("next");
      Tick();
      EXPECT_EQ(Form1->Memo1->Text(), "next");
      EXPECT_EQ(Form1->Memo2->Text(), "b");
    });
  }
}

// A long random run against a small model of the two slots: copies in either text form,
// pictures and clears, copies marked as secrets, texts their owner never delivers, chords, clicks and
// another application holding the clipboard at random ticks.
TEST_F(SlotsTest, RandomRunNeverLosesASlot) {
  Inside([&] {
    std::mt19937 rng(20261211);
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    const std::string pool[] = {"alpha", "beta", "ALPHA", "alpha\r\n", "",
                                "\x83\x7e\x83\x8b", std::string(5000, 'z'), "\x01\xff"};
    const std::u16string unicodePool[] = {u"alpha", u"\U0001F600", u"\U0001F601", u"〜",
                                          u"吉野家", u"Café ½"};
    const std::uint32_t secretMark = hl.RegisterClipboardFormat("Clipboard Viewer Ignore");
    // The model.
    plat::ClipText slot[2];
    int active = 0;
    int cooldown = 0;
    bool held = false, chord = false;
    bool noAnswer = false;  // the clipboard holds no text, a secret or an undelivered text
    auto clipboardValue = [&] {
      plat::ClipText v{hl.ClipboardText(), std::nullopt};
      const std::u16string u = hl.ClipboardUnicode();
      if (u != plat::HeadlessPlatform::Cp932ToUnicode(v.ansi)) v.unicode = u;
      return v;
    };
    auto slotValue = [](const vcl::TMemo* m) { return plat::ClipText{m->Text(), m->Unicode()}; };
    for (int tick = 0; tick < 5000; ++tick) {
      SCOPED_TRACE("tick " + std::to_string(tick));
      if (chance(8)) {
        noAnswer = false;
        const std::string suffix = chance(50) ? std::to_string(tick) : "";
        const int kind = static_cast<int>(rng() % 100);
        if (kind < 45) {
          hl.SetClipboardText(pool[rng() % std::size(pool)] + suffix);
        } else if (kind < 75) {
          std::u16string u = unicodePool[rng() % std::size(unicodePool)];
          u.append(suffix.begin(), suffix.end());
          hl.SetClipboardUnicode(u);
        } else if (kind < 83) {
          hl.SetClipboard({{plat::kCfText, "password" + suffix}, {secretMark, ""}});
          noAnswer = true;
        } else if (kind < 90) {
          hl.SetClipboard({{plat::kCfText, "late" + suffix, false}});
          noAnswer = true;
        } else {
          // Not a copy: a picture, or a password manager clearing the clipboard.
          if (chance(50)) hl.SetClipboardNonText(); else hl.ClearClipboard();
          noAnswer = true;
        }
      }
      if (chance(10)) held = !held;
      hl.HoldClipboard(held);
      if (chance(7)) chord = !chord;
      Chord(chord);

      // What the tick must do.
      const plat::ClipText clip = clipboardValue();
      const int startActive = active;
      if (cooldown == 10) cooldown = 0;
      if (cooldown != 0) ++cooldown;
      bool switched = false;
      if (cooldown == 0 && chord && !held) {
        active = 1 - active;
        cooldown = 1;
        switched = true;
      }
      if (!held && !noAnswer && clip != slot[startActive] && !switched) slot[active] = clip;
      if (switched) noAnswer = false;

      Tick();
      ASSERT_EQ(Marker(), active ? "B" : "A");
      ASSERT_EQ(slotValue(Form1->Memo1), slot[0]);
      ASSERT_EQ(slotValue(Form1->Memo2), slot[1]);
      if (switched) {
        ASSERT_EQ(clipboardValue(), slot[active]);
      }

      if (chance(2) && !held) {  // a click on the inactive view
        hl.Send((active ? Form1->Memo1 : Form1->Memo2)->Handle(), {EventKind::Click});
        active = 1 - active;
        noAnswer = false;
        ASSERT_EQ(Marker(), active ? "B" : "A");
        ASSERT_EQ(clipboardValue(), slot[active]);
      }
    }
    EXPECT_TRUE(hl.boxes.empty());
  });
}

}  // namespace
