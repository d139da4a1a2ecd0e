// The real Quintorb.exe at the display scale of the Wine prefix (its LogPixels, which
// scripts/test.sh sets to 96, 144 and 192 on screens of two sizes): both windows laid out for
// that DPI and kept inside the work area, the viewer's text drawn at the scaled font height, and
// the tray icon drawn at the size the tray shows.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

constexpr unsigned kTrayCallback = 1126;
constexpr int kRightDown = 516, kLeftDown = 513, kLeftUp = 514, kLeftDouble = 515;
const Rgb kBlue{0, 0, 255};

struct Box {
  int x, y, w, h;
  bool operator==(const Box&) const = default;
};
void PrintTo(const Box& b, std::ostream* os) {
  *os << b.x << "," << b.y << " " << b.w << "x" << b.h;
}

// The layouts at each DPI: the stored ones (at 96 dpi) scaled as MulDiv rounds. Controls are
// placed in their window's client area.
struct Layout {
  int dpi;
  int form1X, form1Y;  // the designed place, where it fits
  int client1W, client1H;
  Box memo1, memo2, marker, button1;
  int client2W, client2H;
  Box label1, ok, cancel;
  int font;  // character height in pixels
};
const Layout kLayouts[] = {
    {96, 552, 433, 240, 75, {0, 0, 240, 25}, {0, 25, 240, 27}, {216, 16, 17, 20},
     {0, 56, 240, 17}, 203, 70, {16, 16, 164, 12}, {16, 40, 81, 25}, {112, 40, 75, 25}, 12},
    {144, 828, 650, 360, 113, {0, 0, 360, 38}, {0, 38, 360, 41}, {324, 24, 26, 30},
     {0, 84, 360, 26}, 305, 105, {24, 24, 246, 18}, {24, 60, 122, 38}, {168, 60, 113, 38}, 18},
    {192, 1104, 866, 480, 150, {0, 0, 480, 50}, {0, 50, 480, 54}, {432, 32, 34, 40},
     {0, 112, 480, 34}, 406, 140, {32, 32, 328, 24}, {32, 80, 162, 50}, {224, 80, 150, 50}, 24},
};

long long Field(const Record& r, const char* key) {
  return r.count(key) ? Number(r.at(key)) : -1;
}
Box BoxOf(const Record& r) {
  return {static_cast<int>(Field(r, "x")), static_cast<int>(Field(r, "y")),
          static_cast<int>(Field(r, "w")), static_cast<int>(Field(r, "h"))};
}
// Where a window of this size at `want` ends up when it must lie inside [start, start + room).
int Inside(int want, int size, int start, int room) {
  return std::max(start, std::min(want, start + room - size));
}

class DpiTest : public QuintorbTest {
 protected:
  std::vector<Record> Children(const Record& form) {
    DriverResult r = Driver({"children", form.at("hwnd")});
    EXPECT_TRUE(r.ok()) << r.Describe();
    return r.records;
  }
  // The children of a class, ordered top to bottom.
  static std::vector<Record> OfClass(const std::vector<Record>& all, const char* cls) {
    std::vector<Record> out;
    for (const Record& r : all)
      if (r.count("class") && SameClass(r.at("class"), cls)) out.push_back(r);
    std::stable_sort(out.begin(), out.end(),
                     [](const Record& a, const Record& b) { return Field(a, "y") < Field(b, "y"); });
    return out;
  }
  void Callbacks(const std::string& notify, std::initializer_list<int> messages) {
    for (int message : messages) {
      DriverResult r = Driver({"send", notify, std::to_string(kTrayCallback), "1",
                               std::to_string(message)});
      ASSERT_TRUE(r.ok()) << r.Describe();
    }
  }
  std::string name_;  // of this scale and screen, for the screenshots
};

// The docked icon at the tray's size: a square of the frame colour exactly that size, its frame
// unbroken and as thick on every side (an enlarged smaller icon has sides of 1 and 2 pixels).
// What is wrong with it, or "" when nothing is.
std::string TrayIconFault(const XWindow& docked, int size, const std::string& name) {
  std::string shot = Screenshot(name);
  std::vector<Rgb> pixels = ReadPixels(shot, docked, ArtifactDir() + "/" + name + "-icon.png");
  if (pixels.size() != static_cast<size_t>(docked.width * docked.height)) return "no screenshot";
  auto blue = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < docked.width && y < docked.height &&
           pixels[y * docked.width + x] == kBlue;
  };
  int left = docked.width, top = docked.height, right = -1, bottom = -1;
  for (int y = 0; y < docked.height; ++y)
    for (int x = 0; x < docked.width; ++x)
      if (blue(x, y)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) return "no blue in the docked icon";
  std::ostringstream fault;
  if (right - left + 1 != size || bottom - top + 1 != size)
    fault << "the frame is " << right - left + 1 << "x" << bottom - top + 1 << ", not " << size
          << "x" << size << "; ";
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if ((x == left || x == right || y == top || y == bottom) && !blue(x, y)) {
        fault << "the frame is broken at " << x - left << "," << y - top << "; ";
        y = bottom, x = right;
      }
  // Thickness at the middle of each side; nothing else of the frame colour runs across.
  const int midX = (left + right) / 2, midY = (top + bottom) / 2;
  int t[4] = {0, 0, 0, 0};
  while (blue(midX, top + t[0])) ++t[0];
  while (blue(midX, bottom - t[1])) ++t[1];
  while (blue(left + t[2], midY)) ++t[2];
  while (blue(right - t[3], midY)) ++t[3];
  if (!(t[0] == t[1] && t[1] == t[2] && t[2] == t[3]))
    fault << "the frame's sides are " << t[0] << ", " << t[1] << ", " << t[2] << " and " << t[3]
          << " pixels thick; ";
  return fault.str();
}

