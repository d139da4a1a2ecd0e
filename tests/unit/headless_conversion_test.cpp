// The headless platform's code-page conversion on Linux (glibc's iconv) when memory runs out
// part way: the conversion ends with std::bad_alloc, which a clipboard read reports as a lack of
// memory, and leaves no iconv descriptor open behind it.
//
// To see that, this program counts the descriptors opened and closed (its own iconv_open and
// iconv_close stand in front of glibc's), and its global allocation functions fail on request.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "../support/iconv_count.h"
#include "platform/headless/headless.h"

namespace {

// The allocation that fails, counted from 1; 0: none.
int g_failAllocation = 0;

// Every replaceable form of the global allocation functions is replaced, not only the plain
// ones: the library allocates through the others too (std::stable_sort's buffer through the
// nothrow form), and a block must be freed by the same allocator that gave it. Each form counts
// towards the failing allocation. Null: failed.
void* Allocate(std::size_t size, std::size_t alignment = 0) {
  if (g_failAllocation > 0 && --g_failAllocation == 0) return nullptr;
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  void* p = nullptr;
  return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment = 0) {
  if (void* p = Allocate(size, alignment)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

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
      g_failAllocation = failing;
      try {
        c.convert();
      } catch (const std::bad_alloc&) {
      }
      // The failing allocation was made (a nothrow one fails without a throw).
      const bool ranOut = g_failAllocation == 0;
      g_failAllocation = 0;
      if (ranOut && iconv_count::opened > opened) failedWhileOpen = true;
      EXPECT_EQ(iconv_count::closed - closed, iconv_count::opened - opened) << c.what << ", allocation " << failing;
      if (!ranOut) break;
    }
    EXPECT_TRUE(failedWhileOpen) << c.what << ": no allocation failed inside a conversion";
  }
}

}  // namespace
