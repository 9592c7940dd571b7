/*
 * Tests the checks on trips.txt references: undeclared routes (TRP_002) and services (TRP_003),
 * shapes missing from shapes.txt (TRP_004, one finding per shape id), and trips that stop
 * continuously yet have no shape_id (TRP_019). trips_feed() builds one record set that yields each
 * case, and the second test marks one file unavailable at a time to show which findings then drop
 * out.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "k4_support.hpp"

using namespace k4_support;

namespace {

// R1 has continuous_pickup 1 and continuous_drop_off 3, R2 has neither and R7 has
// continuous_pickup 7. Services WK (calendar) and HOL (calendar_dates) exist, and shape SH is
// declared through one point at shape_index 1 of the shape_ids pool.
Feed trips_feed() {
  Feed feed;
  auto& routes = feed.records.routes;
  routes.push_back({.route_id = "R1", .continuous_pickup = 1u, .continuous_drop_off = 3u});
  routes.push_back({.route_id = "R2"});
  routes.push_back({.route_id = "R7", .continuous_pickup = 7u});
  feed.records.calendar.push_back({.service_id = "WK", .line = 2});
  feed.records.calendar_dates.rows_per_service["HOL"] = 1;
  feed.records.shape_ids = {"", "SH"};
  feed.records.shapes.push_back({.shape_index = 1, .shape_pt_sequence = 1, .line = 2});
  // A record with an empty trip_id gets no finding, even though RX and NOPE are undeclared.
  feed.trip("", "RX", "NOPE");        // line 2: passed over
  feed.trip("T1", "R9", "NOPE");      // line 3
  feed.trip("T2", "R1", "HOL");       // line 4
  feed.trip("T3", "R2", "WK");        // line 5: stops continuously in stop_times
  feed.trip("T4", "R2", "WK");        // line 6
  feed.trip("T5", "R7", "WK");        // line 7
  feed.trip("T6", "R1", "WK", "B");   // line 8
  feed.trip("T7", "R1", "WK", "A");   // line 9
  feed.trip("T8", "R1", "WK", "A");   // line 10
  feed.trip("T9", "R1", "WK", "SH");  // line 11
  // The padded ' R2' differs from R2, is reported, and makes T10's finding the only whitespace
  // candidate.
  feed.trip("T10", " R2", "WK");      // line 12
  for (const char* trip : {"T1", "T2", "T4", "T5", "T6", "T7", "T8", "T9", "T10"})
    feed.stop_times(trip, {}, 2);
  feed.stop_times("T3", {}, 2, /*continuous=*/true);
  return feed;
}

std::vector<Row> trip_rows(const std::vector<Notice>& notices) {
  return rows(notices, {"TRP_002", "TRP_003", "TRP_019", "TRP_004"});
}

}  // namespace

TEST(TripReferences, RoutesServicesShapesAndContinuousStopping) {
  const auto k4 = trips_feed().run();
  // T2 needs a shape through R1's drop_off value 3, and T3 through its continuous stop_times flag.
  // T5 on R7, whose value is 7, and T4 on R2 get no finding. Shape findings come after the others,
  // with A before B.
  EXPECT_EQ(trip_rows(k4.notices),
            (std::vector<Row>{
                {"TRP_002", EntityType::Trip, "T1", "trips.txt", 3, "route_id", "R9", nullopt,
                 "'R9' hattı routes.txt'te tanımlı değil."},
                {"TRP_003", EntityType::Trip, "T1", "trips.txt", 3, "service_id", "NOPE", nullopt,
                 "service_id 'NOPE' calendar veya calendar_dates'te tanımlı değil."},
                {"TRP_019", EntityType::Trip, "T2", "trips.txt", 4, "shape_id", nullopt, nullopt,
                 "trip_id 'T2' için continuous_pickup/drop_off aktif — shape_id zorunludur."},
                {"TRP_019", EntityType::Trip, "T3", "trips.txt", 5, "shape_id", nullopt, nullopt,
                 "trip_id 'T3' için continuous_pickup/drop_off aktif — shape_id zorunludur."},
                {"TRP_002", EntityType::Trip, "T10", "trips.txt", 12, "route_id", " R2", nullopt,
                 "' R2' hattı routes.txt'te tanımlı değil."},
                {"TRP_004", EntityType::Shape, "A", "trips.txt", 9, "shape_id", "A", nullopt,
                 "'A' güzergahı shapes.txt'te tanımlı değil; 2 sefer bu güzergaha başvuruyor (ör. "
                 "'T7')."},
                {"TRP_004", EntityType::Shape, "B", "trips.txt", 8, "shape_id", "B", nullopt,
                 "'B' güzergahı shapes.txt'te tanımlı değil; 'T6' seferi bu güzergaha başvuruyor."},
            }));
  // Only TRP_004 findings carry details: the affected-trip count and an example trip.
  std::vector<gtfs_core::notice::Details> details;
  for (const auto& n : k4.notices) {
    if (!n.rule_id.starts_with("TRP_")) continue;
    EXPECT_EQ(n.whitespace_candidate, n.entity_id == "T10") << n.id;
    if (n.rule_id != "TRP_004") {
      EXPECT_FALSE(n.details) << n.id;
      continue;
    }
    details.push_back(n.details.value_or(gtfs_core::notice::Details{}));
    EXPECT_EQ(n.remediation, "Geçerli bir shape_id kullanın veya alanı boş bırakın.");
  }
  EXPECT_EQ(details, (std::vector<gtfs_core::notice::Details>{
                         {{"affected_trips", "2"}, {"example_trip", "T7"}},
                         {{"affected_trips", "1"}, {"example_trip", "T6"}}}));
}

// With shapes.txt unreadable, the TRP_004 findings go. With stop_times.txt unreadable, T3's
// TRP_019 goes and TRP_004 comes back. With either calendar file unreadable, TRP_003 for NOPE
// goes.
TEST(TripReferences, UnreadableFilesNarrowWhatCanBeReported) {
  auto codes_of = [](const Feed& feed) {
    std::vector<std::string> out;
    for (const auto& row : trip_rows(feed.run().notices))
      out.push_back(std::get<0>(row) + " " + std::get<2>(row).value_or(""));
    return out;
  };
  Feed feed = trips_feed();
  feed.unavailable = {"shapes.txt"};
  EXPECT_EQ(codes_of(feed), (std::vector<std::string>{"TRP_002 T1", "TRP_003 T1", "TRP_019 T2",
                                                      "TRP_019 T3", "TRP_002 T10"}));
  // stop_times.txt unreadable: only the route decides on continuous stopping.
  feed.unavailable = {"stop_times.txt"};
  EXPECT_EQ(codes_of(feed), (std::vector<std::string>{"TRP_002 T1", "TRP_003 T1", "TRP_019 T2",
                                                      "TRP_002 T10", "TRP_004 A", "TRP_004 B"}));
  // A service may be declared in the unreadable calendar file.
  for (const char* file : {"calendar.txt", "calendar_dates.txt"}) {
    feed.unavailable = {file};
    EXPECT_EQ(codes_of(feed), (std::vector<std::string>{"TRP_002 T1", "TRP_019 T2", "TRP_019 T3",
                                                        "TRP_002 T10", "TRP_004 A", "TRP_004 B"}));
  }
}
