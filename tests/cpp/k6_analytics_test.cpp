// The analytics stage's shared pieces: indexes, lookups, the projection along
// a shape, speed limits, and the numbering of the joined notices.
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pipeline/k6_analytics/analytics_indexes.hpp"
#include "pipeline/k6_analytics/job_parts.hpp"
#include "pipeline/k6_analytics/k6_analytics.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/measured_shapes.hpp"
#include "pipeline/k6_analytics/notice_join.hpp"
#include "pipeline/k6_analytics/shape_measures.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"
#include "pipeline/k6_analytics/total_order_key.hpp"
#include "pipeline/k6_analytics/speed_and_duration/segment_rules.hpp"
#include "platform/internal_error.hpp"

namespace {

using namespace gtfs_pipeline;
using k2::stop_times::CompactStopTime;
using k2::stop_times::kNoStop;
using k2::stop_times::kNoTime;
using k6_analytics::LatLon;
// A quiet NaN in shape_dist_traveled marks a row without a distance: records_with_trips gives T1's
// second row this value, and the index then reports that row (row 3) as T1's first row without
// distance.
constexpr float kNoDistance = std::numeric_limits<float>::quiet_NaN();
// A NaN coordinate is the non-finite input here: a shape point dropped from its shape, a query
// point whose projection must be NaN on both search paths, and a vertex that leaves a shape
// without blocks.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ProjectArc, NearestSegmentAlongThePolyline) {
  using k6_analytics::project_arc_km;
  // Three points one degree apart along the equator, with cumulative km 0, 10 and 20, so each
  // expected km is read off the fraction of a segment: lon 0.5 is halfway along the first segment,
  // giving 5.
  const std::vector<LatLon> line = {{0.0, 0.0}, {0.0, 1.0}, {0.0, 2.0}};
  const std::vector<double> cum = {0.0, 10.0, 20.0};
  EXPECT_DOUBLE_EQ(project_arc_km(line, cum, 0.0, 0.5), 5.0);
  EXPECT_DOUBLE_EQ(project_arc_km(line, cum, 0.01, 3.0), 20.0);  // beyond the last point
  EXPECT_DOUBLE_EQ(project_arc_km(line, cum, 0.0, 1.0), 10.0);   // tie: the earlier segment
  // The segment comes with it: the earlier of a tie, the last beyond the end.
  EXPECT_EQ(k6_analytics::project_arc(line, cum, {}, 0.0, 1.0).segment, 0u);
  // Past the last point the result clamps to the end of the final segment, index 1 of the two.
  EXPECT_EQ(k6_analytics::project_arc(line, cum, {}, 0.01, 3.0).segment, 1u);
  // A shape of one point has no segment to project onto, so any query gives km 0.
  EXPECT_DOUBLE_EQ(project_arc_km(std::vector<LatLon>{{5.0, 5.0}}, std::vector<double>{0.0}, 1, 1),
                   0.0);
}