// The text of a view in a screenshot: its glyphs are as tall and wide as a font of `font`
// pixels draws them, and sharp. A view drawn at 96 dpi and enlarged as a bitmap has the small
// font's size, and its strokes, smeared over more pixels, lose their black.
void ExpectSharpText(const std::string& shot, const XWindow& area, int font, int glyphs,
                     const std::string& name) {
  std::vector<Rgb> pixels = ReadPixels(shot, area, ArtifactDir() + "/" + name + "-text.png");
  ASSERT_EQ(pixels.size(), static_cast<size_t>(area.width * area.height));
  int left = area.width, top = area.height, right = -1, bottom = -1, ink = 0, black = 0;
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x) {
      const Rgb& p = pixels[y * area.width + x];
      const int grey = (p.r + p.g + p.b) / 3;
      if (grey >= 160) continue;
      ++ink;
      black += grey < 64;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  ASSERT_GT(ink, 0) << "no text in the view (see " << name << "-text.png)";
  const int width = right - left + 1, height = bottom - top + 1;
  std::printf("[   info   ] %s: text %dx%d pixels for %d glyphs of %d px, %d of %d ink pixels black\n",
              name.c_str(), width, height, glyphs, font, black, ink);
  // Full-width kana and kanji of a Gothic face: about one character height wide each, their ink
  // somewhat less tall.
  EXPECT_GE(width, glyphs * font * 85 / 100) << "see " << name << "-text.png";
  EXPECT_LE(width, glyphs * font * 105 / 100) << "see " << name << "-text.png";
  EXPECT_GE(height, font * 70 / 100) << "see " << name << "-text.png";
  EXPECT_LE(height, font) << "see " << name << "-text.png";
  EXPECT_GE(black * 4, ink) << "blurred text (see " << name << "-text.png)";
}

