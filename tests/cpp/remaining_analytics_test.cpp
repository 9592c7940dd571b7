// The largest analytics job: its letter-case predicates, the stop-to-polyline
// distance, the sort key of its texts, and the fixed order in which its groups
// append their notices.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pipeline/k6_analytics/job_table.hpp"
#include "pipeline/k6_analytics/k6_analytics.hpp"
#include "pipeline/k6_analytics/shared_indexes.hpp"
#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"
#include "pipeline/k6_analytics/remaining_analytics/remaining_analytics.hpp"
#include "platform/text_order_key.hpp"
#include "pipeline/k6_analytics/shape_measures.hpp"
#include "platform/haversine.hpp"

namespace {

using namespace gtfs_pipeline;
using k6_analytics::LatLon;

TEST(LetterCase, CapitalsAndLowerCaseAmongOtherMarks) {
  struct Case {
    const char* text;
    bool caps;
    bool lower;
  };
  const Case cases[] = {
      {"A.B C 1D EFGHI", true, false},  // nine capitals, marks and digits ignored
      {"İSTANBUL", true, false},        // the dotted capital I is upper case
      {"ABCD", false, false},           // four capitals are not enough
      {"AB 12 CD", false, false},      {"ABCDEf", false, false},  // one lower-case letter spoils it
      {"ABCDEF", true, false},         {"abc", false, true},
      {"ab1", false, false},           {"abC", false, false},
      {"ılık şehir", false, true},     {"東京駅前", false, false},  // letters without case
      {"12345", false, false},         {"", false, false},
      {"ǅABCDE", false, false},  // title case is neither
  };
  for (const auto& c : cases) {
    EXPECT_EQ(k6_analytics::is_all_caps(c.text), c.caps) << c.text;
    EXPECT_EQ(k6_analytics::is_all_lower(c.text), c.lower) << c.text;
  }
}

TEST(SegMinDist, NearestPointOfThePolylineOrTheEarlyExit) {
  using k6_analytics::seg_min_dist_km;
  const double kx = 111.0 * std::cos(40.0 * gtfs_platform::kRadiansPerDegree);
  const std::vector<LatLon> one = {{40.0, 30.0}};
  EXPECT_DOUBLE_EQ(seg_min_dist_km(one, 40.01, 30.0, kx, 1e9),
                   gtfs_platform::haversine_km(40.01, 30.0, 40.0, 30.0));
  // A stop north of the middle of an east-west line is measured to the foot of the perpendicular.
  const std::vector<LatLon> line = {{40.0, 30.0}, {40.0, 30.1}, {40.0, 30.2}};
  EXPECT_NEAR(seg_min_dist_km(line, 40.003, 30.15, kx, 0.0),
              gtfs_platform::haversine_km(40.003, 30.15, 40.0, 30.15), 1e-9);
  // Within the bound the answer is 0 at once.
  EXPECT_EQ(seg_min_dist_km(line, 40.0005, 30.05, kx, 0.01), 0.0);
  // Beyond the line's end: its last point.
  EXPECT_NEAR(seg_min_dist_km(line, 40.0, 30.3, kx, 0.0),
              gtfs_platform::haversine_km(40.0, 30.3, 40.0, 30.2), 1e-9);
  // A NaN point changes nothing.
  const std::vector<LatLon> with_nan = {
      {40.0, 30.0}, {std::nan(""), 30.05}, {40.0, 30.0}, {40.0, 30.1}};
  EXPECT_NEAR(seg_min_dist_km(with_nan, 40.001, 30.05, kx, 0.0),
              gtfs_platform::haversine_km(40.001, 30.05, 40.0, 30.05), 1e-9);
}

// With the segment blocks, and with any segment searched first, the answer is
// the segment-by-segment one, bit for bit: the first nearest point of a shape
// that doubles back on itself, or 0 when any segment comes within the bound.
TEST(SegMinDist, BlocksPassOverOnlySegmentsThatCannotBeNearest) {
  using k6_analytics::seg_min_dist_km;
  std::vector<LatLon> line;
  for (int k = 0; k <= 300; ++k) line.emplace_back(40.0 + 0.0001 * (k % 3), 30.0 + k * 0.001);
  for (int k = 300; k >= 0; --k) line.emplace_back(40.002, 30.0 + k * 0.001);
  const auto blocks = k6_analytics::segment_blocks(line);
  ASSERT_FALSE(blocks.empty());
  std::uint64_t state = 99;
  const auto uniform = [&](double low, double high) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return low + (high - low) * static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int trial = 0; trial < 2000; ++trial) {
    const double lat = uniform(39.99, 40.012);
    const double lon = trial % 7 == 0 ? line[trial % line.size()].second : uniform(29.9, 30.4);
    const double kx = 111.0 * std::cos(lat * gtfs_platform::kRadiansPerDegree);
    const double e = trial % 3 == 0 ? 0.0 : uniform(0.0, 0.05);
    const double plain = seg_min_dist_km(line, lat, lon, kx, e);
    EXPECT_EQ(seg_min_dist_km(line, blocks, lat, lon, kx, e), plain)
        << lat << "," << lon << "," << e;
    // A segment searched first, wherever it lies, changes nothing either.
    const std::size_t segments = line.size() - 1;
    for (const std::size_t hint : {std::size_t{0}, std::size_t{1}, trial % segments,
                                   segments - 1, segments, k6_analytics::kNoSegmentHint}) {
      EXPECT_EQ(seg_min_dist_km(line, {}, lat, lon, kx, e, hint), plain) << trial << " " << hint;
      EXPECT_EQ(seg_min_dist_km(line, blocks, lat, lon, kx, e, hint), plain)
          << trial << " " << hint;
    }
  }
}