// With the segment blocks the projection must land where the segment by
// segment search does, bit for bit: the first of equally near segments.
TEST(ProjectArc, BlocksPassOverOnlySegmentsThatCannotBeNearest) {
  using k6_analytics::project_arc_km;
  // A line east along the equator and back west 0.001° north of it, so that
  // every point near it has a segment within reach on each pass.
  std::vector<LatLon> line;
  // The outbound pass has 401 points at lat 0, lon 0 to 4, one every 0.01°.
  for (int k = 0; k <= 400; ++k) line.emplace_back(0.0, k * 0.01);
  // The return pass has another 401 points at lat 0.001, lon 4 back to 0. That gives 802 points
  // and 801 segments, and segment 400 is the short link between the two passes at lon 4.
  for (int k = 400; k >= 0; --k) line.emplace_back(0.001, k * 0.01);
  std::vector<double> cum = {0.0};
  // Each step adds 1 km, so a km value is a vertex index plus the fraction along the next segment,
  // and the whole line is 801 km.
  for (std::size_t k = 1; k < line.size(); ++k) cum.push_back(cum.back() + 1.0);
  const auto blocks = k6_analytics::segment_blocks(line);
  // With 801 segments this is ceil(801 / kSegmentsPerBlock), written as (segments − 1) /
  // kSegmentsPerBlock + 1. The blocks group consecutive segments, and the last block may be
  // partial.
  ASSERT_EQ(blocks.size(), (line.size() - 2) / k6_analytics::kSegmentsPerBlock + 1);
  // Halfway between the passes both are equally near: the outbound one wins
  // (km 150.5), though the return leg's block is tested first as well.
  EXPECT_DOUBLE_EQ(project_arc_km(line, cum, blocks, 0.0005, 1.505), 150.5);
  // Lat 0.0011 is nearer the return pass, which starts at km 401 for lon 4. At lon x it reaches km
  // 401 + (4 − x)·100 = 801 − 100x, so lon 1.505 gives 801 − 150.5.
  EXPECT_DOUBLE_EQ(project_arc_km(line, cum, blocks, 0.0011, 1.505), 801.0 - 150.5);
  // Segment 399 ends on vertex 400, at km 400. Segment 400 starts there too, and the earlier
  // segment wins the tie.
  EXPECT_DOUBLE_EQ(project_arc_km(line, cum, blocks, 0.0, 4.0), 400.0);  // the turn: first touch
  // A point south-west of the start is nearest to vertex 0, so its projection is km 0.
  EXPECT_DOUBLE_EQ(project_arc_km(line, cum, blocks, -1.0, -1.0), 0.0);
  // A fixed seed makes the random trials repeat exactly, so a failure reported with its lat and
  // lon can be rerun.
  std::uint64_t state = 12345;
  const auto uniform = [&](double low, double high) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // The top 53 bits of the state divided by 2^53 give a fraction in [0, 1), which is then scaled
    // to [low, high).
    return low + (high - low) * static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  // EXPECT_EQ rather than EXPECT_DOUBLE_EQ: the blocked search must give bit-identical km and the
  // same segment as the plain search.
  for (int trial = 0; trial < 2000; ++trial) {
    const double lat = uniform(-0.01, 0.011);
    // Every tenth longitude is rounded to 0.01, so it falls exactly on vertex longitudes, where
    // adjacent segments tie for nearest.
    const double lon = trial % 10 == 0 ? std::round(uniform(-1, 5) * 100) / 100 : uniform(-1, 5);
    const auto by_blocks = k6_analytics::project_arc(line, cum, blocks, lat, lon);
    const auto plain = k6_analytics::project_arc(line, cum, {}, lat, lon);
    EXPECT_EQ(by_blocks.km, plain.km) << lat << "," << lon;
    EXPECT_EQ(by_blocks.segment, plain.segment) << lat << "," << lon;
  }
  // NaN never compares equal, so this checks only that both search paths agree on whether the
  // result is NaN.
  EXPECT_EQ(std::isnan(project_arc_km(line, cum, blocks, kNaN, 1.0)),
            std::isnan(project_arc_km(line, cum, kNaN, 1.0)));
  // A short shape that doubles back, whose last block holds fewer segments.
  std::vector<LatLon> short_line;
  // The outbound leg zigzags between lat 0 and 0.0005 over 11 points. The return leg at lat 0.001
  // adds 11 more, giving 22 points and 21 segments.
  for (int k = 0; k <= 10; ++k) short_line.emplace_back(0.0005 * (k % 2), k * 0.01);
  for (int k = 10; k >= 0; --k) short_line.emplace_back(0.001, k * 0.01);
  // Reuses the first 22 entries of the earlier cumulative km (0 to 21) rather than building a new
  // vector.
  const std::span<const double> short_cum(cum.data(), short_line.size());
  const auto short_blocks = k6_analytics::segment_blocks(short_line);
  ASSERT_FALSE(short_blocks.empty());
  for (int trial = 0; trial < 2000; ++trial) {
    const double lat = uniform(-0.001, 0.002);
    const double lon = trial % 10 == 0 ? std::round(uniform(-0.02, 0.12) * 100) / 100
                                       : uniform(-0.02, 0.12);
    // This is the overload with blocks set against the one without, on a shape whose final block
    // is only partly filled.
    EXPECT_EQ(project_arc_km(short_line, short_cum, short_blocks, lat, lon),
              project_arc_km(short_line, short_cum, lat, lon))
        << lat << "," << lon;
  }
  // A point that is not finite leaves the shape without blocks.
  line[7].second = kNaN;
  // A single NaN longitude makes segment_blocks return no blocks at all, not just drop the
  // segments that touch that point.
  EXPECT_TRUE(k6_analytics::segment_blocks(line).empty());
}

