// What the poll may conclude about the clipboard without opening it. A wrong "holds" would
// miss a copy for good (the clipboard is not read again until it changes); a wrong "skipped"
// would do the same.
#include <gtest/gtest.h>

#include "ClipboardSync.h"

namespace {

// Views without windows: the piece looks only at their text's generation.
struct SyncTest : ::testing::Test {
  vcl::TMemo a{nullptr}, b{nullptr};
  TClipboardSync sync;
};

TEST_F(SyncTest, NothingIsKnownAtFirst) {
  EXPECT_FALSE(sync.Holds(0, a));
  EXPECT_FALSE(sync.Skipped(0));
  EXPECT_TRUE(sync.NeedsRead(0, a));
}

TEST_F(SyncTest, RememberedContentHoldsUntilClipboardOrViewChanges) {
  a.SetText("first");
  sync.Remember(7, a);
  EXPECT_TRUE(sync.Holds(7, a));
  EXPECT_FALSE(sync.NeedsRead(7, a));

  EXPECT_FALSE(sync.Holds(8, a)) << "a new clipboard content";
  EXPECT_FALSE(sync.Holds(7, b)) << "the other slot became active";

  a.SetText("first");  // the same text again is no change
  EXPECT_TRUE(sync.Holds(7, a));
  a.SetText("first", u"first \U0001F600");  // same bytes, other Unicode text
  EXPECT_FALSE(sync.Holds(7, a));
  EXPECT_TRUE(sync.NeedsRead(7, a));
}

TEST_F(SyncTest, ViewChangedAndChangedBackIsStillUnknown) {
  // The generation counts changes, so a text set away and back is not mistaken for the same.
  a.SetText("x");
  sync.Remember(3, a);
  a.SetText("y");
  a.SetText("x");
  EXPECT_FALSE(sync.Holds(3, a));
}

TEST_F(SyncTest, RememberingAnotherContentForgetsTheFirst) {
  sync.Remember(1, a);
  sync.Remember(2, b);
  EXPECT_FALSE(sync.Holds(1, a));
  EXPECT_TRUE(sync.Holds(2, b));
}

TEST_F(SyncTest, SkippedContentIsNotReadUntilTheClipboardChanges) {
  sync.Skip(5);
  EXPECT_TRUE(sync.Skipped(5));
  EXPECT_FALSE(sync.NeedsRead(5, a));
  EXPECT_FALSE(sync.NeedsRead(5, b)) << "whichever slot is active";
  EXPECT_TRUE(sync.NeedsRead(6, a));

  sync.Skip(6);  // only the latest content is skipped: an older number never comes back
  EXPECT_FALSE(sync.Skipped(5));
  EXPECT_TRUE(sync.Skipped(6));
}

TEST_F(SyncTest, SkipAndRememberAreIndependent) {
  sync.Remember(4, a);
  sync.Skip(9);
  EXPECT_TRUE(sync.Holds(4, a));
  sync.Remember(10, a);
  EXPECT_TRUE(sync.Skipped(9));
}

}  // namespace
