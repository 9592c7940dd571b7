// File statistics, coverage and status, and the feed summary of the driver.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "pipeline/driver/completeness.hpp"
#include "pipeline/driver/feed_summary_build.hpp"
#include "pipeline/driver/file_stats.hpp"

using gtfs_core::result::PartialReport;
using gtfs_pipeline::k1_parse::raw_file_from_cells;

TEST(FileStats, SortedByNameWithStreamedCountsSaturated) {
  gtfs_pipeline::k1_parse::RawFileMap files;
  for (const char* name : {"stops.txt", "stop_times.txt", "agency.txt", "calendar_dates.txt",
                           "calendar.txt", "trips.txt"})
    files.emplace(name, raw_file_from_cells(name, {"a"}, {}));
  // Only stops.txt gets data rows and a byte size; the other files hold a header and no rows.
  files["stops.txt"] = raw_file_from_cells("stops.txt", {"a"}, {{"1"}, {"2"}});
  files["stops.txt"].size = 123;

  auto stats = gtfs_pipeline::file_stats::collect_file_stats(files);
  std::vector<std::string> names;
  for (const auto& s : stats) names.push_back(s.name);
  // Names sort by byte value: stop_times.txt precedes stops.txt because '_' (0x5F) is below 's'
  // (0x73).
  EXPECT_EQ(names, (std::vector<std::string>{"agency.txt", "calendar.txt", "calendar_dates.txt",
                                             "stop_times.txt", "stops.txt", "trips.txt"}));
  EXPECT_EQ(stats[4].rows, 2u);
  EXPECT_EQ(stats[4].bytes, 123u);
  EXPECT_EQ(stats[5].rows, 0u);  // streamed file: header only so far

  // The stop_times.txt count 0x1'0000'0005 does not fit in 32 bits and is clamped to the uint32_t
  // maximum instead of wrapping to 5; trips.txt takes its count directly.
  gtfs_pipeline::k2::RowCounts counts = {
      {"trips.txt", 12345}, {"stop_times.txt", 0x1'0000'0005ull}, {"shapes.txt", 7}};
  gtfs_pipeline::file_stats::apply_row_counts(stats, counts);
  EXPECT_EQ(stats[5].rows, 12345u);
  EXPECT_EQ(stats[3].rows, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(stats.size(), 6u);  // a count without a file adds nothing
}

// A report with shapes.txt as its only unavailable file still has complete coverage, adding
// calendar.txt makes it incomplete, and any root structural error does too.
TEST(Completeness, CoverageAndStatus) {
  using gtfs_pipeline::completeness::coverage_complete;
  PartialReport p;
  EXPECT_TRUE(coverage_complete(p));
  p.unavailable_files = {"shapes.txt"};
  EXPECT_TRUE(coverage_complete(p));
  p.unavailable_files = {"shapes.txt", "calendar.txt"};
  EXPECT_FALSE(coverage_complete(p));
  PartialReport rooted;
  rooted.root_structural_errors = {"kök"};
  EXPECT_FALSE(coverage_complete(rooted));

  gtfs_core::result::ValidationResult r;
  // An empty report gives Complete status with partial unset; once a check is skipped the status
  // becomes Partial and the skipped checks are copied into r.partial.
  gtfs_pipeline::completeness::set_status(r, PartialReport{});
  EXPECT_EQ(r.validation_status, gtfs_core::ValidationStatus::Complete);
  EXPECT_FALSE(r.partial);
  PartialReport skipped;
  skipped.skipped_checks = {"K5::pathway_graph"};
  gtfs_pipeline::completeness::set_status(r, skipped);
  EXPECT_EQ(r.validation_status, gtfs_core::ValidationStatus::Partial);
  ASSERT_TRUE(r.partial);
  EXPECT_EQ(r.partial->skipped_checks, skipped.skipped_checks);
}

// Agency fields are trimmed of whitespace including no-break space U+00A0 and ideographic space
// U+3000; a name trimmed to nothing stays an empty string, whereas url and phone become nullopt.
TEST(FeedSummary, AgenciesCleanedAndCappedFirstFeedInfoUsed) {
  std::vector<gtfs_pipeline::k2::agency::AgencyRecord> agencies(150);
  agencies[0].agency_id = " A1 ";
  agencies[0].agency_name = "   ";
  agencies[0].agency_url = "  ";
  agencies[0].agency_timezone = "Europe/Istanbul";
  agencies[0].agency_phone = "\t";
  agencies[0].agency_lang = " tr";
  agencies[1].agency_name = "\u00a0Tramvay\u3000";

  std::vector<gtfs_pipeline::k2::feed_info::FeedInfoRecord> feed_info(2);
  feed_info[0].feed_lang = "tr";
  feed_info[1].feed_publisher_name = "second";

  const auto s = gtfs_pipeline::feed_summary_build::build_feed_summary(agencies, feed_info);
  EXPECT_EQ(s.agency_count, 150u);
  // agency_count keeps the full 150 while the list holds only the first 100 agencies.
  ASSERT_EQ(s.agencies.size(), 100u);
  EXPECT_EQ(s.agencies[0].agency_id, "A1");
  EXPECT_EQ(s.agencies[0].agency_name, "");
  EXPECT_EQ(s.agencies[0].agency_url, std::nullopt);
  EXPECT_EQ(s.agencies[0].agency_timezone, "Europe/Istanbul");
  EXPECT_EQ(s.agencies[0].agency_phone, std::nullopt);
  EXPECT_EQ(s.agencies[0].agency_lang, "tr");
  EXPECT_EQ(s.agencies[1].agency_name, "Tramvay");
  EXPECT_EQ(s.agencies[1].agency_id, std::nullopt);
  ASSERT_TRUE(s.feed_info);
  // Only the first feed_info record is used: the second record's publisher name never appears.
  EXPECT_EQ(s.feed_info->feed_lang, "tr");
  EXPECT_EQ(s.feed_info->feed_publisher_name, std::nullopt);
  EXPECT_EQ(s.feed_info->feed_version, std::nullopt);

  // With no records the count is zero, no agencies are listed and feed_info stays unset.
  const auto empty = gtfs_pipeline::feed_summary_build::build_feed_summary({}, {});
  EXPECT_EQ(empty.agency_count, 0u);
  EXPECT_TRUE(empty.agencies.empty());
  EXPECT_FALSE(empty.feed_info);
}
