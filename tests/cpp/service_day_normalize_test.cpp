// Trips written past midnight from 00:00 again get increasing times.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pipeline/driver/service_day_normalize.hpp"
#include "platform/internal_error.hpp"

namespace {

using gtfs_pipeline::k2::stop_times::CompactStopTime;
using gtfs_pipeline::k2::stop_times::kBadTime;
using gtfs_pipeline::k2::stop_times::kNoTime;
using gtfs_pipeline::k2::stop_times::StopTimesIndex;
using gtfs_pipeline::service_day_normalize::normalize_service_day;

// Seconds since midnight; hours past 23 are allowed, so hm(24, 10) is 87000, the value 00:10 (600)
// takes after one day's offset of 86400.
constexpr std::uint32_t hm(std::uint32_t h, std::uint32_t m) { return h * 3600 + m * 60; }

// One trip whose rows carry (arrival, departure).
StopTimesIndex one_trip(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& times) {
  StopTimesIndex index;
  for (const auto& [arrival, departure] : times)
    index.rows.push_back(CompactStopTime{.arrival = arrival, .departure = departure});
  // The range appears to be half-open, from row 0 up to but not including times.size(), matching
  // the pairs {2t, 2t + 2} and the out-of-range end 5 used further on.
  index.trip_ranges["T1"] = {0, static_cast<std::uint32_t>(times.size())};
  return index;
}

// Collects the arrivals of all rows in storage order, so one comparison checks the whole trip at
// once.
std::vector<std::uint32_t> arrivals(const StopTimesIndex& index) {
  std::vector<std::uint32_t> out;
  for (const auto& row : index.rows) out.push_back(row.arrival);
  return out;
}

// One table row. hour is the service-day start hour passed to normalize_service_day, and times
// fills both arrival and departure. expected lists the arrivals afterwards, and shifted is the
// expected trip count.
struct Case {
  const char* name;
  std::uint32_t hour;
  std::vector<std::uint32_t> times;  // arrival = departure
  std::vector<std::uint32_t> expected;
  std::uint32_t shifted;
};

// Trace with hour 3: 23:55 (86100) is followed by 00:10 (600), which falls back and lies before
// 03:00. So 86400 is added and the value becomes 87000. Later rows keep the offset even when they
// rise again, so 23:50 becomes 172200. Each further fall back adds another day, and two midnights
// reach 48:30, yet the trip is counted once. A fall back to 04:00 shifts with start hour 6 but not
// with 3, and hour 0 shifts nothing.
TEST(ServiceDayNormalize, ShiftsOnlyEarlyMorningFallBacks) {
  const std::vector<Case> cases = {
      {"past midnight",
       3,
       {hm(23, 40), hm(23, 55), hm(0, 10), hm(0, 25)},
       {85200, 86100, 87000, 87900},
       1},
      {"offset stays once grown",
       3,
       {hm(23, 40), hm(0, 10), hm(23, 50)},
       {85200, 87000, 172200},
       1},
      {"first row has no previous", 3, {hm(0, 10), hm(0, 20)}, {hm(0, 10), hm(0, 20)}, 0},
      {"fall back to 04:00 below hour 6", 6, {hm(23, 50), hm(4, 0)}, {hm(23, 50), hm(28, 0)}, 1},
      {"fall back to 04:00 above hour 3", 3, {hm(23, 50), hm(4, 0)}, {hm(23, 50), hm(4, 0)}, 0},
      {"equal time does not shift", 3, {hm(1, 0), hm(1, 0)}, {hm(1, 0), hm(1, 0)}, 0},
      {"two midnights",
       3,
       {hm(23, 0), hm(1, 0), hm(23, 30), hm(0, 30)},
       {hm(23, 0), hm(25, 0), hm(47, 30), hm(48, 30)},
       1},
      {"hour 0 changes nothing", 0, {hm(23, 40), hm(0, 10)}, {hm(23, 40), hm(0, 10)}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
    // Arrival and departure are set equal, so the checks can show that departures move exactly
    // with arrivals.
    for (auto t : c.times) rows.emplace_back(t, t);
    auto index = one_trip(rows);
    normalize_service_day(index, c.hour);
    EXPECT_EQ(arrivals(index), c.expected) << c.name;
    for (const auto& row : index.rows) EXPECT_EQ(row.arrival, row.departure) << c.name;
    // shifted_trips counts trips, not rows and not midnights.
    EXPECT_EQ(index.shifted_trips, c.shifted) << c.name;
  }
}

TEST(ServiceDayNormalize, DeparturesNeverStartADayAndMarkersStay) {
  // A departure-only row that falls back does not raise the offset; markers
  // are neither read nor changed.
  auto index = one_trip({{hm(23, 50), hm(23, 50)}, {kNoTime, hm(0, 5)}, {kBadTime, kNoTime}});
  normalize_service_day(index, 3);
  EXPECT_EQ(index.rows[1].departure, hm(0, 5));
  EXPECT_EQ(index.rows[2].arrival, kBadTime);
  EXPECT_EQ(index.rows[2].departure, kNoTime);
  // No arrival fell back, so no trip is counted as shifted.
  EXPECT_EQ(index.shifted_trips, 0u);

  // Once shifted, a departure-only row moves with the offset.
  index = one_trip({{hm(23, 50), hm(23, 50)}, {hm(0, 5), hm(0, 6)}, {kNoTime, hm(0, 20)}});
  normalize_service_day(index, 3);
  // The departure-only row takes the same offset as the rest: 1200 + 86400 = 87600, which is
  // hm(24, 20).
  EXPECT_EQ(index.rows[2].departure, hm(24, 20));
}

// Row 1's arrival 100 falls back below kBadTime - 10 and lies before 03:00, so it becomes 100 +
// 86400 = 86500. Its departure kBadTime - 5 would pass the markers after the same offset, so it is
// held at kBadTime - 1 instead.
TEST(ServiceDayNormalize, HugeTimesSaturateBelowTheMarkers) {
  auto index = one_trip({{kBadTime - 10, kBadTime - 10}, {100, kBadTime - 5}});
  normalize_service_day(index, 3);
  EXPECT_EQ(index.rows[1].arrival, 86500u);
  EXPECT_EQ(index.rows[1].departure, kBadTime - 1);
}

TEST(ServiceDayNormalize, ManyTripsAreEachShiftedByTheirOwnRowsAndCountedOnce) {
  // Enough trips to be split among pool jobs; every third one passes midnight.
  constexpr std::uint32_t kTrips = 10'000;
  std::vector<std::string> ids;  // the map's keys view these
  // Every id is made before any key is taken from them, so the vector does not grow and move its
  // strings while the map refers to them.
  for (std::uint32_t t = 0; t < kTrips; ++t) ids.push_back("T" + std::to_string(t));
  StopTimesIndex index;
  for (std::uint32_t t = 0; t < kTrips; ++t) {
    const std::uint32_t second = t % 3 == 0 ? hm(0, 10) : hm(23, 55);
    index.rows.push_back(CompactStopTime{.arrival = hm(23, 40), .departure = hm(23, 40)});
    index.rows.push_back(CompactStopTime{.arrival = second, .departure = second});
    // Trip t owns rows 2t and 2t + 1.
    index.trip_ranges[ids[t]] = {2 * t, 2 * t + 2};
  }
  normalize_service_day(index, 3);
  EXPECT_EQ(index.shifted_trips, (kTrips + 2) / 3);
  for (std::uint32_t t = 0; t < kTrips; ++t) {
    ASSERT_EQ(index.rows[2 * t].arrival, hm(23, 40)) << t;
    // A passing trip's 00:10 becomes 24:10 (87000), while the others keep 23:55. This shows that
    // no offset carries over from one trip to another.
    ASSERT_EQ(index.rows[2 * t + 1].arrival, t % 3 == 0 ? hm(24, 10) : hm(23, 55)) << t;
  }
}

TEST(ServiceDayNormalize, RangeOutsideTheRowsIsAnInternalError) {
  auto index = one_trip({{hm(1, 0), hm(1, 0)}});
  // T2 ends at row 5 while only one row exists, so normalize_service_day throws InternalError.
  index.trip_ranges["T2"] = {0, 5};
  EXPECT_THROW(normalize_service_day(index, 3), gtfs_platform::InternalError);
}

}  // namespace
