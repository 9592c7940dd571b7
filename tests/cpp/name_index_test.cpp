// The name index: its members and, for large feeds, the selection of the trips
// and shapes the findings point at.
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "k4_support.hpp"
#include "pipeline/name_index/name_index.hpp"
#include "pipeline/name_index/selection.hpp"

namespace {

using gtfs_core::Notice;
using gtfs_pipeline::name_index::build_name_index;
using k4_support::Feed;

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Texts = std::vector<std::string>;

// Map keys in the map's own iteration order.
template <typename Map>
std::vector<std::string> keys(const Map& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m) out.push_back(k);
  return out;
}

// Appends one shape point. A sequence of kNoSequence is accepted and is ordered as 0 by the index.
void shape_point(Feed& f, std::uint32_t shape_index, std::uint32_t sequence, double lat,
                 double lon) {
  f.records.shapes.push_back({.shape_pt_lat = lat,
                              .shape_pt_lon = lon,
                              .shape_index = shape_index,
                              .shape_pt_sequence = sequence});
}

// A notice pointing at an entity id and, when given, carrying detail entries such as a "routes"
// list.
Notice referencing(std::optional<std::string> entity,
                   std::map<std::string, std::string> details = {}) {
  Notice n;
  n.entity_id = std::move(entity);
  if (!details.empty()) n.details = gtfs_core::notice::Details(details.begin(), details.end());
  return n;
}

