// areas.txt, stop_areas.txt, location_groups.txt and location_group_stops.txt:
// rows become records with identifiers as read; the two location-group files
// also record which key columns their header has.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/small_files/areas.hpp"
#include "pipeline/k2/small_files/location_group_stops.hpp"
#include "pipeline/k2/small_files/location_groups.hpp"
#include "pipeline/k2/small_files/stop_areas.hpp"

using gtfs_pipeline::k1_parse::raw_file_from_cells;
using k2_small_file_support::raw_file_with_lines;
using Strings = std::vector<std::string>;

// Identifiers keep their cell exactly, padding included, while the optional area_name is trimmed;
// the third argument of raw_file_with_lines sets each record's line, here 2, 5 and 6, rather than
// its position.
TEST(K2Areas, IdentifiersAsReadNamesTrimmed) {
  const auto file = raw_file_with_lines("areas.txt", {"area_id", "area_name"},
                                        {{" A1 ", " North "}, {"A2", "   "}, {}}, {2, 5, 6});
  const auto records = gtfs_pipeline::k2::areas::validate_areas(file);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].area_id, " A1 ");
  EXPECT_EQ(records[0].area_name, "North");
  // row_map keeps the untrimmed cell, so trimming applies only to the typed field.
  EXPECT_EQ(records[0].row_map.at("area_name"), " North ");
  // The cell "   " trims to empty, and an empty optional field is stored as nullopt rather than
  // "".
  EXPECT_EQ(records[1].area_name, std::nullopt);
  EXPECT_EQ(records[1].line, 5u);
  // A row shorter than the header reads as empty cells.
  EXPECT_EQ(records[2].area_id, "");
  EXPECT_EQ(records[2].area_name, std::nullopt);
  EXPECT_EQ(records[2].line, 6u);

  // A header with no rows gives an empty vector, not a placeholder record.
  EXPECT_TRUE(
      gtfs_pipeline::k2::areas::validate_areas(raw_file_from_cells("areas.txt", {"area_id"}, {}))
          .empty());
}

TEST(K2Areas, StopAreas) {
  // A repeated column keeps the later cell; a missing column reads as empty.
  const auto file = raw_file_with_lines("stop_areas.txt", {"area_id", "area_id", "x"},
                                        {{"A0", " A1", "S?"}}, {3});
  const auto records = gtfs_pipeline::k2::stop_areas::validate_stop_areas(file);
  ASSERT_EQ(records.size(), 1u);
  // The kept value is the second area_id cell with its leading space intact, and the unknown
  // column x is ignored.
  EXPECT_EQ(records[0].area_id, " A1");
  EXPECT_EQ(records[0].stop_id, "");
  EXPECT_EQ(records[0].line, 3u);
}

TEST(K2Areas, LocationGroupsAndHeaderFlag) {
  using gtfs_pipeline::k2::location_groups::validate_location_groups;
  const auto groups = validate_location_groups(
      raw_file_with_lines("location_groups.txt", {"location_group_id", "location_group_name"},
                          {{" G1 ", "Zone"}, {"", ""}}, {2, 4}));
  // has_group_id is decided from the header alone: it is true when a header cell equals
  // location_group_id.
  EXPECT_TRUE(groups.has_group_id);
  ASSERT_EQ(groups.records.size(), 2u);
  EXPECT_EQ(groups.records[0].location_group_id, " G1 ");
  // A row with an empty identifier still becomes a record, and nothing is reported about it.
  EXPECT_EQ(groups.records[1].location_group_id, "");
  EXPECT_EQ(groups.records[1].line, 4u);

  const auto header_only = validate_location_groups(
      raw_file_from_cells("location_groups.txt", {"location_group_id"}, {}));
  EXPECT_TRUE(header_only.has_group_id);
  EXPECT_TRUE(header_only.records.empty());

  // The flag compares header cells exactly.
  EXPECT_FALSE(validate_location_groups(
                   raw_file_from_cells("location_groups.txt", {"Location_group_id"}, {{"G1"}}))
                   .has_group_id);
}

// Each key column has its own flag, and records are built whether or not those columns exist.
TEST(K2Areas, LocationGroupStopsAndHeaderFlags) {
  using gtfs_pipeline::k2::location_group_stops::validate_location_group_stops;
  const auto full = validate_location_group_stops(raw_file_with_lines(
      "location_group_stops.txt", {"location_group_id", "stop_id"}, {{"G1", " S1 "}}, {7}));
  EXPECT_TRUE(full.has_group_id);
  EXPECT_TRUE(full.has_stop_id);
  ASSERT_EQ(full.records.size(), 1u);
  EXPECT_EQ(full.records[0].location_group_id, "G1");
  // stop_id keeps its padding, as the other identifiers in these files do.
  EXPECT_EQ(full.records[0].stop_id, " S1 ");
  EXPECT_EQ(full.records[0].line, 7u);

  const auto no_stop = validate_location_group_stops(
      raw_file_from_cells("location_group_stops.txt", {"location_group_id"}, {{"G1"}, {"G2"}}));
  EXPECT_TRUE(no_stop.has_group_id);
  EXPECT_FALSE(no_stop.has_stop_id);
  ASSERT_EQ(no_stop.records.size(), 2u);
  EXPECT_EQ(no_stop.records[1].location_group_id, "G2");
  // With no stop_id column each record's stop_id is "", so has_stop_id is the only way to tell a
  // missing column from empty cells.
  EXPECT_EQ(no_stop.records[1].stop_id, "");
}
