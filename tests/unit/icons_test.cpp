// The .ico files: how both backends read them, and the program's icons, drawn for every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/icon_file.h"
#include "resources/Resources.h"

namespace {

using plat::ico::Image;

constexpr int kSizes[] = {16, 20, 24, 32, 40, 48};

// An .ico file of images given as (width, size in bytes, offset); their bytes are zeros.
struct Entry {
  int width;
  std::uint32_t size, offset;
};
std::string Ico(std::uint16_t reserved, std::uint16_t type, std::vector<Entry> entries,
                std::size_t total) {
  std::string s(std::max<std::size_t>(total, 6 + 16 * entries.size()), '\0');
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  put(0, reserved, 2);
  put(2, type, 2);
  put(4, static_cast<std::uint32_t>(entries.size()), 2);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t e = 6 + 16 * i;
    s[e] = s[e + 1] = static_cast<char>(entries[i].width % 256);
    put(e + 8, entries[i].size, 4);
    put(e + 12, entries[i].offset, 4);
  }
  s.resize(total);
  return s;
}

TEST(IconFileTest, GoodAndBadFiles) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<int> widths;  // of the images read; empty: refused
  } cases[] = {
      {"one 16-pixel image", Ico(0, 1, {{16, 296, 22}}, 318), {16}},
      {"image ends exactly at the end", Ico(0, 1, {{16, 1, 22}}, 23), {16}},
      {"two images, in directory order", Ico(0, 1, {{32, 10, 38}, {16, 10, 48}}, 58), {32, 16}},
      {"width 0 means 256", Ico(0, 1, {{0, 10, 22}}, 32), {256}},
      {"too short for its header", std::string("\0\0\1\0", 4), {}},
      {"too short for its directory", Ico(0, 1, {{16, 1, 22}}, 21), {}},
      {"reserved not zero", Ico(1, 1, {{16, 296, 22}}, 318), {}},
      {"a cursor, not an icon", Ico(0, 2, {{16, 296, 22}}, 318), {}},
      {"no images", Ico(0, 1, {}, 318), {}},
      {"empty image", Ico(0, 1, {{16, 0, 22}}, 318), {}},
      {"image runs past the end", Ico(0, 1, {{16, 297, 22}}, 318), {}},
      {"image inside the directory", Ico(0, 1, {{16, 10, 21}}, 318), {}},
      {"offset far outside", Ico(0, 1, {{16, 16, 0xFFFFFFF0u}}, 318), {}},
      {"size wraps around past the end", Ico(0, 1, {{16, 0xFFFFFFF0u, 30}}, 318), {}},
      {"second image runs past the end", Ico(0, 1, {{16, 10, 38}, {32, 11, 48}}, 58), {}},
  };
  for (const Case& c : cases) {
    const auto images = plat::ico::Parse(c.file);
    ASSERT_EQ(images.has_value(), !c.widths.empty()) << c.name;
    if (!images) continue;
    std::vector<int> widths;
    for (const Image& image : *images) widths.push_back(image.width);
    EXPECT_EQ(widths, c.widths) << c.name;
  }
}

TEST(IconFileTest, PicksTheSizeAskedForElseTheSmallestLargerElseTheLargest) {
  const std::vector<Image> images = {{32, 32, "a"}, {16, 16, "b"}, {24, 24, "c"}, {16, 16, "d"}};
  const struct {
    int size;
    std::string_view picked;
  } cases[] = {{16, "b"}, {24, "c"}, {20, "c"}, {28, "a"}, {32, "a"}, {48, "a"}, {0, "b"}};
  for (const auto& c : cases)
    EXPECT_EQ(plat::ico::Pick(images, c.size).bytes, c.picked) << "size " << c.size;
}

