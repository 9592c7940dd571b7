/*
 * Checks WhitespaceSuppressions counting: record_n adds n to a count keyed by file name and then
 * rule id, and n = 0 creates no key at all; merge moves another instance's counts in, summing
 * where both sides have the same file and rule.
 */
#include "pipeline/common/whitespace_suppression.hpp"

#include <gtest/gtest.h>

using gtfs_pipeline::whitespace_suppression::WhitespaceSuppressions;

TEST(WhitespaceSuppressions, RecordNIgnoresZeroAndAccumulates) {
  WhitespaceSuppressions s;
  s.record_n("fare_attributes.txt", "FAR_002", 0);
  EXPECT_TRUE(s.counts.empty());
  s.record_n("fare_attributes.txt", "FAR_002", 1);
  s.record_n("fare_attributes.txt", "FAR_002", 1);
  EXPECT_EQ(s.counts.at("fare_attributes.txt").at("FAR_002"), 2u);
}

TEST(WhitespaceSuppressions, MergeAddsKeyByKey) {
  WhitespaceSuppressions into;
  into.record_n("a.txt", "X", 2);
  into.record_n("a.txt", "Y", 1);
  WhitespaceSuppressions other;
  other.record_n("a.txt", "X", 1);
  other.record_n("b.txt", "FAR_008", 3);
  into.merge(std::move(other));
  EXPECT_EQ(into.counts.at("a.txt").at("X"), 3u);
  EXPECT_EQ(into.counts.at("a.txt").at("Y"), 1u);
  EXPECT_EQ(into.counts.at("b.txt").at("FAR_008"), 3u);
  EXPECT_EQ(into.counts.size(), 2u);
}
