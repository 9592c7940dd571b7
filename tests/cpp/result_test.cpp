/*
 * Checks the small helpers on result types. variant and param each take a FatalError and return it
 * with one key set in a sorted string map, replacing any earlier value, and numbers are stored as
 * decimal text. PartialReport's list helpers keep first-seen order, skip duplicates, and make
 * any() true once a list has an entry.
 */
#include "core/result.hpp"

#include <gtest/gtest.h>

using namespace gtfs_core;
using namespace gtfs_core::result;

TEST(FatalErrorParams, VariantAndParamReplaceEarlierValues) {
  FatalError e(FatalCode::ResourceLimit, "m");
  e = variant(std::move(e), "entries");
  e = variant(std::move(e), "size");
  e = param(std::move(e), "limit", std::uint64_t{4294967295u});
  e = param(std::move(e), "file", "stops.txt");
  // Replaces the earlier 4294967295, so "limit" ends as "0".
  e = param(std::move(e), "limit", std::uint64_t{0});
  const std::map<std::string, std::string> expected{
      {"file", "stops.txt"}, {"limit", "0"}, {"variant", "size"}};
  EXPECT_EQ(e.params, expected);
  EXPECT_EQ(e.code, FatalCode::ResourceLimit);
  EXPECT_EQ(e.message, "m");
}

TEST(PartialReportLists, DuplicatesAreSkipped) {
  PartialReport p;
  EXPECT_FALSE(p.any());
  p.skipped_checks = {"B"};
  p.extend_skipped_checks({"A", "B", "A"});
  EXPECT_EQ(p.skipped_checks, (std::vector<std::string>{"B", "A"}));

  p.mark_unavailable("shapes.txt");
  p.mark_unavailable("trips.txt");
  p.mark_unavailable("shapes.txt");
  EXPECT_EQ(p.unavailable_files, (std::vector<std::string>{"shapes.txt", "trips.txt"}));
  EXPECT_TRUE(p.any());
}