// Every slot is found exactly when listed, at either end of the list and
// between, for lists of every length up to a few searching steps.
TEST(MeasuredShapes, ListedStopFindsExactlyTheListedSlots) {
  // Listed slots are 1, 4, 7, …, i.e. 3i + 1. Probing every slot up to 3·count + 2 tests slots
  // before the first, between listed slots, and after the last.
  for (std::uint32_t count = 0; count <= 9; ++count) {
    k6_analytics::MeasuredShape shape;
    for (std::uint32_t i = 0; i < count; ++i)
      shape.stops.push_back({.slot = 3 * i + 1, .segment = i, .km = 0.5 * i});
    for (std::uint32_t slot = 0; slot <= 3 * count + 2; ++slot) {
      const auto* found = k6_analytics::listed_stop(shape, slot);
      // A slot is listed only when it is 3i + 1 for some i below count. For count 2 that means
      // slots 1 and 4; slot 7 fails 7 < 6.
      if (slot % 3 == 1 && slot < 3 * count) {
        ASSERT_NE(found, nullptr) << count << " " << slot;
        EXPECT_EQ(found->segment, slot / 3);
        // For slot 4 the entry is i = 1, so the km must be 0.5.
        EXPECT_EQ(k6_analytics::listed_stop_km(shape, slot), 0.5 * (slot / 3));
      } else {
        EXPECT_EQ(found, nullptr) << count << " " << slot;
        // An unlisted slot gives both a null pointer and an empty km.
        EXPECT_FALSE(k6_analytics::listed_stop_km(shape, slot));
      }
    }
  }
}

// The keys order every pair of values as std::strong_order does: signed
// zeros, infinities, subnormals and NaNs of either sign included.
TEST(TotalOrderKey, OrdersAsStrongOrder) {
  // The values are listed in ascending strong order, from negative NaN up to positive NaN. It
  // includes −0 before +0 and two close neighbours, 38.00001 and 38.00002.
  const double values[] = {-kNaN,
                           -std::numeric_limits<double>::infinity(),
                           -1e300,
                           -1.5,
                           -std::numeric_limits<double>::denorm_min(),
                           -0.0,
                           0.0,
                           std::numeric_limits<double>::denorm_min(),
                           1e-300,
                           1.5,
                           38.00001,
                           38.00002,
                           std::numeric_limits<double>::infinity(),
                           kNaN};
  // All 196 ordered pairs are compared. Comparing the keys with <=> must give exactly the
  // std::strong_order result of the doubles.
  for (const double a : values)
    for (const double b : values)
      EXPECT_EQ(k6_analytics::total_order_key(a) <=> k6_analytics::total_order_key(b),
                std::strong_order(a, b))
          << a << " " << b;
}