// Ordering by key, and by bytes only on equal keys, is the byte order of the
// texts: ends inside the first eight bytes, zero bytes, bytes above 0x7f.
TEST(TextOrderKey, KeyThenBytesIsTheByteOrder) {
  using namespace std::string_view_literals;
  const std::vector<std::string_view> texts = {
      ""sv,         "\0"sv,        "a"sv,         "a\0"sv,       "a\0b"sv,     "ab"sv,
      "abcdefgh"sv, "abcdefg\0"sv, "abcdefgh\0"sv, "abcdefghi"sv, "abcdefgi"sv, "b"sv,
      "\x7f"sv,     "\x80"sv,      "\xff"sv,      "a\xff"sv,
      "\xff\xff\xff\xff\xff\xff\xff\xffz"sv};
  for (const auto a : texts)
    for (const auto b : texts) {
      const auto ka = gtfs_platform::leading_bytes_key(a);
      const auto kb = gtfs_platform::leading_bytes_key(b);
      EXPECT_EQ(ka != kb ? ka < kb : a < b, a < b) << testing::PrintToString(std::string(a))
                                                   << " " << testing::PrintToString(std::string(b));
    }
}

k2::stops::StopRecord stop(std::string id, double lat, double lon) {
  k2::stops::StopRecord s;
  s.stop_id = std::move(id);
  s.stop_lat = lat;
  s.stop_lon = lon;
  return s;
}

TEST(RemainingAnalytics, GroupsAppendInTheirFixedOrderWithTheJobCounter) {
  k2::EntityRecords records;
  records.stops = {stop("S1", 40.0, 30.0), stop("S2", 41.0, 30.0)};
  auto& index = records.stop_times_index;
  index.stop_intern = {"S1"};
  index.stop_id_set = {"S1"};
  index.rows = {k2::stop_times::CompactStopTime{
                    .stop_idx = 0, .arrival = 100, .departure = 100, .stop_sequence = 1, .row = 2},
                k2::stop_times::CompactStopTime{
                    .stop_idx = 0, .arrival = 200, .departure = 200, .stop_sequence = 2, .row = 3}};
  index.trip_ranges = {{"T1", {0, 2}}};
  records.trip_intern.route_id_pool = {"", "R1"};
  k2::trips::TripRecord trip;
  trip.trip_id = "T1";
  trip.route_id_idx = 1;
  records.trips = {trip};
  k2::routes::RouteRecord route;
  route.route_id = "R1";
  records.routes = {route};
  k2::transfers::TransferRecord transfer;
  transfer.transfer_type = 2;
  transfer.min_transfer_time = 700;
  records.transfers = {transfer};

  const k5_derived::DerivedData derived;
  const gtfs_config::ValidatorConfig config;
  const std::vector<std::string> unavailable;
  const recovery::FileAvailability availability{unavailable, nullptr};
  const auto indexes = k6_analytics::build_shared_indexes(records, derived, config);
  const k6_analytics::JobInput input{records,
                                     derived,
                                     config,
                                     0,
                                     availability,
                                     indexes.stop_times,
                                     indexes.shapes,
                                     indexes.rail,
                                     indexes.measured_shapes,
                                     &indexes.network,
                                     &indexes.remaining};
  k6_analytics::JobNotices notices;
  std::uint32_t counter = 0;
  k6_analytics::check_remaining_analytics(input, notices, counter);

  std::vector<std::string> ids;
  for (const auto& n : notices) ids.push_back(n.id);
  // Coordinates (after the cluster group), routes without shapes (after the
  // one-way routes), unused stops, missing headsigns, night trips, transfers.
  EXPECT_EQ(ids, (std::vector<std::string>{"k6/GEO_013#1", "k6/RTS_017#2", "k6/STP_020#3",
                                           "k6/DQ_020#4", "k6/OPR_009#5", "k6/OPR_014#6"}));
  EXPECT_EQ(counter, 6u);

  // The stage runs the groups of some jobs on their own: its list still
  // holds every queued job's notices, each job run whole, in job order.
  std::vector<std::string> whole;
  for (const auto& job : k6_analytics::analytics_jobs()) {
    if (!k6_analytics::job_queued(job, availability)) continue;
    k6_analytics::JobNotices own;
    std::uint32_t own_counter = 0;
    job.run(input, own, own_counter);
    for (const auto& n : own) whole.push_back(std::string(n.rule_id) + " " + n.message);
  }
  std::vector<std::string> staged;
  for (const auto& n : k6_analytics::run_analytics({.records = records,
                                                    .derived = derived,
                                                    .config = config,
                                                    .availability = availability})
                           .notices)
    staged.push_back(std::string(n.rule_id) + " " + n.message);
  EXPECT_EQ(staged, whole);
  EXPECT_GT(staged.size(), 6u);
}

}  // namespace
