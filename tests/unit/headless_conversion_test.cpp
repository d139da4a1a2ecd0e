// The headless platform's code-page conversion on Linux (glibc's iconv) when memory runs out
// part way: the conversion ends with std::bad_alloc, which a clipboard read reports as a lack of
// memory, and leaves no iconv descriptor open behind it.
//
// To see that, this program counts the descriptors opened and closed (its own iconv_open and
// iconv_close stand in front of glibc's), and its operator new fails on request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "../support/iconv_count.h"
#include "platform/headless/headless.h"

namespace {

// The allocation that fails, counted from 1; 0: none.
int g_failAllocation = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (g_failAllocation > 0 && --g_failAllocation == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Each allocation a conversion makes fails in turn, until one runs through without failing.
TEST(HeadlessConversionTest, RunningOutOfMemoryLeavesNoConversionOpen) {
  using plat::HeadlessClipboard;
  struct Case {
    const char* what;
    std::function<void()> convert;
  } cases[] = {
      // Bytes that are no character, and one Windows reads otherwise than glibc.
      {"code page to Unicode", [] { HeadlessClipboard::Cp932ToUnicode("\x82\xA0\x81\xFF\x80z"); }},
      // Characters the code page lacks, and one Windows writes otherwise than glibc.
      {"Unicode to code page", [] { HeadlessClipboard::UnicodeToCp932(u"あ\U0001F600é〜z"); }},
  };
  for (const Case& c : cases) {
    bool failedWhileOpen = false;
    for (int failing = 1;; ++failing) {
      const int opened = iconv_count::opened, closed = iconv_count::closed;
      bool ranOut = false;
      g_failAllocation = failing;
      try {
        c.convert();
      } catch (const std::bad_alloc&) {
        ranOut = true;
      }
      g_failAllocation = 0;
      if (ranOut && iconv_count::opened > opened) failedWhileOpen = true;
      EXPECT_EQ(iconv_count::closed - closed, iconv_count::opened - opened) << c.what << ", allocation " << failing;
      if (!ranOut) break;
    }
    EXPECT_TRUE(failedWhileOpen) << c.what << ": no allocation failed inside a conversion";
  }
}

}  // namespace
