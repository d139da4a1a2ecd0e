// What the poll may conclude about the clipboard without opening it. A content wrongly taken
// for dealt with would miss a copy for good (the clipboard is not read again until it changes);
// one read twice could take a content into a slot it was not copied for.
#include <gtest/gtest.h>

#include "ClipboardSync.h"

namespace {

// Views without windows: the piece only hands them back.
struct SyncTest : ::testing::Test {
  vcl::TMemo a{nullptr}, b{nullptr};
  TClipboardSync sync;
};

TEST_F(SyncTest, EveryContentIsReadOnceAndOneReadAtATime) {
  EXPECT_TRUE(sync.NeedsRead(0));
  sync.Reading(7, a);
  EXPECT_FALSE(sync.NeedsRead(7));
  EXPECT_FALSE(sync.NeedsRead(8)) << "a second read while one is under way";
  const auto seen = sync.EndRead();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->seq, 7u);
  EXPECT_EQ(seen->view, &a) << "the slot active when the tick saw it, whatever came since";
  EXPECT_FALSE(sync.EndRead()) << "a read ends once";
  EXPECT_TRUE(sync.NeedsRead(7)) << "ended without an answer (the clipboard was held)";
  sync.Done(7);
  EXPECT_FALSE(sync.NeedsRead(7));
  EXPECT_TRUE(sync.NeedsRead(8)) << "a new content";
}

TEST_F(SyncTest, OnlyTheLatestContentIsDone) {
  sync.Done(5);
  sync.Done(6);  // a number never comes back, so only the latest needs keeping
  EXPECT_FALSE(sync.NeedsRead(6));
  EXPECT_TRUE(sync.NeedsRead(5));
  // A read of an older content that ends after the program wrote a newer one.
  sync.Done(5);
  EXPECT_FALSE(sync.NeedsRead(6)) << "the program's own write would be read back";
  // Numbers wrap around after 2^32 changes.
  TClipboardSync wrapping;
  wrapping.Done(0xFFFFFFF0u);
  wrapping.Done(2);
  EXPECT_FALSE(wrapping.NeedsRead(2));
  EXPECT_TRUE(wrapping.NeedsRead(0xFFFFFFF0u));
}

TEST_F(SyncTest, AHungOwnersContentIsReadAgainOnlyWhenItAnswers) {
  sync.Done(9);
  sync.Retry(8);  // an answer about an older content changes nothing
  EXPECT_FALSE(sync.NeedsRead(9));
  sync.Retry(9);
  EXPECT_TRUE(sync.NeedsRead(9));
}

}  // namespace