TEST(RecoverableStopCoord, ParsedFirstThenBothRawCells) {
  // This helper builds a stop with the parsed lat and lon plus the raw "stop_lat" and "stop_lon"
  // text cells that recovery falls back on.
  const auto stop = [](std::optional<double> lat, std::optional<double> lon, std::string raw_lat,
                       std::string raw_lon) {
    k2::stops::StopRecord s;
    s.stop_lat = lat;
    s.stop_lon = lon;
    s.row_map.emplace("stop_lat", std::move(raw_lat));
    s.row_map.emplace("stop_lon", std::move(raw_lon));
    return s;
  };
  using k6_analytics::recoverable_stop_coord;
  // When both parsed values are present they win, and the raw cells "9" are ignored.
  EXPECT_EQ(recoverable_stop_coord(stop(1.0, 2.0, "9", "9")), (LatLon{1.0, 2.0}));
  // When a parsed value is missing, both raw cells are used, even though the parsed lon 2.0
  // exists. Surrounding spaces and tabs are accepted.
  EXPECT_EQ(recoverable_stop_coord(stop(std::nullopt, 2.0, " 41.0 ", "\t29.0")),
            (LatLon{41.0, 29.0}));
  // A leading sign, an exponent and a bare leading dot all parse.
  EXPECT_EQ(recoverable_stop_coord(stop(std::nullopt, 2.0, "+1e1", "-.5")), (LatLon{10.0, -0.5}));
  // Non-finite words, text, an empty cell, trailing characters and a doubled sign all make
  // recovery fail.
  for (const char* bad : {"inf", "NaN", "abc", "", "1.0x", "++1"})
    EXPECT_FALSE(recoverable_stop_coord(stop(std::nullopt, 2.0, bad, "29.0"))) << bad;
  // With no parsed values and no raw cells, there is nothing to recover.
  EXPECT_FALSE(recoverable_stop_coord(k2::stops::StopRecord{}));
}

TEST(SkipLabels, EachLabelOnceInInsertionOrder) {
  std::vector<std::string> skipped;
  // The repeat of "K6::B" is dropped. "k6::b" differs only in case and is kept as a separate
  // label.
  for (const char* label : {"K6::B", "K6::A", "K6::B", "k6::b"})
    k6_analytics::mark_skipped_check(skipped, label);
  EXPECT_EQ(skipped, (std::vector<std::string>{"K6::B", "K6::A", "k6::b"}));
}

// This fixture describes trips through stop_times rows given as [begin, end) ranges: T1 has rows
// 0–1, T2 rows 2–4, T3 row 5, and T4 the empty range 6–6. T5 and T6 exist only as trip records.
// Stop slot 2 holds the empty id.
k2::EntityRecords records_with_trips() {
  k2::EntityRecords r;
  auto& index = r.stop_times_index;
  index.stop_intern = {"S1", "S2", ""};
  index.rows = {
      // T1: shape A, first departure absent, second row without distance.
      CompactStopTime{.stop_idx = 0,
                      .arrival = kNoTime,
                      .departure = kNoTime,
                      .stop_sequence = 1,
                      .shape_dist_traveled = 0.f,
                      .row = 2},
      CompactStopTime{.stop_idx = 1,
                      .arrival = 100,
                      .departure = 100,
                      .stop_sequence = 2,
                      .shape_dist_traveled = kNoDistance,
                      .row = 3},
      // T2: shape A, a stop without id and the missing marker; all distances.
      CompactStopTime{.stop_idx = 0,
                      .arrival = 50,
                      .departure = 60,
                      .stop_sequence = 1,
                      .shape_dist_traveled = 1.f,
                      .row = 4},
      CompactStopTime{.stop_idx = 2,
                      .arrival = 70,
                      .departure = 70,
                      .stop_sequence = 2,
                      .shape_dist_traveled = 2.f,
                      .row = 5},
      CompactStopTime{.stop_idx = kNoStop,
                      .arrival = 80,
                      .departure = 80,
                      .stop_sequence = 3,
                      .shape_dist_traveled = 3.f,
                      .row = 6},
      // T3: shape B.
      CompactStopTime{.stop_idx = 0, .arrival = 5, .departure = 5, .stop_sequence = 1, .row = 7},
  };
  // The map lists T2 first, and T4's range is empty. The index still orders trips by where their
  // rows begin.
  index.trip_ranges = {{"T2", {2, 5}}, {"T1", {0, 2}}, {"T3", {5, 6}}, {"T4", {6, 6}}};
  // Pool index 0 is the empty shape id, so T5, with index 0, has no shape.
  r.trip_intern.shape_id_pool = {"", "A", "B"};
  r.trip_intern.route_id_pool = {"", "RAIL", "BUS", "MISSING"};
  const auto trip = [](std::string id, std::uint32_t shape, std::uint32_t route) {
    k2::trips::TripRecord t;
    t.trip_id = std::move(id);
    t.shape_id_idx = shape;
    t.route_id_idx = route;
    return t;
  };
  // T6 uses the route whose type is missing. T5 has a rail route but no shape and no stop times.
  r.trips = {trip("T1", 1, 1), trip("T2", 1, 2), trip("T3", 2, 1), trip("T5", 0, 1),
             trip("T6", 2, 3)};
  const auto route = [](std::string id, std::optional<std::uint32_t> type) {
    k2::routes::RouteRecord rr;
    rr.route_id = std::move(id);
    rr.route_type = type;
    return rr;
  };
  // Only the route with type 117 puts its trips in the rail index. 118 and a missing type do not
  // (see RailTripsAndShapes).
  r.routes = {route("RAIL", 117), route("BUS", 118), route("MISSING", std::nullopt)};
  return r;
}

