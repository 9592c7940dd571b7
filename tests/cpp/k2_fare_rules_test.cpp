// fare_rules.txt: records only; the rules are checked across files later.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/small_files/fare_rules.hpp"

using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k2::fare_rules::validate_fare_rules;
using k2_small_file_support::raw_file_with_lines;
using Strings = std::vector<std::string>;

TEST(K2FareRules, SelectorsKeepTheirCellsAndBlankOnesAreAbsent) {
  const auto file = raw_file_with_lines(
      "fare_rules.txt", {"fare_id", "route_id", "origin_id", "destination_id", "contains_id"},
      {{"F1", "", "", "", ""}, {" F2", " R1 ", "   ", "Z1", "Z2"}, {"", "R2"}}, {2, 4, 5});
  const auto records = validate_fare_rules(file);
  ASSERT_EQ(records.size(), 3u);

  EXPECT_EQ(records[0].fare_id, "F1");
  EXPECT_EQ(records[0].route_id, std::nullopt);
  EXPECT_EQ(records[0].origin_id, std::nullopt);
  EXPECT_EQ(records[0].destination_id, std::nullopt);
  EXPECT_EQ(records[0].contains_id, std::nullopt);

  EXPECT_EQ(records[1].fare_id, " F2");
  EXPECT_EQ(records[1].route_id, " R1 ");
  EXPECT_EQ(records[1].origin_id, std::nullopt);
  EXPECT_EQ(records[1].destination_id, "Z1");
  EXPECT_EQ(records[1].contains_id, "Z2");
  EXPECT_EQ(records[1].line, 4u);

  // A short row: an empty fare_id is still a record.
  EXPECT_EQ(records[2].fare_id, "");
  EXPECT_EQ(records[2].route_id, "R2");
  EXPECT_EQ(records[2].contains_id, std::nullopt);
  EXPECT_EQ(records[2].line, 5u);
  EXPECT_EQ(records[2].row_map.at("origin_id"), "");
}

TEST(K2FareRules, MissingColumnsAndEmptyFiles) {
  const auto no_selectors =
      validate_fare_rules(raw_file_from_cells("fare_rules.txt", {"fare_id"}, {{"F1"}}));
  ASSERT_EQ(no_selectors.size(), 1u);
  EXPECT_EQ(no_selectors[0].route_id, std::nullopt);

  const auto no_columns = validate_fare_rules(raw_file_from_cells("fare_rules.txt", {}, {{"F1"}}));
  ASSERT_EQ(no_columns.size(), 1u);
  EXPECT_EQ(no_columns[0].fare_id, "");
  EXPECT_TRUE(no_columns[0].row_map.empty());

  EXPECT_TRUE(validate_fare_rules(raw_file_from_cells("fare_rules.txt", {"fare_id"}, {})).empty());
}
