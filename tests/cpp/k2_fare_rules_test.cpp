// fare_rules.txt: records only; the rules are checked across files later.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/small_files/fare_rules.hpp"

using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k2::fare_rules::kAnyText;
using gtfs_pipeline::k2::fare_rules::validate_fare_rules;
using k2_small_file_support::raw_file_with_lines;
using Strings = std::vector<std::string>;

TEST(K2FareRules, SelectorsKeepTheirCellsAndBlankOnesAreAbsent) {
  const auto file = raw_file_with_lines(
      "fare_rules.txt", {"fare_id", "route_id", "origin_id", "destination_id", "contains_id"},
      {{"F1", "", "", "", ""}, {" F2", " R1 ", "   ", "Z1", "Z2"}, {"", "R2"}}, {2, 4, 5});
  const auto records = validate_fare_rules(file).records;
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
}

TEST(K2FareRules, MissingColumnsAndEmptyFiles) {
  const auto no_selectors =
      validate_fare_rules(raw_file_from_cells("fare_rules.txt", {"fare_id"}, {{"F1"}})).records;
  ASSERT_EQ(no_selectors.size(), 1u);
  EXPECT_EQ(no_selectors[0].route_id, std::nullopt);

  const auto no_columns =
      validate_fare_rules(raw_file_from_cells("fare_rules.txt", {}, {{"F1"}})).records;
  ASSERT_EQ(no_columns.size(), 1u);
  EXPECT_EQ(no_columns[0].fare_id, "");

  // A repeated column reads its later cell.
  const auto repeated = validate_fare_rules(
      raw_file_from_cells("fare_rules.txt", {"fare_id", "fare_id"}, {{"F1", "F2"}}));
  EXPECT_EQ(repeated.records[0].fare_id, "F2");

  EXPECT_TRUE(
      validate_fare_rules(raw_file_from_cells("fare_rules.txt", {"fare_id"}, {})).records.empty());
}

// One id per distinct text whatever its column, numbered in file order across
// the parts the rows are interned in; records and ids stay valid once the
// file is gone.
TEST(K2FareRules, IdsAreSharedAcrossColumnsAndOutliveTheFile) {
  constexpr std::size_t kRows = 70'000;  // more than two parts
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < kRows; ++i) {
    const std::string zone = "Z" + std::to_string(i % 50'000);
    rows.push_back({"F" + std::to_string(i % 7), i % 3 ? "R1" : "", zone, "Z0", "F1"});
  }
  gtfs_pipeline::k2::fare_rules::FareRules read;
  {
    const auto file = raw_file_from_cells(
        "fare_rules.txt", {"fare_id", "route_id", "origin_id", "destination_id", "contains_id"},
        rows);
    read = validate_fare_rules(file);
  }
  const auto& texts = read.texts.texts;
  ASSERT_EQ(read.records.size(), kRows);
  ASSERT_EQ(read.texts.rows.size(), kRows);
  EXPECT_EQ(texts.size(), 7u + 1u + 50'000u);  // fares, route, zones ("Z0" and "F1" reused)

  std::size_t seen = 0;  // ids are given in first-seen order, row by row, column by column
  const auto check = [&](std::optional<std::string_view> text, std::uint32_t id) {
    if (!text) {
      EXPECT_EQ(id, kAnyText);
      return;
    }
    ASSERT_LT(id, texts.size());
    EXPECT_EQ(texts.text(id), *text);
    if (id == seen) ++seen;
    EXPECT_LT(id, seen);
  };
  for (std::size_t i = 0; i < kRows; ++i) {
    const auto& r = read.records[i];
    const auto& ids = read.texts.rows[i];
    check(r.fare_id, ids.fare);
    check(r.route_id, ids.route);
    check(r.origin_id, ids.origin);
    check(r.destination_id, ids.destination);
    check(r.contains_id, ids.contains);
    EXPECT_EQ(r.fare_id, rows[i][0]);
    EXPECT_EQ(r.origin_id, rows[i][2]);
  }
  EXPECT_EQ(seen, texts.size());
  EXPECT_EQ(read.texts.rows[0].contains, read.texts.rows[1].fare);  // "F1" in two columns
}