// --- the program's icons -------------------------------------------------------------------------

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// One image of a stored icon (16 colours, or 32 bits with alpha), decoded pixel by pixel:
// F the frame's colour, K black, '.' transparent, '?' anything else.
std::vector<std::string> Decode(const Image& image, Rgb frame) {
  auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(image.bytes.at(i)); };
  const int n = image.width, bits = u8(14);
  EXPECT_TRUE(bits == 4 || bits == 32) << bits << " bits per pixel";
  const std::size_t colourRow = (n * bits / 8 + 3) / 4 * 4, maskRow = ((n + 7) / 8 + 3) / 4 * 4;
  const std::size_t colours = 40 + (bits == 4 ? 64 : 0), mask = colours + colourRow * n;
  EXPECT_EQ(image.bytes.size(), mask + maskRow * n);
  std::vector<std::string> rows(n);
  for (int y = 0; y < n; ++y) {
    const std::size_t stored = n - 1 - y;  // bottom-up
    for (int x = 0; x < n; ++x) {
      Rgb c{};
      bool opaque = !(u8(mask + stored * maskRow + x / 8) & (0x80 >> (x % 8)));
      if (bits == 4) {
        std::uint8_t idx = u8(colours + stored * colourRow + x / 2);
        idx = x % 2 ? idx & 15 : idx >> 4;
        c = {u8(40 + 4 * idx + 2), u8(40 + 4 * idx + 1), u8(40 + 4 * idx)};
      } else {
        const std::size_t at = colours + stored * colourRow + 4 * x;
        c = {u8(at + 2), u8(at + 1), u8(at)};
        if ((u8(at + 3) == 255) != opaque) {  // alpha and mask disagree
          rows[y] += '?';
          continue;
        }
      }
      const bool black = c == Rgb{0, 0, 0};
      rows[y] += !opaque ? (black ? '.' : '?') : c == frame ? 'F' : black ? 'K' : '?';
    }
  }
  return rows;
}

std::vector<Image> Images(const char* resource) {
  auto images = plat::ico::Parse(res::Find(resource));
  EXPECT_TRUE(images) << resource;
  return images ? *images : std::vector<Image>{};
}

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) out += {kDigits[b >> 4], kDigits[b & 15]};
  return out;
}

// The 16-pixel tray icons as they shipped before the larger sizes came: image bytes, header on.
const char* const kShipped16[] = {
    "2800000010000000200000000100040000000000c0000000000000000000000010000000000000000000000000008000"
    "0080000000808000800000008000800080800000c0c0c000808080000000ff0000ff000000ffff00ff000000ff00ff00"
    "ffff0000ffffff00ccccccccccccccccc00000000000000cc00000000000000cc0000000c000000cc0000000c000000c"
    "c0000000c000000cc0000000c000000cc0000000c000000cc0000000c000000cc0000000c000000cc00000ccc000000c"
    "c0000000c000000cc00000000000000cc00000000000000cc00000000000000ccccccccccccccccc000000007ffe0000"
    "7e3e00007e3e00007e3e00007e3e00007e3e00007e3e00007e3e0000783e0000783e0000783e00007f3e00007ffe0000"
    "7ffe000000000000",
    "2800000010000000200000000100040000000000c0000000000000000000000010000000000000000000000000008000"
    "0080000000808000800000008000800080800000c0c0c000808080000000ff0000ff000000ffff00ff000000ff00ff00"
    "ffff0000ffffff00ddddddddddddddddd00000000000000dd00000000000000dd00000000000000dd0000ddddd00000d"
    "d0000d000000000dd00000d00000000dd000000d0000000dd0000000d000000dd00000000d00000dd0000d000d00000d"
    "d0000d000d00000dd00000ddd000000dd00000000000000dd00000000000000ddddddddddddddddd000000007ffe0000"
    "7ffe0000701e0000701e0000701e0000707e0000783e00007c1e0000711e0000711e0000701e0000701e0000783e0000"
    "7ffe000000000000",
};

struct TrayIconCase {
  const char* resource;
  Rgb frame;
  char digit;
};
const TrayIconCase kTrayIcons[] = {{"TrayIcon1.ico", {0, 0, 255}, '1'},
                                   {"TrayIcon2.ico", {255, 0, 255}, '2'}};

