/*
 * Checks that clean trims Unicode white space from both ends, returns no value when nothing is
 * left, and leaves inner runs and U+FEFF untouched.
 */
#include "core/feed_summary.hpp"

#include <gtest/gtest.h>

using gtfs_core::feed_summary::clean;

TEST(FeedSummaryClean, TrimsUnicodeWhiteSpaceAndDropsEmptyText) {
  EXPECT_EQ(clean(""), std::nullopt);
  EXPECT_EQ(clean(" \t  \t"), std::nullopt);
  EXPECT_EQ(clean("\xC2\xA0\xE3\x80\x80"), std::nullopt);  // NBSP, ideographic space
  EXPECT_EQ(clean(" word "), "word");
  EXPECT_EQ(clean("\xE2\x80\x83Tram Co\xE2\x80\xA8"), "Tram Co");
  EXPECT_EQ(clean("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");  // U+FEFF is kept
  EXPECT_EQ(clean("a  b"), "a  b");
}
