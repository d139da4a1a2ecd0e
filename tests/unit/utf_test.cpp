// The UTF-8 and UTF-16 codec: well-formed text both ways unchanged, every ill-formed sequence one
// U+FFFD per maximal part, so that nothing ill-formed ever comes out.
#include <gtest/gtest.h>

#include <string>

#include "platform/utf.h"

namespace {

using plat::utf::Utf16ToUtf8;
using plat::utf::Utf8ToUtf16;

// U+FFFD in UTF-8.
const std::string R = "\xEF\xBF\xBD";

// Both ways: the UTF-8 text and the UTF-16 text of the same characters.
TEST(UtfTest, WellFormedTextGoesBothWaysUnchanged) {
  struct Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"nothing", "", u""},
      {"ASCII, with a zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"one byte, last", "\x7F", u"\u007F"},
      {"two bytes, first and last", "\xC2\x80\xDF\xBF", u"\u0080\u07FF"},
      {"three bytes, first and last", "\xE0\xA0\x80\xEF\xBF\xBF", u"\u0800\uFFFF"},
      {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", u"\uD7FF\uE000"},
      {"four bytes, first and last", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", u"\U00010000\U0010FFFF"},
      {"Japanese", "ミルテナ", u"ミルテナ"},
      {"an emoji between letters", "a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.what;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.what;
  }
}

TEST(UtfTest, IllFormedUtf8BecomesOneReplacementPerMaximalPart) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;  // UTF-8 again, through UTF-16
  } cases[] = {
      {"a lone continuation byte", "a\x80z", "a" + R + "z"},
      {"continuation bytes in a row", "\x80\xBF", R + R},
      {"overlong slash in two bytes", "\xC0\xAF", R + R},
      {"overlong in two bytes, C1", "\xC1\xBF", R + R},
      {"overlong in three bytes", "\xE0\x80\xAF", R + R + R},
      {"overlong in four bytes", "\xF0\x80\x80\xAF", R + R + R + R},
      {"an encoded high surrogate", "\xED\xA0\x80", R + R + R},
      {"an encoded low surrogate", "\xED\xBF\xBF", R + R + R},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"lead bytes F5 to F7", "\xF5\x80\xF7", R + R + R},
      {"a five-byte form", "\xF8\x88\x80\x80\x80", R + R + R + R + R},
      {"a six-byte form", "\xFC\x84\x80\x80\x80\x80", R + R + R + R + R + R},
      {"bytes FE and FF", "\xFE\xFF", R + R},
      {"two bytes cut short at the end", "a\xC3", "a" + R},
      {"three bytes cut short at the end", "a\xE3\x81", "a" + R},
      {"four bytes cut short at the end", "a\xF0\x9F\x98", "a" + R},
      {"cut short before an ASCII letter", "\xE3\x81z", R + "z"},
      {"a lead byte before a letter", "\xE3\x41\x42", R + "AB"},
      {"cut short before another character", "\xF0\x9F\xE3\x81\x82", R + "\xE3\x81\x82"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(c.in)), c.out) << c.what;
}

TEST(UtfTest, UnpairedSurrogatesBecomeReplacements) {
  struct Case {
    const char* what;
    std::u16string in;
    std::string out;
  } cases[] = {
      {"a high one at the end", u"a\xD83D", "a" + R},
      {"a high one before a letter", u"\xD83Dz", R + "z"},
      {"two high ones, the second paired", u"\xD83D\xD83D\xDE00", R + "\xF0\x9F\x98\x80"},
      {"a low one alone", u"\xDE00", R},
      {"low before high", u"\xDE00\xD83D", R + R},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.in), c.out) << c.what;
    // What came out reads back as the same characters, each replacement one unit.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(c.out)), c.out) << c.what;
  }
}

}  // namespace
