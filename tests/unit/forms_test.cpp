// The two windows: their stored layouts, the slot views' byte-exact text, and the exit dialog.
#include <gtest/gtest.h>

#include <optional>

#include "platform/notify_block.h"
#include "program_fixture.h"

namespace {

using plat::EventKind;

struct ControlCase {
  const char* name;
  plat::WindowKind kind;
  plat::Rect bounds;
  bool visible;
  const char* text;  // UTF-8 caption, or ANSI text for edits
};

void ExpectControls(const plat::HeadlessPlatform& hl, components::TForm* form,
                    std::initializer_list<ControlCase> cases) {
  ASSERT_EQ(form->Controls().size(), cases.size());
  auto it = form->Controls().begin();
  for (const ControlCase& c : cases) {
    components::TWinControl* control = *it++;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(control->Name(), c.name);  // creation order
    const plat::WindowState& w = hl.windows.Get(control->Handle());
    EXPECT_EQ(w.spec.kind, c.kind);
    EXPECT_EQ(w.spec.parent, form->Handle());
    EXPECT_EQ(w.bounds.left, c.bounds.left);
    EXPECT_EQ(w.bounds.top, c.bounds.top);
    EXPECT_EQ(w.bounds.width, c.bounds.width);
    EXPECT_EQ(w.bounds.height, c.bounds.height);
    EXPECT_EQ(w.visible, c.visible);
    EXPECT_EQ(c.kind == plat::WindowKind::Edit ? w.textAnsi : w.textUtf8, c.text);
  }
}

TEST_F(ProgramTest, MainWindowLayout) {
  Run({[&] {
    const plat::WindowState& f = hl.windows.Get(Form1->Handle());
    EXPECT_EQ(f.textUtf8, "ミルテナ");
    EXPECT_EQ(f.spec.border, plat::Border::ToolWindow);
    EXPECT_FALSE(f.spec.style & plat::kSysMenu);  // no caption buttons at all
    EXPECT_TRUE(f.spec.style & plat::kTopmost);
    EXPECT_EQ(f.spec.parent, components::Application->Handle());  // owned: no taskbar button
    plat::Size outer = hl.FrameSizeFor(plat::Border::ToolWindow, 0, 240, 75, 96);
    EXPECT_EQ(f.bounds.left, 552);
    EXPECT_EQ(f.bounds.top, 433);
    EXPECT_EQ(f.bounds.width, outer.width);
    EXPECT_EQ(f.bounds.height, outer.height);
    EXPECT_EQ(f.fontFace, "ＭＳ Ｐゴシック");
    EXPECT_EQ(f.fontHeight, 12);
    EXPECT_EQ(f.fontCharset, 128);
    EXPECT_FALSE(f.visible);

    ExpectControls(hl, Form1,
                   {{"Memo1", plat::WindowKind::Memo, {0, 0, 240, 25}, true, ""},
                    {"Memo2", plat::WindowKind::Memo, {0, 25, 240, 27}, true, ""},
                    {"Edit1", plat::WindowKind::Edit, {216, 16, 17, 20}, false, "A"},
                    {"Button1", plat::WindowKind::Button, {0, 56, 240, 17}, true,
                     "クリップボードビューア非表示"},
                    // The tray's notification window: a zero-size child, made by the first add.
                    {"", plat::WindowKind::Child, {0, 0, 0, 0}, true, ""}});
    const plat::WindowState& m1 = hl.windows.Get(Form1->Memo1->Handle());
    const plat::WindowState& m2 = hl.windows.Get(Form1->Memo2->Handle());
    EXPECT_EQ(m1.background, 0x80000005u);
    EXPECT_EQ(m1.textColor, 0x80000008u);  // from the window's font
    EXPECT_EQ(m2.background, 0xC0C0C0u);
    EXPECT_EQ(m2.textColor, 0u);
    for (const plat::WindowState* m : {&m1, &m2}) {
      EXPECT_TRUE(m->spec.style & plat::kReadOnly);
      EXPECT_FALSE(m->spec.style & plat::kWordWrap);
      EXPECT_FALSE(m->spec.style & plat::kScrollBars);
      EXPECT_EQ(m->fontFace, "ＭＳ Ｐゴシック");
      EXPECT_EQ(m->fontHeight, 12);
    }
    EXPECT_EQ(Form1->Memo1->TabOrder(), 0);
    EXPECT_EQ(Form1->Memo2->TabOrder(), 1);
    EXPECT_EQ(Form1->Edit1->TabOrder(), 2);
    EXPECT_EQ(Form1->Button1->TabOrder(), 3);
  }});
}

TEST_F(ProgramTest, ExitDialogLayout) {
  Run({[&] {
    const plat::WindowState& f = hl.windows.Get(Form2->Handle());
    EXPECT_EQ(f.textUtf8, "ミルテナ");
    EXPECT_EQ(f.spec.border, plat::Border::Dialog);
    EXPECT_FALSE(f.spec.style & plat::kSysMenu);
    EXPECT_FALSE(f.spec.style & plat::kTopmost);
    plat::Size outer = hl.FrameSizeFor(plat::Border::Dialog, 0, 203, 70, 96);
    EXPECT_EQ(f.bounds.width, outer.width);
    EXPECT_EQ(f.bounds.height, outer.height);
    EXPECT_FALSE(f.visible);
    ExpectControls(hl, Form2,
                   {{"Label1", plat::WindowKind::Label, {16, 16, 164, 12}, true,
                     "ミルテナを終了します。"},
                    {"BitBtn1", plat::WindowKind::Button, {16, 40, 81, 25}, true, "OK"},
                    {"BitBtn2", plat::WindowKind::Button, {112, 40, 75, 25}, true, "キャンセル"}});
    EXPECT_EQ(Form2->BitBtn1->NumGlyphs(), 2);
    EXPECT_FALSE(Form2->Label1->TabStop());
  }});
}

// Slot texts are any bytes 1-255, any length, any line breaks: they read back exactly.
std::string AllBytes() {
  std::string s;
  for (int b = 1; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

TEST_F(ProgramTest, SlotViewsKeepEveryByte) {
  const std::string cases[] = {
      "",
      "x",
      AllBytes(),
      "line1\r\nline2\r\n",
      "lone\nlf\rcr\r\n\n",
      "\x83\x7e\x83\x8b\x83\x65\x83\x69",  // ミルテナ in Shift-JIS
      std::string(1 << 20, 'q'),
      std::string(3 << 20, '\x82') + "end",
  };
  Run({[&] {
    for (components::TMemo* memo :
         {Form1->Memo1, Form1->Memo2, static_cast<components::TMemo*>(Form1->Edit1)}) {
      for (const std::string& text : cases) {
        memo->SetText(text);
        EXPECT_EQ(memo->Text(), text) << memo->Name() << " size " << text.size();
      }
    }
  }});
}

TEST_F(ProgramTest, HugeTextReachesTheNativeViewOnlyAsABoundedBeginning) {
  Run({[&] {
    // A double-byte character straddles the limit: the view stops before it.
    std::string text(components::TMemo::kDisplayLimit - 1, 'a');
    text += "\x83\x7e";
    text += std::string(1 << 20, 'b');
    Form1->Memo1->SetText(text);
    const std::string& shown = hl.windows.Get(Form1->Memo1->Handle()).textAnsi;
    EXPECT_EQ(shown, std::string(components::TMemo::kDisplayLimit - 1, 'a'));
    EXPECT_EQ(Form1->Memo1->Text(), text);

    std::string small = "short\r\ntext";
    Form1->Memo1->SetText(small);
    EXPECT_EQ(hl.windows.Get(Form1->Memo1->Handle()).textAnsi, small);
  }});
}

TEST_F(ProgramTest, SettingAnEqualTextOrColourDoesNothing) {
  Run({[&] {
    components::TMemo* m = Form1->Memo1;
    const plat::WindowState& w = hl.windows.Get(m->Handle());
    m->SetText("abc");
    int sets = w.textSets;
    m->SetText("abc");
    EXPECT_EQ(w.textSets, sets);
    m->SetText("ABC");  // differs only in case: replaced
    EXPECT_EQ(w.textSets, sets + 1);
    EXPECT_EQ(m->Text(), "ABC");

    int colours = w.colorSets;
    m->SetColor(components::clWindow);
    m->SetFontColor(components::clWindowText);
    EXPECT_EQ(w.colorSets, colours);
    m->SetColor(components::clSilver);
    EXPECT_EQ(w.colorSets, colours + 1);
    EXPECT_EQ(w.background, components::clSilver);
  }});
}

TEST_F(ProgramTest, HideButtonHidesTheMainWindowOnly) {
  Run({[&] {
    Form1->Show();
    EXPECT_TRUE(hl.IsVisible(Form1->Handle()));
    EXPECT_EQ(hl.windows.Top(), Form1->Handle());
    hl.windows.Send(Form1->Button1->Handle(), {EventKind::Click});
    EXPECT_FALSE(hl.IsVisible(Form1->Handle()));
    EXPECT_EQ(Form1->Edit1->Text(), "A");
    EXPECT_FALSE(components::Application->Terminated());
  }});
}

TEST_F(ProgramTest, DialogIsCentredOnItsFirstShowingOnly) {
  hl.screen.SetSize({1025, 769});
  Run({[&] {
    plat::Rect b = hl.GetBounds(Form2->Handle());
    Form2->Show();
    plat::Rect c = hl.GetBounds(Form2->Handle());
    EXPECT_EQ(c.left, (1025 - b.width) / 2);
    EXPECT_EQ(c.top, (769 - b.height) / 2);
    EXPECT_TRUE(hl.IsVisible(Form2->Handle()));
    EXPECT_EQ(hl.windows.Active(), Form2->Handle());
    // The user drags it away and cancels; it comes back where it was left.
    Form2->SetBounds(10, 20, b.width, b.height);
    hl.windows.Send(Form2->BitBtn2->Handle(), {EventKind::Click});
    EXPECT_FALSE(hl.IsVisible(Form2->Handle()));
    Form2->Show();
    c = hl.GetBounds(Form2->Handle());
    EXPECT_EQ(c.left, 10);
    EXPECT_EQ(c.top, 20);
  }});
}

TEST_F(ProgramTest, DialogOnATinyScreenIsPlacedAtZero) {
  hl.screen.SetSize({100, 50});
  Run({[&] {
    Form2->Show();
    EXPECT_EQ(hl.GetBounds(Form2->Handle()).left, 0);
    EXPECT_EQ(hl.GetBounds(Form2->Handle()).top, 0);
  }});
}

// The dialog's keyboard: Enter presses the focused button, Escape does nothing, Tab and the
// arrows cycle, and the focus comes back to the button that had it.
class DialogKeysTest : public ProgramTest {
 protected:
  void Key(int vk, std::initializer_list<int> held = {}) {
    for (int k : held) hl.keys.SetDown(k, true);
    hl.windows.PostKeyDown(vk);
    components::Application->ProcessMessages();
    for (int k : held) hl.keys.SetDown(k, false);
  }
  plat::Handle Focus() { return hl.GetFocus(); }
};

TEST_F(DialogKeysTest, FirstActivationFocusesOkAndEnterEndsTheProgram) {
  int status = Run({[&] {
    Form2->Show();
    EXPECT_EQ(Focus(), Form2->BitBtn1->Handle());
    Key(plat::kVkReturn);
    EXPECT_FALSE(hl.IsVisible(Form2->Handle()));  // hidden first
    closing = true;
  }});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(waits, 1);
}

TEST_F(DialogKeysTest, NavigationKeysCycleAndEscapeDoesNothing) {
  Run({[&] {
    Form2->Show();
    plat::Handle ok = Form2->BitBtn1->Handle(), cancel = Form2->BitBtn2->Handle();
    struct Step {
      int key;
      std::initializer_list<int> held;
      plat::Handle focus;
    } steps[] = {
        {plat::kVkTab, {}, cancel},
        {plat::kVkTab, {}, ok},  // wraps
        {plat::kVkTab, {plat::kVkShift}, cancel},
        {plat::kVkRight, {}, ok},
        {plat::kVkDown, {}, cancel},
        {plat::kVkLeft, {}, ok},
        {plat::kVkUp, {}, cancel},
        {plat::kVkEscape, {}, cancel},
        {plat::kVkReturn, {plat::kVkShift}, cancel},
        {plat::kVkReturn, {plat::kVkControl}, cancel},
        {plat::kVkReturn, {plat::kVkMenu}, cancel},
    };
    for (const Step& s : steps) {
      Key(s.key, s.held);
      EXPECT_EQ(Focus(), s.focus) << "key " << s.key;
      EXPECT_TRUE(hl.IsVisible(Form2->Handle())) << "key " << s.key;
    }
    EXPECT_FALSE(components::Application->Terminated());
  }});
}

TEST_F(DialogKeysTest, FocusComesBackToCancelSoEnterHidesAgain) {
  bool secondStepRan = false;
  int status = Run({[&] {
                      Form2->Show();
                      Key(plat::kVkTab);
                      Key(plat::kVkReturn);  // Cancel
                      EXPECT_FALSE(hl.IsVisible(Form2->Handle()));
                      // Something else is active meanwhile.
                      Form1->Show();
                      Form2->Show();
                      EXPECT_EQ(Focus(), Form2->BitBtn2->Handle());
                      Key(plat::kVkReturn);
                      EXPECT_FALSE(hl.IsVisible(Form2->Handle()));
                      EXPECT_FALSE(components::Application->Terminated());
                    },
                    [&] {
                      EXPECT_TRUE(hl.windows.Get(Form1->Handle()).alive);
                      secondStepRan = true;
                    }});
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(secondStepRan);
}

TEST_F(ProgramTest, CloseRequestToTheDialogHidesItAndTheRunGoesOn) {
  bool secondStepRan = false;
  Run({[&] {
         Form2->Show();
         hl.windows.Post(Form2->Handle(), {EventKind::Close});
       },
       [&] {
         EXPECT_FALSE(hl.IsVisible(Form2->Handle()));
         EXPECT_FALSE(components::Application->Terminated());
         EXPECT_TRUE(hl.windows.Get(Form1->Handle()).alive);
         secondStepRan = true;
       }});
  EXPECT_TRUE(secondStepRan);
}

TEST_F(ProgramTest, OkLeavesAVisibleMainWindowVisibleUntilTheEnd) {
  int status = Run({[&] {
    Form1->Show();
    Form2->Show();
    hl.windows.Send(Form2->BitBtn1->Handle(), {EventKind::Click});
    closing = true;
    EXPECT_FALSE(hl.IsVisible(Form2->Handle()));
    EXPECT_TRUE(hl.IsVisible(Form1->Handle()));
  }});
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(hl.windows.Get(WindowOfClass("TForm1")).alive);
}

}  // namespace

// --- display scale ---------------------------------------------------------------------------------

// Both forms laid out at one DPI: the stored layout's positions, sizes and font heights (designed
// at 96 dpi) scaled as MulDiv rounds, on a screen where the designed place fits.
struct DpiLayout {
  int dpi;
  plat::Point form1;   // Form1's designed place
  plat::Size client1;  // Form1's client area
  plat::Rect memo1, memo2, edit1, button1;
  plat::Size client2;  // Form2's
  plat::Rect label1, bitBtn1, bitBtn2;
  int font;  // every control's character height
};

void PrintTo(const DpiLayout& c, std::ostream* os) { *os << c.dpi << " dpi"; }

class DpiLayoutTest : public ProgramTest, public ::testing::WithParamInterface<DpiLayout> {};

TEST_P(DpiLayoutTest, FormsAreLaidOutForTheMonitorsDpi) {
  const DpiLayout& c = GetParam();
  const plat::Rect screen{0, 0, 2560, 1600};
  hl.screen.SetMonitors({{screen, screen, c.dpi}});
  Run({[&] {
    const plat::WindowState& f1 = hl.windows.Get(Form1->Handle());
    const plat::Size outer1 =
        hl.FrameSizeFor(plat::Border::ToolWindow, 0, c.client1.width, c.client1.height, c.dpi);
    EXPECT_EQ(f1.bounds, (plat::Rect{c.form1.x, c.form1.y, outer1.width, outer1.height}));
    EXPECT_EQ(Form1->ClientWidth(), c.client1.width);
    EXPECT_EQ(Form1->ClientHeight(), c.client1.height);
    ExpectControls(hl, Form1,
                   {{"Memo1", plat::WindowKind::Memo, c.memo1, true, ""},
                    {"Memo2", plat::WindowKind::Memo, c.memo2, true, ""},
                    {"Edit1", plat::WindowKind::Edit, c.edit1, false, "A"},
                    {"Button1", plat::WindowKind::Button, c.button1, true,
                     "クリップボードビューア非表示"},
                    {"", plat::WindowKind::Child, {0, 0, 0, 0}, true, ""}});

    Form2->Show();
    const plat::WindowState& f2 = hl.windows.Get(Form2->Handle());
    const plat::Size outer2 =
        hl.FrameSizeFor(plat::Border::Dialog, 0, c.client2.width, c.client2.height, c.dpi);
    EXPECT_EQ(f2.bounds, (plat::Rect{(screen.width - outer2.width) / 2,
                                     (screen.height - outer2.height) / 2, outer2.width,
                                     outer2.height}));
    ExpectControls(hl, Form2,
                   {{"Label1", plat::WindowKind::Label, c.label1, true, "ミルテナを終了します。"},
                    {"BitBtn1", plat::WindowKind::Button, c.bitBtn1, true, "OK"},
                    {"BitBtn2", plat::WindowKind::Button, c.bitBtn2, true, "キャンセル"}});

    for (components::TForm* form :
         {static_cast<components::TForm*>(Form1), static_cast<components::TForm*>(Form2)}) {
      EXPECT_EQ(hl.windows.Get(form->Handle()).fontHeight, c.font);
      for (components::TWinControl* control : form->Controls()) {
        const plat::WindowState& w = hl.windows.Get(control->Handle());
        EXPECT_EQ(w.fontHeight, c.font) << control->Name();
        EXPECT_EQ(w.fontFace, "ＭＳ Ｐゴシック") << control->Name();
        EXPECT_EQ(w.fontCharset, 128) << control->Name();
      }
    }
  }});
}

INSTANTIATE_TEST_SUITE_P(
    Scales, DpiLayoutTest,
    ::testing::Values(
        DpiLayout{96, {552, 433}, {240, 75}, {0, 0, 240, 25}, {0, 25, 240, 27},
                  {216, 16, 17, 20}, {0, 56, 240, 17}, {203, 70}, {16, 16, 164, 12},
                  {16, 40, 81, 25}, {112, 40, 75, 25}, 12},
        DpiLayout{120, {690, 541}, {300, 94}, {0, 0, 300, 31}, {0, 31, 300, 34},
                  {270, 20, 21, 25}, {0, 70, 300, 21}, {254, 88}, {20, 20, 205, 15},
                  {20, 50, 101, 31}, {140, 50, 94, 31}, 15},
        DpiLayout{144, {828, 650}, {360, 113}, {0, 0, 360, 38}, {0, 38, 360, 41},
                  {324, 24, 26, 30}, {0, 84, 360, 26}, {305, 105}, {24, 24, 246, 18},
                  {24, 60, 122, 38}, {168, 60, 113, 38}, 18},
        DpiLayout{192, {1104, 866}, {480, 150}, {0, 0, 480, 50}, {0, 50, 480, 54},
                  {432, 32, 34, 40}, {0, 112, 480, 34}, {406, 140}, {32, 32, 328, 24},
                  {32, 80, 162, 50}, {224, 80, 150, 50}, 24}),
    [](const auto& info) { return std::to_string(info.param.dpi) + "dpi"; });

// Where the designed place (Form1) or the centred one (Form2, at its first showing) would cut a
// window, it is moved just far enough to lie inside its monitor's work area; where it fits, it
// stays. Frames of the headless platform: the tool window is 246 x 96 at 100 % and 370 x 146 at
// 150 %, the dialog 209 x 95 and 315 x 144.
struct PlaceCase {
  const char* name;
  plat::Monitor monitor;
  plat::Point form1, form2;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class PlaceTest : public ProgramTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(PlaceTest, WindowsLieInsideTheWorkArea) {
  const PlaceCase& c = GetParam();
  hl.screen.SetMonitors({c.monitor});
  Run({[&] {
    Form1->Show();
    Form2->Show();
    const plat::Rect f1 = hl.GetBounds(Form1->Handle()), f2 = hl.GetBounds(Form2->Handle());
    EXPECT_EQ(f1.left, c.form1.x);
    EXPECT_EQ(f1.top, c.form1.y);
    EXPECT_EQ(f2.left, c.form2.x);
    EXPECT_EQ(f2.top, c.form2.y);
  }});
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PlaceTest,
    ::testing::Values(
        PlaceCase{"FitsAt100", {{0, 0, 1024, 768}, {0, 0, 1024, 728}, 96}, {552, 433}, {407, 336}},
        PlaceCase{"TaskbarLeftButItFits",
                  {{0, 0, 1024, 768}, {60, 0, 964, 768}, 96}, {552, 433}, {407, 336}},
        // 910 x 512 logical pixels: the designed place's lower part would be below the taskbar.
        PlaceCase{"Laptop1366x768At150",
                  {{0, 0, 1366, 768}, {0, 0, 1366, 728}, 144}, {828, 582}, {525, 312}},
        PlaceCase{"SmallScreen", {{0, 0, 640, 480}, {0, 30, 640, 450}, 96}, {394, 384}, {215, 192}},
        PlaceCase{"DialogCentredUnderATopTaskbar",
                  {{0, 0, 320, 150}, {0, 40, 320, 110}, 96}, {74, 54}, {55, 40}},
        PlaceCase{"LargerThanTheWorkArea",
                  {{0, 0, 200, 80}, {0, 0, 200, 80}, 96}, {0, 0}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The user drags the viewer onto a monitor at 150 %: it takes the rectangle the system suggests
// and lays its controls out again for 150 %. A DPI change it caused itself by a move it had laid
// out for changes nothing.
TEST_F(ProgramTest, DpiChangeReLaysTheFormToTheSuggestedRectangle) {
  hl.screen.SetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96},
                         {{1920, 0, 2560, 1440}, {1920, 0, 2560, 1440}, 144}});
  Run({[&] {
    Form1->Show();
    const plat::Rect before = hl.GetBounds(Form1->Handle());
    hl.SetBounds(Form1->Handle(), {2000, 300, before.width, before.height});
    const plat::Rect suggested{2000, 300, plat::MulDiv(before.width, 144, 96),
                               plat::MulDiv(before.height, 144, 96)};
    EXPECT_EQ(hl.GetBounds(Form1->Handle()), suggested);
    EXPECT_EQ(Form1->Dpi(), 144);
    const plat::Size frame = hl.FrameSizeFor(plat::Border::ToolWindow, 0, 0, 0, 144);
    const int cw = suggested.width - frame.width;
    EXPECT_EQ(Form1->ClientWidth(), cw);
    EXPECT_EQ(Form1->ClientHeight(), suggested.height - frame.height);
    ExpectControls(hl, Form1,
                   {{"Memo1", plat::WindowKind::Memo, {0, 0, cw, 38}, true, ""},
                    {"Memo2", plat::WindowKind::Memo, {0, 38, cw, 41}, true, ""},
                    {"Edit1", plat::WindowKind::Edit, {324, 24, 26, 30}, false, "A"},
                    {"Button1", plat::WindowKind::Button, {0, 84, 360, 26}, true,
                     "クリップボードビューア非表示"},
                    {"", plat::WindowKind::Child, {0, 0, 0, 0}, true, ""}});
    EXPECT_EQ(hl.windows.Get(Form1->Memo2->Handle()).fontHeight, 18);
    EXPECT_EQ(hl.windows.Get(Form1->Button1->Handle()).fontHeight, 18);

    hl.windows.Send(Form1->Handle(), {EventKind::DpiChanged, 0, 144, 0, {0, 0, 10, 10}});
    EXPECT_EQ(hl.GetBounds(Form1->Handle()), suggested);

    // Back at 100 %: the layout's own sizes again.
    hl.SetBounds(Form1->Handle(), {100, 100, suggested.width, suggested.height});
    EXPECT_EQ(Form1->Dpi(), 96);
    EXPECT_EQ(hl.windows.Get(Form1->Memo1->Handle()).bounds, (plat::Rect{0, 0, 240, 25}));
    EXPECT_EQ(hl.windows.Get(Form1->Edit1->Handle()).fontHeight, 12);
  }});
}

// The viewer is hidden nearly all the time; a monitor can go, a laptop be undocked, a scale change
// while it is (and a hidden window is not always told). Shown, it opens for the display of the
// moment: at its designed place, or where the user dragged it, at the scale of the monitor it
// opens on, moved just inside the work area if it would be cut. The tray's icon follows the
// display's scale meanwhile. Frames: 246 x 96 at 100 %, 370 x 146 at 150 %.
TEST_F(ProgramTest, TheViewerOpensForTheDisplayOfTheMoment) {
  using M = plat::Monitor;
  const M large{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96};
  const M right150{{1920, 0, 2560, 1440}, {1920, 0, 2560, 1440}, 144};
  const M laptop150{{0, 0, 1366, 768}, {0, 0, 1366, 728}, 144};
  const struct {
    const char* name;
    std::vector<M> before;
    std::optional<plat::Point> dragTo;  // the user drags it there while it is shown
    std::vector<M> after;               // the display while it is hidden
    plat::Rect opens;
    int dpi;
    int trayIcon;
  } cases[] = {
      {"nothing changed, 100 %, a large screen", {large}, std::nullopt, {large},
       {552, 433, 246, 96}, 96, 16},
      {"undocked onto a laptop at 150 %: its designed place at 150 %, inside the work area",
       {large}, std::nullopt, {laptop150}, {828, 582, 370, 146}, 144, 24},
      {"dragged, then nothing changed: where it was left", {large}, plat::Point{100, 200},
       {large}, {100, 200, 246, 96}, 96, 16},
      {"dragged onto a monitor at 150 % that goes away: back on the one left, at 100 %",
       {large, right150}, plat::Point{2000, 300}, {large}, {1674, 300, 246, 96}, 96, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProcessState();
    hl = plat::HeadlessPlatform();
    plat::SetCurrent(&hl);
    hl.screen.SetMonitors(c.before);
    Run({[&] {
      Form1->Show();
      if (c.dragTo) {
        const plat::Rect b = hl.GetBounds(Form1->Handle());
        hl.SetBounds(Form1->Handle(), {c.dragTo->x, c.dragTo->y, b.width, b.height});
      }
      hl.windows.Send(Form1->Button1->Handle(), {EventKind::Click});
      ASSERT_FALSE(hl.IsVisible(Form1->Handle()));
      hl.screen.SetMonitors(c.after);
      components::Application->ProcessMessages();
      Form1->Show();
      EXPECT_EQ(hl.GetBounds(Form1->Handle()), c.opens);
      EXPECT_EQ(Form1->Dpi(), c.dpi);
      EXPECT_EQ(hl.windows.Get(Form1->Memo1->Handle()).bounds.height,
                plat::MulDiv(25, c.dpi, 96));
      EXPECT_EQ(hl.icons.Width(plat::nid::Get32(hl.tray.calls.back().block, plat::nid::kHIcon)),
                c.trayIcon);
    }});
  }
}

// The tray shows the icon drawn for the size the notification area uses at the taskbar's DPI,
// and a new one when that scale changes; at 100 % it is the 16-pixel one, as it always was.
TEST_F(ProgramTest, TrayIconIsTheOneDrawnForTheTraysSize) {
  const plat::Rect screen{0, 0, 1920, 1080};
  hl.screen.SetMonitors({{screen, screen, 144}});
  auto shownWidth = [&] {
    const auto& call = hl.tray.calls.back();
    return hl.icons.Width(plat::nid::Get32(call.block, plat::nid::kHIcon));
  };
  Run({[&] {
    ASSERT_EQ(hl.tray.calls.size(), 1u);  // the add
    EXPECT_EQ(shownWidth(), 24);
    hl.screen.SetMonitorDpi(0, 192);
    ASSERT_EQ(hl.tray.calls.size(), 2u);
    EXPECT_EQ(hl.tray.calls.back().op, plat::kNimModify);
    EXPECT_EQ(shownWidth(), 32);
    hl.screen.SetMonitorDpi(0, 96);
    EXPECT_EQ(shownWidth(), 16);
    const std::size_t calls = hl.tray.calls.size();
    hl.screen.SetMonitorDpi(0, 96);
    EXPECT_EQ(hl.tray.calls.size(), calls);
  }});
}
