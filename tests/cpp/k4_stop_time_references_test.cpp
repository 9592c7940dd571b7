/*
 * Tests the cross-reference stage's checks on stop_times.txt: trip ids absent from trips.txt
 * (STM_001), stop ids absent from stops.txt (STM_002), and flexible location and location group
 * ids absent from their own files (XFL_025, XFL_024). Each case builds a Feed with the k4_support
 * helpers, runs the stage once or twice, and compares findings through rows() or codes(). Marking
 * an owner file unavailable replaces its findings with labels in skipped_checks.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "k4_support.hpp"

using namespace k4_support;
using gtfs_pipeline::k2::stop_times::StopTimeFlex;

namespace {

Feed feed_with_stops_and_trips() {
  Feed feed;
  feed.records.stops.push_back({.stop_id = "S1", .line = 2});
  feed.trip("T1", "");
  return feed;
}

}  // namespace

// Each id is reported once, at its first record line. GHOST_A's S9 rows are 41 and 42, and only 41
// appears. ' S1' is T1's second row, 20 + 1 = 21. STM_001 findings come before STM_002 findings,
// and each group runs in line order: 10, 40 and then 10, 21, 41.
TEST(StopTimeReferences, UndeclaredTripsAndStopsOncePerIdInFileOrder) {
  Feed feed = feed_with_stops_and_trips();
  // Index order differs from file order: GHOST_B appears first in the file.
  feed.stop_times("GHOST_A", {"S1", "S9", "S9"}, 40);
  // ' S1' with its leading space is a different id from the declared S1, so it is reported.
  feed.stop_times("T1", {"S1", " S1"}, 20);
  feed.stop_times("GHOST_B", {"S8"}, 10);
  const auto k4 = feed.run();
  EXPECT_EQ(rows(k4.notices, {"STM_001", "STM_002"}),
            (std::vector<Row>{
                {"STM_001", EntityType::Trip, "GHOST_B", "stop_times.txt", 10, "trip_id", "GHOST_B",
                 nullopt, "'GHOST_B' sefer kodu trips.txt'te tanımlı değil."},
                {"STM_001", EntityType::Trip, "GHOST_A", "stop_times.txt", 40, "trip_id", "GHOST_A",
                 nullopt, "'GHOST_A' sefer kodu trips.txt'te tanımlı değil."},
                {"STM_002", EntityType::Stop, "S8", "stop_times.txt", 10, "stop_id", "S8", nullopt,
                 "'S8' durağı stops.txt'te tanımlı değil."},
                {"STM_002", EntityType::Stop, " S1", "stop_times.txt", 21, "stop_id", " S1",
                 nullopt, "' S1' durağı stops.txt'te tanımlı değil."},
                {"STM_002", EntityType::Stop, "S9", "stop_times.txt", 41, "stop_id", "S9", nullopt,
                 "'S9' durağı stops.txt'te tanımlı değil."},
            }));
  // The padded stop is a whitespace candidate, the others are not.
  for (const auto& n : k4.notices) EXPECT_EQ(n.whitespace_candidate, n.entity_id == " S1") << n.id;
  // notices[0] and notices[2] are GHOST_B's STM_001 and S8's STM_002 only while the five findings
  // above are the stage's sole output.
  EXPECT_EQ(k4.notices[0].remediation, "Geçerli bir trip_id kullanın.");
  EXPECT_EQ(k4.notices[2].remediation, "Geçerli bir stop_id kullanın.");
}

// A trip_id repeated in trips.txt is one declared trip: it must not make up
// for an undeclared trip of stop_times.txt.
TEST(StopTimeReferences, RepeatedTripRecordDoesNotHideAnUndeclaredTrip) {
  Feed feed = feed_with_stops_and_trips();
  feed.trip("T1", "");
  feed.stop_times("T1", {"S1", "S1"}, 2);
  feed.stop_times("GHOST", {"S1", "S1"}, 4);
  EXPECT_EQ(
      rows(feed.run().notices, {"STM_001"}),
      (std::vector<Row>{{"STM_001", EntityType::Trip, "GHOST", "stop_times.txt", 4, "trip_id",
                         "GHOST", nullopt, "'GHOST' sefer kodu trips.txt'te tanımlı değil."}}));
}

TEST(StopTimeReferences, AnIdWithoutFirstLineHasNoLine) {
  Feed feed = feed_with_stops_and_trips();
  // The id enters only trip_id_set and gets no trip_first_line entry, so its finding has no line
  // to report.
  feed.records.stop_times_index.trip_id_set.insert("LOST");
  const auto k4 = feed.run();
  std::vector<Notice> stm;
  for (const auto& n : k4.notices)
    if (n.rule_id == "STM_001") stm.push_back(n);
  ASSERT_EQ(stm.size(), 1u);
  EXPECT_EQ(stm[0].line, std::nullopt);
}

TEST(StopTimeReferences, AbsentOwnerReportsEveryIdUnavailableOwnerSkips) {
  Feed absent;  // neither trips.txt nor stops.txt in the archive
  absent.stop_times("T1", {"S1"}, 2);
  EXPECT_EQ(codes(absent.run().notices), (std::vector<std::string>{"STM_001", "STM_002"}));

  // The copy keeps the same stop_times rows; only the unavailable list differs.
  Feed unreadable = absent;
  unreadable.unavailable = {"trips.txt", "stops.txt"};
  const auto k4 = unreadable.run();
  EXPECT_TRUE(k4.notices.empty());
  // With both owners unreadable, no id can be known to be undeclared. Each check that needs those
  // files is named instead, in the order asserted here.
  EXPECT_EQ(k4.skipped_checks,
            (std::vector<std::string>{"K4::stop_times::trip_cross_reference",
                                      "K4::stop_times::stop_cross_reference", "K4::stops",
                                      "K4::routes", "K4::trips", "K4::pathways", "K4::frequencies",
                                      "K4::transfers", "K4::fare_rules", "K4::levels", "K4::xfl"}));
}

// Rows 31 and 5 both name G_MISSING, and rows 31 and 32 both name L_MISSING. Each id is reported
// once, at its first row in index order, so row 31 comes ahead of row 5 because T1's rows were
// appended first. Row 30 names the declared G_OK with an empty location_id and yields nothing.
TEST(StopTimeReferences, FlexibleReferencesOncePerIdAtTheFirstRowInIndexOrder) {
  Feed feed = feed_with_stops_and_trips();
  feed.records.location_groups.push_back({.location_group_id = "G_OK", .line = 2});
  // Index order: T1 rows 30..32, then T2 rows 5..6.
  feed.stop_times("T1", {"", "", ""}, 30);
  // Empty stop ids are not put in the stop set, so these rows raise no STM_002.
  feed.stop_times("T2", {"", ""}, 5);
  // T2 is declared after its rows are added and still counts, so no STM_001 appears.
  feed.trip("T2", "");
  feed.flex(30, {.location_id = "", .location_group_id = "G_OK"});
  feed.flex(31, {.location_id = "L_MISSING", .location_group_id = "G_MISSING"});
  feed.flex(32, {.location_id = "L_MISSING"});
  feed.flex(5, {.location_id = "L_OTHER", .location_group_id = "G_MISSING"});
  const auto k4 = feed.run();
  EXPECT_EQ(
      rows(k4.notices, {"XFL_024", "XFL_025"}),
      (std::vector<Row>{
          {"XFL_024", EntityType::Row, "G_MISSING", "stop_times.txt", 31, "location_group_id",
           "G_MISSING", nullopt, "'G_MISSING' konum grubu location_groups.txt'te tanimli degil."},
          {"XFL_025", EntityType::Row, "L_MISSING", "stop_times.txt", 31, "location_id",
           "L_MISSING", nullopt, "'L_MISSING' konum locations.geojson'da tanimli degil."},
          {"XFL_025", EntityType::Row, "L_OTHER", "stop_times.txt", 5, "location_id", "L_OTHER",
           nullopt, "'L_OTHER' konum locations.geojson'da tanimli degil."},
      }));
  // front() and back() are the first XFL_024 and the last XFL_025 only because no other finding is
  // emitted.
  EXPECT_EQ(k4.notices.front().remediation,
            "Gecerli bir location_group_id kullanin veya grubu location_groups.txt'te "
            "tanimlayin.");
  EXPECT_EQ(k4.notices.back().remediation,
            "Gecerli bir location_id kullanin veya konumu locations.geojson'a ekleyin.");

  // Unreadable owners: labels instead of findings.
  feed.unavailable = {"location_groups.txt", "locations.geojson"};
  // The same feed is rerun with both flexible owners unreadable.
  const auto skipped = feed.run();
  EXPECT_TRUE(rows(skipped.notices, {"XFL_024", "XFL_025"}).empty());
  EXPECT_EQ(skipped.skipped_checks,
            (std::vector<std::string>{"K4::stop_times::location_group_cross_reference",
                                      "K4::stop_times::geojson_location_cross_reference",
                                      "K4::flex_zone_overlap"}));
}