// This exercises the trip views, the per-trip first departure and first row without distance, the
// shapes serving each stop, and stop id lookup.
TEST(AnalyticsIndexes, TripViewsInRowOrderWithTheirLookups) {
  const auto records = records_with_trips();
  auto index = k6_analytics::build_stop_times_index(records);
  k6_analytics::add_shape_lookups(index);
  std::vector<std::string_view> order;
  for (const auto& trip : index.trips) order.push_back(trip.trip_id);
  // T1, T2, T3, T4: the order of their first rows (0, 2, 5, 6), not the order of the range map.
  EXPECT_EQ(order, (std::vector<std::string_view>{"T1", "T2", "T3", "T4"}));
  EXPECT_EQ(index.find("T2")->rows.size(), 3u);
  EXPECT_EQ(index.find("T9"), nullptr);
  // T1's first row has no departure, so T1 has no entry here rather than a later row's time.
  EXPECT_FALSE(index.trip_first_departure.contains("T1"));
  // T2's value is the departure, 60, not the arrival, 50.
  EXPECT_EQ(index.trip_first_departure.at("T2"), 60u);
  // The value is the row field of the stop time (3), not its position in the index.
  EXPECT_EQ(index.trip_first_row_without_distance.at("T1"), 3u);
  EXPECT_FALSE(index.trip_first_row_without_distance.contains("T2"));
  // T3's row omits shape_dist_traveled, and the index counts it as a row without distance.
  EXPECT_EQ(index.trip_first_row_without_distance.at("T3"), 7u);
  const auto shapes_at = [&](std::uint32_t stop_idx) {
    const auto shapes = index.shapes_at(stop_idx);
    return std::vector<std::string_view>(shapes.begin(), shapes.end());
  };
  // T1 and T2 (shape A) and T3 (shape B) all stop at slot 0. Each shape appears once.
  EXPECT_EQ(shapes_at(0), (std::vector<std::string_view>{"A", "B"}));
  EXPECT_EQ(shapes_at(1), (std::vector<std::string_view>{"A"}));
  // The empty stop_id of the pool, and no stop at all.
  EXPECT_TRUE(shapes_at(2).empty());
  EXPECT_TRUE(shapes_at(kNoStop).empty());
  EXPECT_EQ(index.stop_id_of(kNoStop), "");
  // Slot 3 lies past the three interned ids, so, like kNoStop, it maps to the empty id.
  EXPECT_EQ(index.stop_id_of(3), "");
  EXPECT_EQ(index.stop_id_of(1), "S2");

  auto broken = records_with_trips();
  // A range ending at row 9 of a 6-row index must fail loudly as an internal error.
  broken.stop_times_index.trip_ranges["T9"] = {5, 9};
  EXPECT_THROW(k6_analytics::build_stop_times_index(broken), gtfs_platform::InternalError);
}

TEST(AnalyticsIndexes, ShapesAtAStopByTextWhereverTheirTextsLie) {
  // Pool order is not text order, and T2's shape repeats T1's text at
  // another place of the pool: stop 0 has each text once, in text order.
  auto records = records_with_trips();
  // Texts "Z" at pool slots 1 and 3 and "A" at slot 2. T1 stays at 1, T2 moves to 3 and T3 uses 2,
  // so all three meet at stop 0.
  records.trip_intern.shape_id_pool = {"", "Z", "A", "Z"};
  records.trips[1].shape_id_idx = 3;
  auto index = k6_analytics::build_stop_times_index(records);
  k6_analytics::add_shape_lookups(index);
  const auto shapes = index.shapes_at(0);
  EXPECT_EQ(std::vector<std::string_view>(shapes.begin(), shapes.end()),
            (std::vector<std::string_view>{"A", "Z"}));
}