TEST(ProgramIconsTest, SixteenPixelTrayIconsAreTheGridsAsTheyShipped) {
  const std::vector<std::string> one = {
      "FFFFFFFFFFFFFFFF", "F..............F", "F..............F", "F.......KK.....F",
      "F....KKKFK.....F", "F....KFFFK.....F", "F....KKKFK.....F", "F......KFK.....F",
      "F......KFK.....F", "F......KFK.....F", "F......KFK.....F", "F......KFK.....F",
      "F......KFK.....F", "F......KKK.....F", "F..............F", "FFFFFFFFFFFFFFFF"};
  const std::vector<std::string> two = {
      "FFFFFFFFFFFFFFFF", "F..............F", "F....KKKKK.....F", "F...KKFFFKK....F",
      "F...KFKKKFK....F", "F...KFK.KFK....F", "F...KKK.KFK....F", "F.....KKFKK....F",
      "F....KKFKK.....F", "F...KKFKK......F", "F...KFKKKKK....F", "F...KFFFFFK....F",
      "F...KKKKKKK....F", "F..............F", "F..............F", "FFFFFFFFFFFFFFFF"};
  for (int i = 0; i < 2; ++i) {
    const TrayIconCase& c = kTrayIcons[i];
    const std::vector<Image> images = Images(c.resource);
    const Image& image = plat::ico::Pick(images, 16);
    ASSERT_EQ(image.width, 16) << c.resource;
    EXPECT_EQ(Hex(image.bytes), kShipped16[i]) << c.resource;
    EXPECT_EQ(Decode(image, c.frame), i == 0 ? one : two);
  }
}

// Every size: a frame of the slot's colour of one thickness on all four sides, and inside it the
// slot's digit in strokes of that colour, outlined in black, on transparency.
TEST(ProgramIconsTest, EveryTraySizeHasACompleteFrameAndItsDigit) {
  for (const TrayIconCase& c : kTrayIcons) {
    const std::vector<Image> images = Images(c.resource);
    ASSERT_EQ(images.size(), std::size(kSizes)) << c.resource;
    for (int size : kSizes) {
      SCOPED_TRACE(std::string(c.resource) + " at " + std::to_string(size));
      const Image& image = plat::ico::Pick(images, size);
      ASSERT_EQ(image.width, size);
      ASSERT_EQ(image.height, size);
      const std::vector<std::string> g = Decode(image, c.frame);
      ASSERT_EQ(g.size(), static_cast<std::size_t>(size));
      // The frame's thickness, measured at the middle of the top edge.
      int t = 0;
      while (t < size / 2 && g[t][size / 2] == 'F') ++t;
      ASSERT_GE(t, 1);
      EXPECT_LE(t, size / 16 + 1);
      int minX = size, maxX = -1, maxY = -1, lowestWidth = 0;
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          const char p = g[y][x];
          const int depth = std::min({x, y, size - 1 - x, size - 1 - y});
          ASSERT_NE(p, '?') << "at " << x << "," << y;
          if (depth < t) {
            ASSERT_EQ(p, 'F') << "frame broken at " << x << "," << y;
            continue;
          }
          ASSERT_FALSE(depth == t && p == 'F') << "frame thicker at " << x << "," << y;
          if (p != 'F') continue;
          // A stroke pixel: black or stroke on all four sides, never transparency.
          for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
            ASSERT_NE(g[y + dy][x + dx], '.') << "stroke not outlined at " << x << "," << y;
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
          if (y > maxY) {
            maxY = y;
            lowestWidth = 0;
          }
          if (y == maxY) ++lowestWidth;
        }
      }
      ASSERT_GE(maxX, 0) << "no digit";
      // The digit's foot: a 1 stands on its stem, one stroke wide; a 2 on a bar as wide as the
      // digit.
      if (c.digit == '1')
        EXPECT_EQ(lowestWidth, t);
      else
        EXPECT_EQ(lowestWidth, maxX - minX + 1);
      EXPECT_GE(maxX - minX + 1, 3 * t);
    }
  }
}

TEST(ProgramIconsTest, ProgramIconHasEverySize) {
  std::vector<int> widths;
  for (const Image& image : Images("Quintorb.ico")) widths.push_back(image.width);
  EXPECT_EQ(widths, std::vector<int>(std::begin(kSizes), std::end(kSizes)));
}

}  // namespace
