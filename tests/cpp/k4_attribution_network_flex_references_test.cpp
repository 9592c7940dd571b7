/*
 * Tests the k4 rules for attributions, route_networks and fare_leg_join_rules, plus the
 * zone-overlap geometry and the flex rule for overlapping zones. `of` filters notices by rule code
 * into Row tuples in notice order, and `square` builds closed square zones with matching bounds.
 * run_with_zones builds the k3 map from the feed and injects geojson ids and geometries into it.
 * It then calls check_cross_references directly, since the records alone carry no geojson zones.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "k4_support.hpp"
#include "pipeline/k4_cross_ref/zone_overlap.hpp"

using namespace k4_support;

namespace {

using gtfs_pipeline::k1_parse::LocationGeometry;
using gtfs_pipeline::k1_parse::Point;
using gtfs_pipeline::k2::stop_times::StopTimeFlex;
using Time = gtfs_pipeline::k2::common::GtfsTime;

// The outer loop runs over notices, so the result follows notice order whatever order the codes
// are listed in.
std::vector<Row> of(const std::vector<Notice>& notices,
                    std::initializer_list<std::string_view> codes) {
  std::vector<Row> out;
  for (const auto& n : notices)
    for (const auto code : codes)
      if (n.rule_id == code) out.push_back(row_of(n));
  return out;
}

TEST(AttributionReferences, UndeclaredTargetsAndRowsNamingSeveral) {
  Feed feed;
  feed.records.agency.push_back({.agency_id = "A1"});
  feed.records.routes.push_back({.route_id = "R1"});
  auto& a = feed.records.attributions;
  // AT1 names three undeclared targets at once. It gets one notice per field and also counts
  // toward ATR_009.
  a.push_back(
      {.attribution_id = "AT1", .agency_id = "A9", .route_id = "R9", .trip_id = "T9", .line = 4});
  // The padded " A1" is not matched to A1, so it is reported as undeclared.
  a.push_back({.agency_id = " A1", .line = 5});
  a.push_back({.agency_id = "A1", .route_id = "R1", .line = 7});
  a.push_back({.trip_id = "T9", .line = 9});
  const auto k4 = feed.run();
  EXPECT_EQ(of(k4.notices, {"ATR_010", "ATR_011", "ATR_012", "ATR_009"}),
            (std::vector<Row>{
                {"ATR_010", EntityType::Attribution, "AT1", "attributions.txt", 4, "agency_id",
                 "A9", nullopt, "'A9' işletici kodu agency.txt'te tanımlı değil."},
                {"ATR_011", EntityType::Attribution, "AT1", "attributions.txt", 4, "route_id", "R9",
                 nullopt, "'R9' hattı routes.txt'te tanımlı değil."},
                {"ATR_012", EntityType::Attribution, "AT1", "attributions.txt", 4, "trip_id", "T9",
                 nullopt, "'T9' sefer kodu trips.txt'te tanımlı değil."},
                {"ATR_010", EntityType::Attribution, nullopt, "attributions.txt", 5, "agency_id",
                 " A1", nullopt, "' A1' işletici kodu agency.txt'te tanımlı değil."},
                {"ATR_012", EntityType::Attribution, nullopt, "attributions.txt", 9, "trip_id",
                 "T9", nullopt, "'T9' sefer kodu trips.txt'te tanımlı değil."},
                {"ATR_009", EntityType::File, nullopt, "attributions.txt", 4,
                 "agency_id|route_id|trip_id", "2 rows",
                 "at most one may be set (agency_id/route_id/trip_id)",
                 "attributions.txt dosyasındaki 2 kayıtta agency_id, route_id ve trip_id "
                 "alanlarından birden fazlası dolu (ör. satır 4)."},
            }));
  // The cross-file group lists every undeclared reference once, in byte order.
  const auto xfl = of(k4.notices, {"XFL_015"});
  ASSERT_EQ(xfl.size(), 1u);
  // Element 6 is the observed value. In byte order the space in "agency_id: A1" (0x20) sorts
  // before the 'A' in "agency_id:A9" (0x41), and T9 appears once though two rows name it.
  EXPECT_EQ(std::get<6>(xfl[0]), "agency_id: A1, agency_id:A9, route_id:R9, trip_id:T9");
}

TEST(NetworkReferences, RouteNetworksRows) {
  Feed feed;
  feed.records.networks.push_back({.network_id = "N1"});
  feed.records.routes.push_back({.route_id = "R1", .network_id = "N2"});
  auto& rn = feed.records.route_networks;
  rn.push_back({.network_id = "N1", .route_id = "R1", .line = 2});
  // A row with both ids empty raises the "required" form of NET_002 and NET_003.
  rn.push_back({.network_id = "", .route_id = "", .line = 3});
  // The route_id "  " is kept as written: it is reported as an undeclared route and also becomes
  // the entity id, rather than counting as empty.
  rn.push_back({.network_id = "N2", .route_id = "  ", .line = 4});  // N2 only in routes.txt
  EXPECT_EQ(of(feed.run().notices, {"NET_002", "NET_003"}),
            (std::vector<Row>{
                {"NET_002", EntityType::Row, nullopt, "route_networks.txt", 3, "network_id", "",
                 nullopt, "route_networks.txt satırında network_id zorunludur."},
                {"NET_003", EntityType::Row, nullopt, "route_networks.txt", 3, "route_id", "",
                 nullopt, "route_networks.txt satırında route_id zorunludur."},
                {"NET_002", EntityType::Row, "  ", "route_networks.txt", 4, "network_id", "N2",
                 nullopt, "'N2' ağ kodu networks.txt'te tanımlı değil."},
                {"NET_003", EntityType::Row, "  ", "route_networks.txt", 4, "route_id", "  ",
                 nullopt, "'  ' hattı routes.txt'te tanımlı değil."},
            }));
}

TEST(FareLegJoinReferences, NetworksAndStopPairs) {
  Feed feed;
  feed.records.routes.push_back({.route_id = "R1", .network_id = "NR"});
  feed.records.stops.push_back({.stop_id = "S1", .location_type = 1u});
  feed.records.stops.push_back({.stop_id = "E1", .location_type = 2u});
  auto& j = feed.records.fare_leg_join_rules;
  j.push_back({.from_network_id = "", .to_network_id = "", .line = 2});
  // NR is declared only through routes.txt's network_id and is accepted; N9 is not declared. Since
  // to_stop_id is set, the empty from_stop_id raises FLJ_003.
  j.push_back({.from_network_id = "NR",
               .to_network_id = "N9",
               .from_stop_id = "",
               .to_stop_id = "S1",
               .line = 3});
  j.push_back({.from_network_id = "NR",
               .to_network_id = "NR",
               .from_stop_id = "E1",
               .to_stop_id = "S9",
               .line = 4});
  EXPECT_EQ(
      of(feed.run().notices, {"FLJ_001", "FLJ_002", "FLJ_003", "FLJ_004"}),
      (std::vector<Row>{
          {"FLJ_001", EntityType::Row, nullopt, "fare_leg_join_rules.txt", 2, "from_network_id", "",
           nullopt, "fare_leg_join_rules.txt satırında from_network_id zorunludur."},
          {"FLJ_002", EntityType::Row, nullopt, "fare_leg_join_rules.txt", 2, "to_network_id", "",
           nullopt, "fare_leg_join_rules.txt satırında to_network_id zorunludur."},
          {"FLJ_002", EntityType::Row, nullopt, "fare_leg_join_rules.txt", 3, "to_network_id", "N9",
           nullopt, "'N9' ağ kodu networks.txt/routes.txt içinde tanımlı değil."},
          {"FLJ_003", EntityType::Row, nullopt, "fare_leg_join_rules.txt", 3, "from_stop_id", "",
           nullopt, "to_stop_id tanımlıyken from_stop_id da zorunludur."},
          {"FLJ_003", EntityType::Row, nullopt, "fare_leg_join_rules.txt", 4, "from_stop_id", "E1",
           "location_type 0 or 1", "'E1' bir durak veya istasyon değil (location_type=2)."},
          {"FLJ_004", EntityType::Row, nullopt, "fare_leg_join_rules.txt", 4, "to_stop_id", "S9",
           nullopt, "'S9' durağı stops.txt'te tanımlı değil."},
      }));
}

// One closed ring (first point repeated), with min/max lon/lat set to the same square.
LocationGeometry square(double west, double south, double size) {
  LocationGeometry g;
  g.rings.push_back({{west, south},
                     {west + size, south},
                     {west + size, south + size},
                     {west, south + size},
                     {west, south}});
  g.min_lon = west;
  g.min_lat = south;
  g.max_lon = west + size;
  g.max_lat = south + size;
  return g;
}

TEST(ZoneOverlap, EdgesAndContainment) {
  const auto big = square(0, 0, 10);
  EXPECT_TRUE(gtfs_pipeline::k4_cross_ref::zones_overlap(big, square(5, 5, 10)));  // edges cross
  EXPECT_TRUE(gtfs_pipeline::k4_cross_ref::zones_overlap(big, square(2, 2, 1)));   // inside
  EXPECT_TRUE(gtfs_pipeline::k4_cross_ref::zones_overlap(square(2, 2, 1), big));
  EXPECT_FALSE(gtfs_pipeline::k4_cross_ref::zones_overlap(big, square(20, 0, 5)));
  // An empty geometry overlaps nothing.
  EXPECT_FALSE(gtfs_pipeline::k4_cross_ref::zones_overlap(big, LocationGeometry{}));
  // A hole is not subtracted: a zone inside the hole still overlaps.
  auto holed = big;
  holed.rings.push_back({{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}});
  EXPECT_TRUE(gtfs_pipeline::k4_cross_ref::zones_overlap(holed, square(4, 4, 1)));

  // The cached answer is the same in either order, and for big rings too.
  LocationGeometry comb;  // a zig-zag band along y = 20, never meeting `big`
  std::vector<Point> ring;
  // x steps by 0.01 up to 10 over 1,001 points, and odd steps rise by 0.5. The top edge returns
  // the same way at y 21 to 21.5, and the ring is closed at the end.
  for (int i = 0; i <= 1000; ++i) ring.push_back({i * 0.01, 20.0 + (i % 2) * 0.5});
  for (int i = 1000; i >= 0; --i) ring.push_back({i * 0.01, 21.0 + (i % 2) * 0.5});
  ring.push_back(ring.front());
  comb.rings.push_back(ring);
  gtfs_pipeline::k4_cross_ref::ZoneOverlapCache cache;
  // This square spans x 5.005 to 8.005 and y 19 to 22, so it cuts the band with no band vertex
  // inside it.
  const auto crossing = square(5.005, 19, 3);  // crosses the band between its vertices
  EXPECT_TRUE(cache.overlap(comb, crossing));
  EXPECT_TRUE(cache.overlap(crossing, comb));
  EXPECT_FALSE(cache.overlap(comb, big));
  // The cached result for the reversed pair must match the direct zones_overlap result.
  EXPECT_EQ(cache.overlap(big, comb), gtfs_pipeline::k4_cross_ref::zones_overlap(big, comb));
}

// Runs the stage with locations.geojson zones in the entity map.
gtfs_pipeline::k4_cross_ref::K4Result run_with_zones(
    const Feed& feed, const std::vector<std::pair<std::string, LocationGeometry>>& zones) {
  const QuietTimers quiet;
  auto k3 = gtfs_pipeline::k3_entity_graph::build(feed.records);
  // Each zone goes into both geojson_ids and geojson_geometries, so the id is declared and its
  // shape is known.
  for (const auto& [id, zone] : zones) {
    k3.entity_map.geojson_ids.insert(id);
    k3.entity_map.geojson_geometries.emplace(id, zone);
  }
  const gtfs_pipeline::recovery::FileAvailability availability{feed.unavailable, nullptr};
  const gtfs_pipeline::WhitespaceRoots roots;
  return gtfs_pipeline::k4_cross_ref::check_cross_references({.records = feed.records,
                                                              .entity_map = k3.entity_map,
                                                              .availability = availability,
                                                              .whitespace_roots = roots});
}

// The window runs from `from` to `to` o'clock on whole hours. pickup and drop_off set the row's
// pickup_type and drop_off_type, and stay unset when not given.
StopTimeFlex window(const std::string& zone, std::uint32_t from, std::uint32_t to,
                    std::optional<std::uint32_t> pickup = std::nullopt,
                    std::optional<std::uint32_t> drop_off = std::nullopt) {
  return {.start_pickup_drop_off_window = Time{from, 0, 0},
          .end_pickup_drop_off_window = Time{to, 0, 0},
          .pickup_type = pickup,
          .drop_off_type = drop_off,
          .location_id = zone};
}

TEST(FlexZoneOverlap, FirstConflictingPairOfEachTripInTripOrder) {
  Feed feed;
  // B rows: 2..5; A rows: 6..8; C rows: 9..10; D rows: 11..12; E rows: 13..14.
  feed.stop_times("B", {"", "", "", ""}, 2);
  feed.stop_times("A", {"", "", ""}, 6);
  feed.stop_times("C", {"", ""}, 9);
  feed.stop_times("D", {"", ""}, 11);
  feed.stop_times("E", {"", ""}, 13);
  // B: Z1 then a group, a disjoint zone, then three mutually conflicting rows.
  feed.flex(2, window("Z1", 8, 10));
  // G1 has no geometry among the injected zones.
  feed.flex(3, window("G1", 8, 10));
  feed.flex(4, window("Z3", 8, 10));
  feed.flex(5, window("Z2", 9, 11));
  // A: the same zone twice, then Z2 whose window only touches Z1's.
  feed.flex(6, window("Z1", 8, 9));
  feed.flex(7, window("Z1", 8, 9));
  // Z2's 9 to 10 window only touches Z1's 8 to 9, and the two Z1 rows are the same zone, so A
  // raises nothing.
  feed.flex(8, window("Z2", 9, 10));
  // C: pickup only against drop-off only.
  feed.flex(9, window("Z1", 8, 10, std::nullopt, 1u));
  feed.flex(10, window("Z2", 8, 10, 1u, std::nullopt));
  // D: both drop off; E: no window on one row.
  feed.flex(11, window("Z1", 8, 10, 1u));
  feed.flex(12, window("Z4", 8, 10, 1u));
  feed.flex(13, window("Z1", 8, 10));
  // This row has no window, so E raises nothing.
  feed.flex(14, StopTimeFlex{.location_id = "Z2"});
  const auto k4 = run_with_zones(feed, {{"Z1", square(0, 0, 10)},
                                        {"Z2", square(5, 5, 10)},
                                        {"Z3", square(50, 50, 1)},
                                        {"Z4", square(2, 2, 1)}});
  const std::string tail =
      " eşzamanlı örtüşüyor: geojson geometrileri kesişiyor, pickup/drop-off "
      "pencereleri çakışıyor ve ikisi de aynı hizmeti sunuyor.";
  // Only B and D get a notice, one each, in the order their rows appear.
  EXPECT_EQ(of(k4.notices, {"STM_060"}),
            (std::vector<Row>{
                {"STM_060", EntityType::Trip, "B", "stop_times.txt", 5, "location_id",
                 "'Z1' ve 'Z2' bölgeleri", nullopt, "'B' seferinde 'Z1' ve 'Z2' bölgeleri" + tail},
                {"STM_060", EntityType::Trip, "D", "stop_times.txt", 12, "location_id",
                 "'Z1' ve 'Z4' bölgeleri", nullopt, "'D' seferinde 'Z1' ve 'Z4' bölgeleri" + tail},
            }));
}

}  // namespace