TEST(AnalyticsIndexes, StopSlotPositionsTakeTheLastRecordWithAPosition) {
  k2::EntityRecords r;
  auto& index = r.stop_times_index;
  index.stop_intern = {"S1", "S2", ""};
  // Maps each interned id to its slot, so stop records can be matched to slots by id.
  for (std::uint32_t i = 0; i < index.stop_intern.size(); ++i)
    index.stop_index.emplace(index.stop_intern[i], i);
  const auto stop = [](std::string id, std::optional<double> lat) {
    k2::stops::StopRecord s;
    s.stop_id = std::move(id);
    s.stop_lat = lat;
    s.stop_lon = lat;
    return s;
  };
  // S9 has no slot. The last S2 record lacks a position, so S2 keeps the earlier 3.0. The empty id
  // gets 5.0.
  r.stops = {stop("S1", 1.0), stop("S2", 3.0), stop("", 5.0), stop("S9", 7.0),
             stop("S2", std::nullopt)};
  // Enough records of S1 to span several lookup blocks: the last one wins.
  for (int i = 0; i < 40'000; ++i) r.stops.push_back(stop("S1", 10.0 + i));
  // S1's last record is 10 + 39 999 = 40 009. The fourth entry is the extra slot for rows outside
  // the pool.
  const auto positions =
      k6_analytics::stop_slot_positions(r, k6_analytics::build_stop_times_index(r));
  // S1, S2, the empty id in the pool, then the slot of rows outside it.
  EXPECT_EQ(positions, (std::vector<std::optional<LatLon>>{
                           LatLon{40'009.0, 40'009.0}, LatLon{3.0, 3.0}, LatLon{5.0, 5.0},
                           LatLon{5.0, 5.0}}));
}

TEST(AnalyticsIndexes, ShapePointsSkipMissingCoordinates) {
  k2::EntityRecords r;
  r.shape_ids = {"", "A", "B"};
  // shape_index selects an id in shape_ids.
  const auto point = [](std::uint32_t shape, double lat, double lon, std::uint32_t seq) {
    k2::shapes::ShapePointRecord p;
    p.shape_index = shape;
    p.shape_pt_lat = lat;
    p.shape_pt_lon = lon;
    p.shape_pt_sequence = seq;
    return p;
  };
  // Index 7 lies past shape_ids and comes out under the empty id. The point with a NaN latitude
  // leaves shape B with no points.
  r.shapes = {point(1, 3.0, 3.0, 2),  point(1, 1.0, 5.0, 1),
              point(1, 2.0, 0.0, 1),  point(1, 9.0, 9.0, k2::shapes::kNoSequence),
              point(2, kNaN, 1.0, 1), point(7, 4.0, 4.0, 1)};
  const auto index = k6_analytics::build_shape_index(r);
  using Points = std::vector<std::pair<double, double>>;
  // Points of A sort by sequence. The kNoSequence point comes first, and the two with sequence 1
  // keep their input order.
  EXPECT_EQ(index.shape_points.at("A"), (Points{{9.0, 9.0}, {1.0, 5.0}, {2.0, 0.0}, {3.0, 3.0}}));
  EXPECT_FALSE(index.shape_points.contains("B"));
  EXPECT_EQ(index.shape_points.at(""), (Points{{4.0, 4.0}}));
  // The box spans every kept point of A: lat 1 to 9, lon 0 to 9.
  const auto box = index.shape_bbox.at("A");
  EXPECT_EQ(std::vector<double>({box.min_lat, box.max_lat, box.min_lon, box.max_lon}),
            std::vector<double>({1.0, 9.0, 0.0, 9.0}));
  // Only shapes that kept points appear here. B is absent.
  EXPECT_EQ(index.shape_order, (std::vector<std::string_view>{"A", ""}));
}

TEST(AnalyticsIndexes, RailTripsAndShapes) {
  // The index holds views into the records, which must outlive it.
  const auto records = records_with_trips();
  const auto rail = k6_analytics::build_rail_index(records);
  // T5 counts as rail through its route alone, without stop times or a shape. T6's route has no
  // type and does not count.
  EXPECT_EQ(rail.trip_ids, (absl::flat_hash_set<std::string_view>{"T1", "T3", "T5"}));
  // Rail shapes come from T1 and T3. T5's empty shape id is not added.
  EXPECT_EQ(rail.shape_ids, (absl::flat_hash_set<std::string_view>{"A", "B"}));
}

TEST(SharedLookups, FutureOnlyGtfsJpFeeds) {
  k5_derived::ServiceDates dates;
  // A service with no dates must not make the feed look as if it has a past date.
  dates["EMPTY"];
  dates["S"].insert(20250602);
  dates["T"].insert(20250610);
  using k6_analytics::gtfs_jp_future_only_date;
  // Every date lies after today, so the result is future-only, with the earliest date, 20250602.
  const auto ahead = gtfs_jp_future_only_date(true, dates, 20250601);
  EXPECT_TRUE(ahead.future_only);
  EXPECT_EQ(ahead.date, 20250602u);
  // Today equal to the earliest date is no longer future-only.
  EXPECT_FALSE(gtfs_jp_future_only_date(true, dates, 20250602).future_only);
  // A today of 0 gives false, even though every date lies after it.
  EXPECT_FALSE(gtfs_jp_future_only_date(true, dates, 0).future_only);
  // Feeds that are not GTFS-JP are never future-only here.
  EXPECT_FALSE(gtfs_jp_future_only_date(false, dates, 20250601).future_only);
}

TEST(AnalyticsStage, JoinedNoticesAreNumberedFromOneInJobOrder) {
  auto records = records_with_trips();
  const auto frequency = [](std::string trip, std::uint32_t headway) {
    k2::frequencies::FrequencyRecord f;
    f.trip_id = std::move(trip);
    f.headway_secs = headway;
    return f;
  };
  // Headways of 60 and 20 000 seconds on T1 and T2 each produce one FRQ notice.
  records.frequencies = {frequency("T1", 60), frequency("T2", 20000)};
  const k5_derived::DerivedData derived;
  const gtfs_config::ValidatorConfig config;
  const recovery::FileNameSet present = {"trips.txt", "stop_times.txt", "routes.txt",
                                         "frequencies.txt"};
  const std::vector<std::string> unavailable;
  // The availability lists the four files as present and none as unavailable.
  const recovery::FileAvailability availability{unavailable, &present};
  const auto result = k6_analytics::run_analytics(
      {.records = records, .derived = derived, .config = config, .availability = availability});
  std::vector<std::string> ids;
  for (const auto& notice : result.notices)
    if (notice.rule_id.starts_with("FRQ")) ids.push_back(notice.id);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(result.notices.front().id.substr(0, 3), "k6/");
  // FRQ_010 comes before FRQ_006: notices follow job order, not rule code order.
  EXPECT_TRUE(ids[0].starts_with("k6/FRQ_010#") && ids[1].starts_with("k6/FRQ_006#"));
  // Numbering runs over the whole joined list, so the i-th notice ends in #(i + 1) whatever its
  // rule.
  for (std::size_t i = 0; i < result.notices.size(); ++i)
    EXPECT_TRUE(result.notices[i].id.ends_with("#" + std::to_string(i + 1)))
        << result.notices[i].id;
}

TEST(AnalyticsStage, JoinKeepsListOrderAcrossBlocksAndEmptyLists) {
  // Lists of several blocks' length, with empty lists first, between and last.
  const std::vector<std::pair<std::string, std::size_t>> sizes = {
      {"A", 0}, {"B", 5000}, {"C", 0}, {"D", 3}, {"E", 8200}, {"F", 0}};
  // Every notice carries the placeholder "#7", which the join must replace. The message records
  // each notice's position in its own list.
  std::vector<k6_analytics::JobNotices> lists;
  for (const auto& [rule, size] : sizes) {
    auto& list = lists.emplace_back();
    for (std::size_t i = 0; i < size; ++i) {
      auto& notice = list.emplace_back();
      notice.rule_id = rule;
      notice.id = "k6/" + rule + "#7";
      notice.message = std::to_string(i);
    }
  }
  const auto joined = k6_analytics::join_numbered(std::move(lists));
  // The sizes add up to 5000 + 3 + 8200 = 13 203. Empty lists add nothing.
  ASSERT_EQ(joined.size(), 13'203u);
  std::size_t n = 0;
  for (const auto& [rule, size] : sizes)
    for (std::size_t i = 0; i < size; ++i, ++n) {
      // The id number is the position in the joined list, and the message shows order was kept
      // within each list.
      ASSERT_EQ(joined[n].id, "k6/" + rule + "#" + std::to_string(n + 1));
      ASSERT_EQ(joined[n].message, std::to_string(i));
    }
  // No lists give an empty result.
  EXPECT_TRUE(k6_analytics::join_numbered({}).empty());
}

TEST(AnalyticsStage, BatchesOfThreeJobsGiveTheSameJoinedList) {
  auto records = records_with_trips();
  k2::frequencies::FrequencyRecord frequency;
  frequency.trip_id = "T1";
  frequency.headway_secs = 60;
  records.frequencies = {frequency};
  const k5_derived::DerivedData derived;
  const gtfs_config::ValidatorConfig config;
  const std::vector<std::string> unavailable;
  // No present-file set is given here, unlike the stage test above.
  const recovery::FileAvailability availability{unavailable, nullptr};
  const auto run = [&](std::uint64_t rows) {
    // Only record_count changes between the two runs. The rest of the input is shared.
    records.stop_times_index.record_count = rows;
    std::vector<std::string> out;
    for (const auto& notice : k6_analytics::run_analytics({.records = records,
                              .derived = derived,
                              .config = config,
                              .availability = availability})
                                  .notices)
      out.push_back(notice.id + " " + notice.observed_value.value_or(""));
    return out;
  };
  const auto one_scope = run(15'000'000);
  auto batches = run(15'000'001);
  ASSERT_FALSE(one_scope.empty());
  // Only the row count in the feed-size finding differs.
  for (auto& line : batches)
    if (line.ends_with(" 15000001")) line.replace(line.size() - 8, 8, "15000000");
  // The replaced text is the last 8 characters, "15000001", i.e. the count echoed in the feed-size
  // finding. After that, every id and observed value must match.
  EXPECT_EQ(one_scope, batches);
}

TEST(JobParts, PartsJoinInOrderNumberedAfterTheJobsOwnNotices) {
  // Parts with 2, 0 and 3 notices after a job that already numbered one.
  const std::vector<std::string> codes[] = {
      {"VAT_002", "VAT_001"}, {}, {"VAT_007", "VAT_005", "VAT_007"}};
  k6_analytics::JobNotices notices;
  std::uint32_t counter = 0;
  // The job's own notice takes #1 and leaves the counter at 1.
  notices.push_back(k6_analytics::k6_notice(counter, {.code = "VAT_006"}));
  k6_analytics::run_parts_in_order(
      std::size(codes),
      [&](std::size_t part, k6_analytics::JobNotices& list, std::uint32_t& part_counter) {
        for (const auto& code : codes[part])
          list.push_back(k6_analytics::k6_notice(part_counter, {.code = code}));
      },
      notices, counter);
  std::vector<std::string> ids;
  for (const auto& notice : notices) ids.push_back(notice.id);
  // Part 1 is empty, and the repeated VAT_007 of part 2 is numbered twice, at #4 and #6.
  EXPECT_EQ(ids, (std::vector<std::string>{"k6/VAT_006#1", "k6/VAT_002#2", "k6/VAT_001#3",
                                           "k6/VAT_007#4", "k6/VAT_005#5", "k6/VAT_007#6"}));
  // The job's counter ends at the total, so later notices continue from 7.
  EXPECT_EQ(counter, 6u);
}

}  // namespace