TEST(NameIndex, MembersOfASmallFeed) {
  Feed f;
  f.records.stops.push_back(
      {.stop_lat = 38.5, .stop_lon = 27.25, .stop_id = "S2", .stop_name = "Two"});
  f.records.stops.push_back({.stop_id = "S1", .stop_name = "One"});
  // Only S2, which has both coordinates, enters stop_coords.
  f.records.stops.push_back({.stop_lat = 1.0, .stop_id = "S1"});  // no name: keeps "One"
  f.records.routes.push_back(
      {.route_id = "R1", .route_short_name = "1", .route_long_name = "Long"});
  f.records.routes.push_back({.route_id = "R2", .route_long_name = "Only long"});
  // Routes prefer the short name and fall back to the long name; R3, with neither, gets no entry.
  f.records.routes.push_back({.route_id = "R3"});
  f.trip("T2", "R1", "", "SH1");
  f.trip("T1", "R1", "", "SH1");
  f.trip("T3", "", "", "SH2");
  // T2's later record sets route R2 and headsign South, but its empty shape leaves T2 on SH1.
  f.trip("T2", "R2", "", "");  // a repeated trip_id: the later record wins
  auto& intern = f.records.trip_intern;
  intern.trip_headsign_pool = {"", "North", "South"};
  f.records.trips[0].trip_headsign_idx = 1;
  f.records.trips[3].trip_headsign_idx = 2;
  // T1's index lies outside the pool and T3 keeps its default, so only T2 gets a headsign.
  f.records.trips[1].trip_headsign_idx = 9;  // outside the pool: no headsign
  f.records.trips[0].direction_id = 0;
  f.records.trips[1].direction_id = 1;
  // Directions are kept as text even outside 0 and 1, as T3's 7 shows.
  f.records.trips[2].direction_id = 7;

  auto& st = f.records.stop_times_index;
  st.stop_intern = {"A", "B"};
  using Row = gtfs_pipeline::k2::stop_times::CompactStopTime;
  const auto none = gtfs_pipeline::k2::stop_times::kNoStop;
  // 25:10:30 is written 01:10 because hours wrap past 24 and seconds drop; likewise 359 seconds
  // gives 00:05.
  st.rows = {Row{.stop_idx = 0, .departure = 25 * 3600 + 10 * 60 + 30},
             Row{.stop_idx = 0},
             Row{.stop_idx = 1},
             Row{.stop_idx = none},
             Row{.stop_idx = 0},
             Row{.stop_idx = 1, .departure = gtfs_pipeline::k2::stop_times::kNoTime},
             Row{.stop_idx = 1, .departure = 359},
             Row{.stop_idx = 42, .departure = 5 * 60 + 59}};
  // T1 covers rows 0 to 4: A, A, B, no stop, A becomes A, B, A, since consecutive repeats merge
  // and kNoStop rows drop. T3's first row has no time, so T3 gets no first departure although row
  // 6 has one. ONLY_ST has no trip record, and its stop index 42 lies outside stop_intern, so it
  // gets an empty name. EMPTY has no rows.
  st.trip_ranges = {{"T1", {0, 5}}, {"T3", {5, 7}}, {"ONLY_ST", {7, 8}}, {"EMPTY", {8, 8}}};

  // shape_index values point into shape_ids, so 1 and 2 are SH1 and SH2.
  f.records.shape_ids = {"", "SH1", "SH2"};
  shape_point(f, 2, 2, 2.0, 2.5);
  shape_point(f, 1, 5, 1.5, 1.5);
  shape_point(f, 1, gtfs_pipeline::k2::shapes::kNoSequence, 1.0, 1.0);  // counts as sequence 0
  shape_point(f, 2, 1, std::numeric_limits<double>::quiet_NaN(), 3.0);  // left out

  const auto index = build_name_index({.records = f.records, .final_notices = {}});
  EXPECT_EQ(index.stops, (std::map<std::string, std::string>{{"S1", "One"}, {"S2", "Two"}}));
  EXPECT_EQ(index.stop_coords.size(), 1u);
  EXPECT_EQ(index.stop_coords.at("S2"), (std::pair{38.5, 27.25}));
  EXPECT_EQ(index.routes, (std::map<std::string, std::string>{{"R1", "1"}, {"R2", "Only long"}}));
  EXPECT_EQ(index.trips, (std::map<std::string, std::string>{{"T2", "South"}}));
  EXPECT_EQ(index.trip_routes,
            (std::map<std::string, std::string>{{"T1", "R1"}, {"T2", "R2"}, {"T3", ""}}));
  EXPECT_EQ(index.trip_directions,
            (std::map<std::string, std::string>{{"T1", "1"}, {"T2", "0"}, {"T3", "7"}}));
  EXPECT_EQ(index.trip_first_dep,
            (std::map<std::string, std::string>{{"ONLY_ST", "00:05"}, {"T1", "01:10"}}));
  EXPECT_EQ(index.trip_stops,
            (std::map<std::string, Texts>{
                {"EMPTY", {}}, {"ONLY_ST", {""}}, {"T1", {"A", "B", "A"}}, {"T3", {"B"}}}));
  EXPECT_EQ(index.trip_shapes,
            (std::map<std::string, std::string>{{"T1", "SH1"}, {"T2", "SH1"}, {"T3", "SH2"}}));
  // shape_routes is built from every trip record. SH1 gets R1 with the label for direction 0
  // (trips[0]) and the label for direction 1 (T1), and T3's direction 7 gives an empty label.
  EXPECT_EQ(index.shape_routes,
            (std::map<std::string, Pairs>{{"SH1", {{"R1", "Gidiş"}, {"R1", "Dönüş"}}},
                                          {"SH2", {{"", ""}}}}));
  // shape_trips names the first trip record on each shape, so T2 for SH1.
  EXPECT_EQ(index.shape_trips, (std::map<std::string, std::string>{{"SH1", "T2"}, {"SH2", "T3"}}));
  EXPECT_EQ(index.route_shapes, (std::map<std::string, Texts>{{"", {"SH2"}}, {"R1", {"SH1"}}}));
  // Points are (lat, lon) pairs ordered by sequence, so the no-sequence point comes first; the NaN
  // point is gone.
  EXPECT_EQ(index.shape_coords, (std::map<std::string, std::vector<std::pair<double, double>>>{
                                    {"SH1", {{1.0, 1.0}, {1.5, 1.5}}}, {"SH2", {{2.0, 2.5}}}}));
  EXPECT_FALSE(index.map_data_deferred);
}

// Reaching kDeferredShapePoints points in total defers shape_coords only; trip and shape links
// stay.
TEST(NameIndex, ManyShapePointsDeferTheCoordinatesOnly) {
  Feed f;
  f.records.shape_ids = {"", "SH"};
  f.trip("T", "R", "", "SH");
  for (std::uint32_t i = 0; i < gtfs_pipeline::name_index::kDeferredShapePoints - 1; ++i)
    shape_point(f, 1, i, 1.0, 2.0);
  const auto full = build_name_index({.records = f.records, .final_notices = {}});
  EXPECT_FALSE(full.map_data_deferred);
  EXPECT_EQ(full.shape_coords.at("SH").size(), gtfs_pipeline::name_index::kDeferredShapePoints - 1);
  // This one extra point brings the total to kDeferredShapePoints.
  shape_point(f, 1, 0, 1.0, 2.0);
  const auto deferred = build_name_index({.records = f.records, .final_notices = {}});
  EXPECT_TRUE(deferred.map_data_deferred);
  EXPECT_TRUE(deferred.shape_coords.empty());
  EXPECT_EQ(deferred.trip_shapes.at("T"), "SH");
}