TEST_F(DpiTest, WindowsTextAndTrayIconAtTheDisplayScale) {
  DriverResult display = Driver({"display"});
  ASSERT_TRUE(display.ok()) << display.Describe();
  const int dpi = static_cast<int>(Number(display.Get("dpi")));
  ASSERT_EQ(dpi, std::stoi(EnvOr("E2E_DPI", "96")))
      << "the prefix's LogPixels is not the scale this run is for (E2E_DPI)";
  const Layout* l = nullptr;
  for (const Layout& layout : kLayouts)
    if (layout.dpi == dpi) l = &layout;
  ASSERT_NE(l, nullptr) << "no layout table for " << dpi << " dpi";
  const int screenW = static_cast<int>(Number(display.Get("screen-w")));
  const int screenH = static_cast<int>(Number(display.Get("screen-h")));
  const Box work{static_cast<int>(Number(display.Get("work-x"))),
                 static_cast<int>(Number(display.Get("work-y"))),
                 static_cast<int>(Number(display.Get("work-w"))),
                 static_cast<int>(Number(display.Get("work-h")))};
  const std::string name = "dpi-" + std::to_string(dpi) + "-" + std::to_string(screenW) + "x" +
                           std::to_string(screenH);

  StartQuintorb();
  WaitForStarted();

  // The tray icon, at the size the tray asks for at this DPI.
  // Polled: a freshly docked icon is painted again when the tray host sizes its window.
  std::vector<XWindow> icons = WaitTrayIcons(1);
  ASSERT_EQ(icons.size(), 1u);
  std::string fault;
  EXPECT_TRUE(WaitFor(
      [&] {
        fault = TrayIconFault(icons.front(), static_cast<int>(Number(display.Get("tray-icon"))),
                              name + "-tray");
        return fault.empty();
      },
      Scaled(10s), 200ms))
      << fault << "see " << name << "-tray-icon.png";

  // The viewer, shown the program's own way (the tray's right press): at its designed place,
  // or just inside the work area where that would cut it.
  Record form1 = FindOne("TForm1");
  std::vector<Record> children1 = Children(form1);
  std::vector<Record> notify = OfClass(children1, "TNotifyWindow");
  ASSERT_EQ(notify.size(), 1u);
  ASSERT_NO_FATAL_FAILURE(Callbacks(notify.front().at("hwnd"), {kRightDown}));
  ASSERT_TRUE(WaitWindow("TForm1", "visible"));
  form1 = FindOne("TForm1");
  const Box f1 = BoxOf(form1);
  EXPECT_EQ(Field(form1, "cx"), l->client1W);
  EXPECT_EQ(Field(form1, "cy"), l->client1H);
  EXPECT_EQ(f1.x, Inside(l->form1X, f1.w, work.x, work.w));
  EXPECT_EQ(f1.y, Inside(l->form1Y, f1.h, work.y, work.h));
  children1 = Children(form1);
  std::vector<Record> edits = OfClass(children1, "Edit");
  std::vector<Record> buttons = OfClass(children1, "Button");
  ASSERT_EQ(edits.size(), 3u);
  ASSERT_EQ(buttons.size(), 1u);
  // Top to bottom: Memo1, the hidden marker (over the memos' right end), Memo2.
  EXPECT_EQ(BoxOf(edits[0]), l->memo1);
  EXPECT_EQ(BoxOf(edits[1]), l->marker);
  EXPECT_EQ(edits[1].at("text"), "A");
  EXPECT_EQ(BoxOf(edits[2]), l->memo2);
  EXPECT_EQ(BoxOf(buttons[0]), l->button1);

  // Slot A's text in the viewer, drawn with the font at this DPI's height. The viewer is hidden
  // by its button and shown again from outside without being activated, so that no caret
  // blinks in the text.
  constexpr unsigned kBmClick = 0xF5;
  ASSERT_TRUE(Driver({"send", buttons[0].at("hwnd"), std::to_string(kBmClick), "0", "0"}).ok());
  ASSERT_TRUE(WaitWindow("TForm1", "hidden"));
  const std::string text = "お世話になっております";  // 11 full-width glyphs
  const std::string sjis =
      "\x82\xa8\x90\xa2\x98\x62\x82\xc9\x82\xc8\x82\xc1\x82\xc4\x82\xa8\x82\xe8\x82\xdc\x82\xb7";
  ASSERT_TRUE(Driver({"clip-set-hex", Hex(sjis)}).ok());
  DriverResult shown = Driver({"wait-text", edits[0].at("hwnd"), Hex(text),
                               std::to_string(SlotDeadline().count())});
  ASSERT_TRUE(shown.ok()) << shown.Describe();
  ASSERT_TRUE(Driver({"show", form1.at("hwnd")}).ok());
  ASSERT_TRUE(WaitWindow("TForm1", "visible"));
  RunCommand({"xdotool", "mousemove", "0", "0"}, 10s);
  const Record& memo1 = edits[0];
  const int edgeX = static_cast<int>((Field(memo1, "w") - Field(memo1, "cx")) / 2);
  const int edgeY = static_cast<int>((Field(memo1, "h") - Field(memo1, "cy")) / 2);
  ExpectSharpText(Screenshot(name + "-viewer"),
                  {"", static_cast<int>(Field(memo1, "sx")) + edgeX,
                   static_cast<int>(Field(memo1, "sy")) + edgeY,
                   static_cast<int>(Field(memo1, "cx")), static_cast<int>(Field(memo1, "cy"))},
                  l->font, 11, name);

  // The exit dialog, shown by a double click: centred on the screen and inside the work area.
  ASSERT_NO_FATAL_FAILURE(
      Callbacks(notify.front().at("hwnd"), {kLeftDown, kLeftUp, kLeftDouble, kLeftUp}));
  ASSERT_TRUE(WaitWindow("TForm2", "visible"));
  Screenshot(name + "-dialog");
  Record form2 = FindOne("TForm2");
  const Box f2 = BoxOf(form2);
  EXPECT_EQ(Field(form2, "cx"), l->client2W);
  EXPECT_EQ(Field(form2, "cy"), l->client2H);
  EXPECT_EQ(f2.x, Inside((screenW - f2.w) / 2, f2.w, work.x, work.w));
  EXPECT_EQ(f2.y, Inside((screenH - f2.h) / 2, f2.h, work.y, work.h));
  std::vector<Record> children2 = Children(form2);
  std::vector<Record> labels = OfClass(children2, "Static");
  std::vector<Record> dialogButtons = OfClass(children2, "Button");
  ASSERT_EQ(labels.size(), 1u);
  ASSERT_EQ(dialogButtons.size(), 2u);
  EXPECT_EQ(BoxOf(labels[0]), l->label1);
  std::printf("[   info   ] %s: viewer %d,%d %dx%d (client %lldx%lld), dialog %d,%d %dx%d (client "
              "%lldx%lld), work area %d,%d %dx%d\n",
              name.c_str(), f1.x, f1.y, f1.w, f1.h, Field(form1, "cx"), Field(form1, "cy"), f2.x,
              f2.y, f2.w, f2.h, Field(form2, "cx"), Field(form2, "cy"), work.x, work.y, work.w,
              work.h);
  const bool okFirst = dialogButtons[0].at("text") == "OK";
  EXPECT_EQ(BoxOf(dialogButtons[okFirst ? 0 : 1]), l->ok);
  EXPECT_EQ(BoxOf(dialogButtons[okFirst ? 1 : 0]), l->cancel);
}

}  // namespace
}  // namespace e2e
