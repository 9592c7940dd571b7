/*
 * These tests cover validate_files, which takes a map of raw files and returns collected headers,
 * row counts, presence flags, typed records and numbered notices. They also cover
 * row_limit_notices, which reports files whose row counts exceed a limit. add builds small files
 * from cells, and run calls the driver with an empty feed and no whitespace roots. The cases cover
 * empty input, header and presence bookkeeping, how the GTFS-JP decision is made, notice order and
 * numbering, and row-limit findings sorted by file name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/k2/frame/row_limit.hpp"
#include "pipeline/k2/k2.hpp"

using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k1_parse::RawFileMap;
using gtfs_pipeline::k2::K2Result;
using gtfs_pipeline::k2::row_limit_notices;
using gtfs_pipeline::k2::RowCounts;

namespace {

using Rows = std::vector<std::vector<std::string>>;

void add(RawFileMap& files, std::string name, std::vector<std::string> headers, Rows rows = {}) {
  // insert_or_assign means a second add with the same name replaces the earlier file. Leaving out
  // rows gives a header-only file.
  files.insert_or_assign(name, raw_file_from_cells(name, std::move(headers), rows));
}

// jp_signal defaults to false, so the GTFS-JP decision comes only from the files unless a test
// passes true.
K2Result run(RawFileMap files, bool jp_signal = false,
             const gtfs_config::ValidatorConfig& config = {}) {
  const gtfs_pipeline::WhitespaceRoots no_roots;
  return gtfs_pipeline::k2::validate_files({.files = std::move(files),
                                            .feed = {},
                                            .config = config,
                                            .jp_signal = jp_signal,
                                            .whitespace_roots = no_roots});
}

}  // namespace

// With no files, is_gtfs_jp simply equals jp_signal, and gtfs_jp_profile is copied from the
// config. The location-group flags stay nullopt because their files are absent.
TEST(K2Frame, NoFilesLeavesEverythingEmptyButDecidesGtfsJp) {
  gtfs_config::ValidatorConfig config;
  config.gtfs_jp_profile = gtfs_config::GtfsJpProfile::V4;
  for (const bool jp_signal : {false, true}) {
    SCOPED_TRACE(jp_signal);
    const K2Result out = run({}, jp_signal, config);
    const auto& r = out.records;
    EXPECT_TRUE(out.notices.empty());
    EXPECT_TRUE(out.whitespace.counts.empty());
    EXPECT_TRUE(r.headers.empty());
    EXPECT_TRUE(r.row_counts.empty());
    EXPECT_TRUE(r.agency.empty());
    EXPECT_TRUE(r.stop_times_index.rows.empty());
    EXPECT_EQ(r.jp_signal, jp_signal);
    EXPECT_EQ(r.is_gtfs_jp, std::optional<bool>(jp_signal));
    EXPECT_FALSE(r.pattern_jp_present);
    EXPECT_FALSE(r.route_networks_present);
    EXPECT_FALSE(r.networks_present);
    EXPECT_EQ(r.location_groups_has_group_id, std::nullopt);
    EXPECT_EQ(r.location_group_stops_has_group_id, std::nullopt);
    EXPECT_EQ(r.location_group_stops_has_stop_id, std::nullopt);
    EXPECT_EQ(r.gtfs_jp_profile, gtfs_config::GtfsJpProfile::V4);
  }
}

TEST(K2Frame, HeadersRowCountsAndPresenceFlags) {
  RawFileMap files;
  add(files, "stop_times.txt", {"trip_id", "stop_id"});
  add(files, "trips.txt", {"trip_id"});
  add(files, "route_networks.txt", {"network_id", "route_id"});
  add(files, "pattern_jp.txt", {"jp_pattern_id"});
  add(files, "location_groups.txt", {"location_group_name"});
  add(files, "location_group_stops.txt", {"location_group_id", "stop_id"});
  add(files, "custom.txt", {"a"});
  const K2Result out = run(std::move(files));
  const auto& r = out.records;

  // Every file gets its header recorded, custom.txt included, even when its table is not
  // validated.
  EXPECT_EQ(r.headers.size(), 7u);
  EXPECT_EQ(r.headers.at("stop_times.txt"), (std::vector<std::string>{"trip_id", "stop_id"}));
  EXPECT_EQ(r.headers.at("custom.txt"), (std::vector<std::string>{"a"}));

  // Only the streamed files that were validated have a row count.
  EXPECT_EQ(r.row_counts.size(), 2u);
  EXPECT_TRUE(r.row_counts.contains("stop_times.txt"));
  EXPECT_TRUE(r.row_counts.contains("trips.txt"));

  // The presence flag is set by the file existing, so a file with a header and no rows still
  // counts as present.
  EXPECT_TRUE(r.pattern_jp_present);  // header only
  EXPECT_TRUE(r.pattern_jp.empty());
  EXPECT_TRUE(r.route_networks_present);
  EXPECT_FALSE(r.networks_present);
  // Once location_groups.txt exists the flag becomes false instead of nullopt, because its header
  // lacks location_group_id.
  EXPECT_EQ(r.location_groups_has_group_id, std::optional<bool>(false));
  EXPECT_EQ(r.location_group_stops_has_group_id, std::optional<bool>(true));
  EXPECT_EQ(r.location_group_stops_has_stop_id, std::optional<bool>(true));
  EXPECT_EQ(r.is_gtfs_jp, std::optional<bool>(false));  // the file alone is the driver's signal
}

// The language cell " ja-HRKT " is padded and still makes the feed GTFS-JP while jp_signal is
// false.
TEST(K2Frame, ReadingLanguageTranslationMakesTheFeedGtfsJp) {
  RawFileMap files;
  add(files, "translations.txt", {"table_name", "field_name", "language", "translation"},
      {{"stops", "stop_name", " ja-HRKT ", "えき"}});
  const K2Result out = run(std::move(files));
  EXPECT_EQ(out.records.is_gtfs_jp, std::optional<bool>(true));
  EXPECT_EQ(out.records.translations.size(), 1u);
}

TEST(K2Frame, FindingsFollowTheVisitOrderWithOneCounterPerFile) {
  RawFileMap files;
  // feed_info.txt is visited after calendar.txt, whatever the table order.
  add(files, "feed_info.txt",
      {"feed_publisher_name", "feed_publisher_url", "feed_lang", "feed_start_date"},
      {{"P", "https://example.com", "en", "2024"}});
  add(files, "calendar.txt",
      {"service_id", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday",
       "start_date", "end_date"},
      {{"S", "1", "1", "1", "1", "1", "0", "0", "2024", "20241231"}});
  const K2Result out = run(std::move(files));
  ASSERT_FALSE(out.notices.empty());
  EXPECT_EQ(out.notices.front().file, "calendar.txt");
  EXPECT_EQ(out.notices.back().file, "feed_info.txt");
  // A file's findings must be contiguous for this loop to work. Each time the file name changes,
  // the first id must end in "#1".
  std::string last_file;
  for (const auto& n : out.notices) {
    if (n.file != last_file) {
      EXPECT_TRUE(n.id.ends_with("#1")) << n.id;  // every file numbers from 1
      last_file = *n.file;
    }
  }
}

TEST(K2Frame, RowLimitFindingsSortedByFileName) {
  // The limit is 10. shapes.txt equals it and is not reported. stop_times.txt holds 2^32 rows,
  // above the 32-bit range, and is still printed in full.
  const RowCounts counts = {{"trips.txt", 11},
                            {"calendar_dates.txt", 12},
                            {"shapes.txt", 10},  // exactly the limit
                            {"stop_times.txt", 4294967296ULL}};
  const auto notices = row_limit_notices(counts, 10);
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0].file, "calendar_dates.txt");
  EXPECT_EQ(notices[1].file, "stop_times.txt");
  EXPECT_EQ(notices[2].file, "trips.txt");
  // Ids follow the sorted order, so trips.txt, the third name, gets "#3".
  EXPECT_EQ(notices[0].id, "k2/ARC_022#1");
  EXPECT_EQ(notices[2].id, "k2/ARC_022#3");

  const auto& n = notices[1];
  EXPECT_EQ(n.rule_id, "ARC_022");
  EXPECT_EQ(n.entity_type, gtfs_core::EntityType::File);
  EXPECT_EQ(n.entity_id, "stop_times.txt");
  EXPECT_EQ(n.line, std::nullopt);
  EXPECT_EQ(n.field, std::nullopt);
  EXPECT_EQ(n.observed_value, "4294967296");
  EXPECT_EQ(n.expected_value, std::nullopt);
  EXPECT_EQ(n.message,
            "'stop_times.txt' dosyasında 4294967296 satır var; 10 satır sınırını aşıyor.");
  EXPECT_EQ(n.remediation, "Dosyayı küçük parçalara bölün veya gereksiz satırları kaldırın.");

  // A count equal to the limit produces no finding.
  EXPECT_TRUE(row_limit_notices({{"trips.txt", 10}}, 10).empty());
}