TEST(NameIndexSelection, ReferencedTripsShapesAndRoutes) {
  Feed f;
  f.records.shape_ids = {"", "S"};
  // Trips A, B, C on shape S; only B is referenced: A comes too early.
  f.trip("A", "R0", "", "S");
  f.trip("B", "R0", "", "S");
  f.trip("C", "R0", "", "S");
  // Route R7 is referenced: its first four further shapes enter, no trip does.
  for (int i = 1; i <= 7; ++i) f.trip("Q" + std::to_string(i), "R7", "", "Z" + std::to_string(i));
  f.trip("D", "R8", "", "Y");
  f.trip(" E", "R8", "", "X");
  // The "routes" detail is read as a comma-separated list: spaces are trimmed, the empty item is
  // skipped and the unknown ZZ matches nothing. " E" matches only with its leading space.
  const std::vector<Notice> notices = {
      referencing("B"), referencing(std::nullopt, {{"routes", "R7 ,, ZZ"}, {"ignored", ""}}),
      referencing(" E")};
  const auto selection = gtfs_pipeline::name_index::select_referenced(f.records, notices);
  // The selection adds C, the trip after B on shape S, but not A before it; D and its shape Y stay
  // out.
  EXPECT_EQ(selection.trips, (absl::flat_hash_set<std::string_view>{"B", "C", " E"}));
  EXPECT_EQ(selection.shapes,
            (absl::flat_hash_set<std::string_view>{"S", "Z1", "Z2", "Z3", "Z4", "X"}));

  // With large_feed set, the trip and shape maps cover only the selection, and map data is
  // deferred.
  const auto index =
      build_name_index({.records = f.records, .final_notices = notices, .large_feed = true});
  EXPECT_TRUE(index.map_data_deferred);
  EXPECT_EQ(keys(index.trip_routes), (Texts{" E", "B", "C"}));
  // B, not C, is the trip named for S.
  EXPECT_EQ(index.shape_trips, (std::map<std::string, std::string>{{"S", "B"}, {"X", " E"}}));
  EXPECT_EQ(index.route_shapes.at("R7"), (Texts{"Z1", "Z2", "Z3", "Z4"}));
  EXPECT_EQ(keys(index.shape_routes), (Texts{"S", "X", "Z1", "Z2", "Z3", "Z4"}));
}

TEST(NameIndexSelection, NothingReferencedKeepsOnlyStopsAndRoutes) {
  Feed f;
  f.records.stops.push_back(
      {.stop_lat = 1.0, .stop_lon = 2.0, .stop_id = "S1", .stop_name = "One"});
  f.records.routes.push_back({.route_id = "R", .route_short_name = "R"});
  f.trip("T", "R", "", "SH");
  f.records.shape_ids = {"", "SH"};
  shape_point(f, 1, 1, 1.0, 1.0);
  f.stop_times("T", {"S1"}, 2);
  // Referencing only a stop leaves stops, routes and stop_coords filled and every trip and shape
  // map empty.
  const auto index = build_name_index(
      {.records = f.records, .final_notices = {referencing("S1")}, .large_feed = true});
  EXPECT_EQ(keys(index.stops), Texts{"S1"});
  EXPECT_EQ(keys(index.routes), Texts{"R"});
  EXPECT_EQ(keys(index.stop_coords), Texts{"S1"});
  EXPECT_TRUE(index.trips.empty() && index.trip_routes.empty() && index.trip_directions.empty() &&
              index.trip_first_dep.empty() && index.trip_shapes.empty() &&
              index.trip_stops.empty() && index.shape_routes.empty() && index.shape_trips.empty() &&
              index.route_shapes.empty() && index.shape_coords.empty());
}

}  // namespace
