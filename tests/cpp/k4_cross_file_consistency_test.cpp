/*
 * Tests K4's cross-file consistency groups: trips, shapes and routes without stop times, shapes
 * used in both directions, required identifiers, pathway endpoints, and the services, namespace
 * and network checks. Each test builds a Feed, runs K4, and filters notices by rule code with
 * of(). of() keeps the run's emission order, and ids() reduces the notices to entity ids for short
 * comparisons. Two tests use thousands of trips so that job splitting, notice order and the shared
 * notice counter are checked at scale.
 */
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "k4_support.hpp"
#include "pipeline/k4_cross_ref/cross_file_groups.hpp"

using namespace k4_support;

namespace {

using gtfs_pipeline::k4_cross_ref::join_capped;

// The outer loop runs over notices, so the result keeps K4's emission order whatever order the
// codes are given in.
std::vector<Notice> of(const std::vector<Notice>& notices,
                       std::initializer_list<std::string_view> codes) {
  std::vector<Notice> out;
  for (const auto& n : notices)
    for (const auto code : codes)
      if (n.rule_id == code) out.push_back(n);
  return out;
}

std::vector<std::string> ids(const std::vector<Notice>& notices) {
  std::vector<std::string> out;
  // Notices without an entity id show as "-".
  for (const auto& n : notices) out.push_back(n.entity_id.value_or("-"));
  return out;
}

TEST(CrossFileConsistency, JoinCapped) {
  using Set = std::set<std::string, std::less<>>;
  // An empty set gives the dash placeholder and entries come out in set order. Past the cap of 5
  // the remaining entries are only counted, so seven entries show five and then (+2).
  EXPECT_EQ(join_capped(Set{}, 5), "—");
  EXPECT_EQ(join_capped(Set{"b", "a"}, 5), "a, b");
  EXPECT_EQ(join_capped(Set{"1", "2", "3", "4", "5", "6", "7"}, 5), "1, 2, 3, 4, 5 (+2)");
}

TEST(CrossFileConsistency, TripsShapesAndRoutesWithoutStopTimes) {
  Feed feed;
  feed.records.routes.push_back({.route_id = "R1", .line = 2});
  feed.records.routes.push_back({.route_id = "R2", .line = 3});
  feed.records.routes.push_back({.route_id = "R3", .line = 4});  // no trips
  feed.records.shape_ids = {"", "SH"};
  feed.records.shapes.push_back({.shape_index = 1, .line = 7});
  feed.trip("T1", "R1", "WK", "SH");  // no stop_times
  feed.trip("T2", "R1", "WK", "SH");  // one stop_times row
  feed.trip("T3", "R2", "WK", "S2");  // S2 has no points; T3 runs
  feed.trip("T4", "R1", "WK", "SH");  // no stop_times
  // trips[3] is T4, and headsign index 1 ("Hill") puts a headsign into its XFL_002 message. T1
  // keeps index 0, the empty string, and its message has none.
  feed.records.trip_intern.trip_headsign_pool = {"", "Hill"};
  feed.records.trips[3].trip_headsign_idx = 1;
  feed.stop_times("T2", {"A"}, 2);
  feed.stop_times("T3", {"A", "B"}, 3);

  const auto k4 = feed.run();
  const auto missing = of(k4.notices, {"XFL_002"});
  EXPECT_EQ(ids(missing), (std::vector<std::string>{"T1", "T4"}));
  EXPECT_EQ(missing[0].message,
            "'R1' hattının seferi tanımlanmış ama çalışma saatleri "
            "girilmemiş (stop_times.txt'te kayıt yok).");
  EXPECT_EQ(missing[1].message,
            "'R1' hattının 'Hill' istikametli seferi tanımlanmış ama "
            "çalışma saatleri girilmemiş (stop_times.txt'te kayıt yok).");
  // T2 has one stop_times row, and the notice's expected value asks for at least two.
  const auto single = of(k4.notices, {"STM_033"});
  ASSERT_EQ(ids(single), (std::vector<std::string>{"T2"}));
  EXPECT_EQ(single[0].expected_value, "≥ 2");
  // SH has a trip with stop times (T2); R1 too. Nothing else is idle.
  EXPECT_TRUE(of(k4.notices, {"SHP_019", "XFL_012"}).empty());

  // Without any stop_times every shape and every route with trips is idle.
  Feed idle = feed;
  idle.records.stop_times_index = {};
  const auto k4_idle = idle.run();
  EXPECT_TRUE(of(k4_idle.notices, {"STM_033"}).empty());
  const auto shapes = of(k4_idle.notices, {"SHP_019"});
  ASSERT_EQ(ids(shapes), (std::vector<std::string>{"SH", "S2"}));
  EXPECT_EQ(shapes[0].observed_value, "3");
  EXPECT_EQ(shapes[0].line, 7u);
  EXPECT_EQ(shapes[1].line, std::nullopt);
  // R3 has no trips, so only R1 and R2 are reported as idle routes.
  EXPECT_EQ(ids(of(k4_idle.notices, {"XFL_012"})), (std::vector<std::string>{"R1", "R2"}));
}

TEST(CrossFileConsistency, ShapeUsedInBothDirections) {
  Feed feed;
  // O1 to O7 use SH on seven different routes, two more than the cap of five in fwd_routes.
  for (int i = 1; i <= 7; ++i)
    feed.trip("O" + std::to_string(i), "R" + std::to_string(i), "WK", "SH");
  feed.trip("I1", "R1", "", "SH");
  feed.trip("X1", "R1", "WK", "SX");  // one direction only
  feed.trip("X2", "R1", "WK", "SX");  // direction 2 counts for nothing
  auto& trips = feed.records.trips;
  for (auto& t : trips) t.direction_id = 0u;
  // trips[7] is I1, the only direction-1 user of SH, and its empty service_id shows as the dash in
  // bwd_services. trips[9] is X2, and direction 2 leaves SX with direction 0 only, so SX is not
  // reported.
  trips[7].direction_id = 1u;
  trips[9].direction_id = 2u;
  feed.stop_times("I1", {"A", "B"}, 2);
  // 90000 seconds is 25 hours, shown as 25:00 past the 24-hour clock. The O trips have no rows, so
  // fwd_deps is the placeholder.
  feed.records.stop_times_index.rows[0].departure = 90000;  // 25:00 of the service day
  const auto found = of(feed.run().notices, {"XFL_013"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].entity_id, "SH");
  EXPECT_EQ(found[0].file, "trips.txt");
  EXPECT_EQ(*found[0].details,
            (gtfs_core::notice::Details{{"bwd_deps", "25:00"},
                                        {"bwd_routes", "R1"},
                                        {"bwd_services", "—"},
                                        {"fwd_deps", "—"},
                                        {"fwd_routes", "R1, R2, R3, R4, R5 (+2)"},
                                        {"fwd_services", "WK"}}));
  EXPECT_EQ(found[0].message,
            "shape_id 'SH' hem gidiş (yön 0) hem dönüş (yön 1) seferlerinde kullanılıyor. Gidiş → "
            "hat R1, R2, R3, R4, R5 (+2), takvim WK, kalkış —; Dönüş → hat R1, takvim —, kalkış "
            "25:00.");
}

TEST(CrossFileConsistency, BothDirectionsInShapeOrderWithDistinctClockTexts) {
  Feed feed;
  // trip, route, service, shape, direction, departure of its first row (none: no rows)
  struct Use {
    const char* trip;
    const char* route;
    const char* service;
    const char* shape;
    std::uint32_t direction;
    std::optional<std::uint32_t> departure;
  };
  const std::vector<Use> uses = {
      {"B1", "R2", "WK", "SB", 0, 90000},   // 25:00
      {"B2", "R1", "WK", "SB", 0, 90030},   // 25:00 again, half a minute later
      {"B3", "R2", "WE", "SB", 0, 360000},  // 100:00, before 25:00 in byte order
      {"B4", "R3", "WK", "SB", 1, std::nullopt}, {"A1", "R1", "WK", "SA", 1, 3600},
      {"A2", "R1", "WK", "SA", 0, std::nullopt},
  };
  // Each trip with a departure gets two rows; the starting line rises by 2 per trip. rows[size-2]
  // is the first row of the pair just added, and its departure is overwritten.
  std::uint32_t line = 2;
  for (const auto& use : uses) {
    feed.trip(use.trip, use.route, use.service, use.shape);
    feed.records.trips.back().direction_id = use.direction;
    if (!use.departure) continue;
    feed.stop_times(use.trip, {"A", "B"}, line);
    line += 2;
    auto& rows = feed.records.stop_times_index.rows;
    rows[rows.size() - 2].departure = *use.departure;
  }
  const auto found = of(feed.run().notices, {"XFL_013"});
  // SA comes before SB, although SB's trips are added first.
  ASSERT_EQ(ids(found), (std::vector<std::string>{"SA", "SB"}));
  // A1 (direction 1, 3600 s, which is 01:00) is the backward use. A2 has no rows, so the forward
  // departures show the placeholder.
  EXPECT_EQ(*found[0].details, (gtfs_core::notice::Details{{"bwd_deps", "01:00"},
                                                           {"bwd_routes", "R1"},
                                                           {"bwd_services", "WK"},
                                                           {"fwd_deps", "—"},
                                                           {"fwd_routes", "R1"},
                                                           {"fwd_services", "WK"}}));
  // Forward departure texts are deduplicated and sorted as strings, so 100:00 comes before 25:00
  // and B1's and B2's 25:00 count once. Routes and services are sorted the same way.
  EXPECT_EQ(*found[1].details, (gtfs_core::notice::Details{{"bwd_deps", "—"},
                                                           {"bwd_routes", "R3"},
                                                           {"bwd_services", "WK"},
                                                           {"fwd_deps", "100:00, 25:00"},
                                                           {"fwd_routes", "R1, R2"},
                                                           {"fwd_services", "WE, WK"}}));
}

// Enough trips for the stop_times lookups to be split into several jobs; the
// one trip without rows is the last, so a trip lost at a job boundary shows.
TEST(CrossFileConsistency, LastOfManyTripsWithoutStopTimes) {
  Feed feed;
  constexpr int kTrips = 40001;
  for (int i = 0; i + 1 < kTrips; ++i) {
    const std::string id = "T" + std::to_string(i);
    feed.trip(id, "R1");
    feed.stop_times(id, {"A", "B"}, static_cast<std::uint32_t>(2 + 2 * i));
  }
  feed.trip("LAST", "R1");
  const auto k4 = feed.run();
  EXPECT_EQ(ids(of(k4.notices, {"XFL_002"})), (std::vector<std::string>{"LAST"}));
  // None of the other listed rules fires for the trips that have two rows on a route with stop
  // times.
  EXPECT_TRUE(of(k4.notices, {"STM_001", "STM_033", "XFL_012"}).empty());
}

// Thousands of trips without stop times: their notices keep file order and
// consecutive numbers, and the next finding is numbered after them.
TEST(CrossFileConsistency, ManyTripsWithoutStopTimesInOrderAndNumbered) {
  Feed feed;
  // Declaring stop A means ONE's single row raises only STM_033, so the total is exactly kIdle
  // plus one.
  feed.records.stops.push_back({.stop_id = "A", .line = 2});
  constexpr int kIdle = 2500;
  // Idle trips have an empty route_id and no rows; each yields only an XFL_002.
  for (int i = 0; i < kIdle; ++i) feed.trip("T" + std::to_string(i), "");
  feed.trip("ONE", "");
  feed.stop_times("ONE", {"A"}, 2);
  const auto k4 = feed.run();
  ASSERT_EQ(k4.notices.size(), static_cast<std::size_t>(kIdle + 1));
  for (int i = 0; i < kIdle; ++i) {
    // Notices are numbered from 1 in emission order, so trip Ti carries #i+1.
    EXPECT_EQ(k4.notices[i].id, "k4/XFL_002#" + std::to_string(i + 1));
    EXPECT_EQ(k4.notices[i].entity_id, "T" + std::to_string(i));
  }
  // STM_033 takes the number after all the XFL_002 notices, 2501.
  EXPECT_EQ(k4.notices.back().id, "k4/STM_033#" + std::to_string(kIdle + 1));
}

TEST(CrossFileConsistency, RequiredIdentifiersCarryTheFileStageTag) {
  Feed feed;
  feed.records.areas.push_back({.area_id = "", .line = 2});
  // A value of only spaces counts as empty for the required area_id. The second area, with no
  // area_id column at all, is not reported.
  feed.records.areas.back().row_map["area_id"] = "  ";
  feed.records.areas.push_back({.area_id = "", .line = 3});  // no area_id column
  feed.records.calendar.push_back({.service_id = "WK", .line = 2});
  for (const char* day :
       {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"})
    feed.records.calendar.back().row_map[day] = "1";
  // monday empty and sunday a single space each give CAL_025; the five days set to 1 give nothing.
  feed.records.calendar.back().row_map["monday"] = "";
  feed.records.calendar.back().row_map["sunday"] = " ";
  feed.records.stop_areas.push_back({.line = 4});
  feed.records.stop_areas.back().row_map = {{"area_id", ""}, {"stop_id", ""}};
  feed.records.location_groups.push_back({.location_group_id = " ", .line = 2});
  feed.records.location_group_stops.push_back({.location_group_id = "G", .stop_id = "", .line = 2});
  // These flags mark the location-group columns as present, so the blank group id and the empty
  // stop_id are judged.
  feed.records.location_groups_has_group_id = true;
  feed.records.location_group_stops_has_group_id = true;
  feed.records.location_group_stops_has_stop_id = true;

  const auto k4 = feed.run();
  const auto found =
      of(k4.notices, {"ARS_002", "CAL_025", "SAR_003", "SAR_004", "XFL_032", "XFL_033", "XFL_034"});
  std::vector<std::string> got;
  for (const auto& n : found)
    got.push_back(n.id.substr(0, 3) + std::string(n.rule_id) + " " + n.field.value_or("") + " " +
                  std::to_string(n.line.value_or(0)));
  // In group order; the required-field rules are tagged k2, the location-group ones k4.
  EXPECT_EQ(got, (std::vector<std::string>{"k2/ARS_002 area_id 2", "k2/CAL_025 monday 2",
                                           "k2/CAL_025 sunday 2", "k4/XFL_032 location_group_id 2",
                                           "k4/XFL_034 stop_id 2", "k2/SAR_003 area_id 4",
                                           "k2/SAR_004 stop_id 4"}));
  // The padded area_id is reported with an empty observed value.
  EXPECT_EQ(found[0].observed_value, "");
  EXPECT_EQ(found[0].expected_value, "(dolu)");
  EXPECT_EQ(found[0].entity_type, EntityType::Row);
  EXPECT_EQ(found[1].message,
            "service_id 'WK' için 'monday' alanı boş; gün alanları zorunludur (0 veya 1).");
  // The K4 counter numbers them all, whatever their tag.
  for (std::size_t i = 0; i < k4.notices.size(); ++i)
    EXPECT_TRUE(k4.notices[i].id.ends_with("#" + std::to_string(i + 1))) << k4.notices[i].id;
}

TEST(CrossFileConsistency, PathwayEndpoints) {
  Feed feed;
  auto& stops = feed.records.stops;
  // ST has location_type 1 and Q has no location_type. BA has location_type 4, and its raw
  // parent_station column holds P padded with spaces.
  stops.push_back({.stop_id = "ST", .location_type = 1u, .stop_access = 1u});
  stops.push_back({.stop_id = "P", .location_type = 0u});
  stops.push_back({.stop_id = "Q", .stop_access = 1u});
  stops.push_back({.stop_id = "BA", .location_type = 4u});
  stops.back().row_map["parent_station"] = " P ";
  auto& p = feed.records.pathways;
  p.push_back({.pathway_id = "W1", .from_stop_id = "X1", .to_stop_id = "X2", .line = 2});
  p.push_back({.pathway_id = "W2", .from_stop_id = "Q", .to_stop_id = "ST", .line = 3});
  p.push_back({.pathway_id = "W3", .from_stop_id = "BA", .to_stop_id = "P", .line = 4});
  const auto k4 = feed.run();
  std::vector<std::string> got;
  // The expected order is W1's PTH_002 and PTH_003, then PTH_030 for W3, then W2's two notices.
  // Across rules, notices do not follow pathway row order.
  for (const auto& n : of(k4.notices, {"PTH_002", "PTH_003", "PTH_030", "PTH_031", "PTH_026"}))
    got.push_back(std::string(n.rule_id) + " " + n.entity_id.value_or("") + " " +
                  n.field.value_or("") + " " + n.observed_value.value_or(""));
  EXPECT_EQ(got, (std::vector<std::string>{"PTH_002 W1 from_stop_id X1", "PTH_003 W1 to_stop_id X2",
                                           "PTH_030 W3 to_stop_id P", "PTH_031 W2 from_stop_id Q",
                                           "PTH_026 W2 to_stop_id ST"}));
  const auto station = of(k4.notices, {"PTH_026"});
  // The expected value lists the location types PTH_026 accepts for an endpoint.
  EXPECT_EQ(station[0].expected_value, "location_type 0, 2, 3 or 4");

  // stops.txt present but unreadable: no endpoint is known to be undeclared.
  feed.unavailable = {"stops.txt"};
  // PTH_002 and PTH_003 need a readable stops.txt.
  EXPECT_TRUE(of(feed.run().notices, {"PTH_002", "PTH_003"}).empty());
}

TEST(CrossFileConsistency, ServicesNamespacesAndNetworks) {
  Feed feed;
  feed.records.calendar.push_back({.service_id = "WK"});
  auto& dates = feed.records.calendar_dates;
  // WK is in calendar.txt and HOL has an added date, so only AA and ZZ have nothing but removed
  // dates. Both are listed, sorted, in a single notice.
  dates.removed_dates["WK"] = {20250105};
  dates.removed_dates["ZZ"] = {20250105};
  dates.removed_dates["AA"] = {20250105};
  dates.removed_dates["HOL"] = {20250105};
  dates.added_dates["HOL"] = {20250106};
  // One XFL_016 is expected from this feed_info translation.
  feed.records.translations.push_back({.table_name = "feed_info", .field_name = "x"});
  feed.records.stops.push_back({.stop_id = "S1"});
  feed.records.stops.push_back({.stop_id = "S2"});
  // S1 and S2 are both stop ids and location group ids. XFL_031 reports each once, S1 first,
  // although the groups list S2 first.
  feed.records.location_groups.push_back({.location_group_id = "S2"});
  feed.records.location_groups.push_back({.location_group_id = "S1"});
  feed.records.routes.push_back({.route_id = "R1", .network_id = "N1"});
  // A route with a network_id, together with networks_present, gives XFL_019.
  feed.records.networks_present = true;

  const auto k4 = feed.run();
  const auto removed = of(k4.notices, {"XFL_006"});
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].observed_value, "AA, ZZ");
  EXPECT_EQ(of(k4.notices, {"XFL_016"}).size(), 1u);
  EXPECT_EQ(ids(of(k4.notices, {"XFL_031"})), (std::vector<std::string>{"S1", "S2"}));
  const auto networks = of(k4.notices, {"XFL_019"});
  ASSERT_EQ(networks.size(), 1u);
  EXPECT_EQ(networks[0].message,
            "routes.txt'te network_id tanımlı VE networks.txt dosyası da mevcut — ağ tanımı iki "
            "yerde çakışıyor.");
  // The groups come in their fixed order.
  std::vector<std::string> order;
  for (const auto& n : of(k4.notices, {"XFL_006", "XFL_016", "XFL_031", "XFL_019"}))
    order.emplace_back(n.rule_id);
  EXPECT_EQ(order,
            (std::vector<std::string>{"XFL_006", "XFL_016", "XFL_031", "XFL_031", "XFL_019"}));
}

}  // namespace
