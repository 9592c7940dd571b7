#pragma once
// stop_times rows as compact records grouped by trip, with per-trip lookups.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

namespace gtfs_pipeline::k2::stop_times {

// Time markers of CompactStopTime: no time, and a time that did not parse.
inline constexpr std::uint32_t kNoTime = std::numeric_limits<std::uint32_t>::max();
inline constexpr std::uint32_t kBadTime = kNoTime - 1;
inline constexpr std::uint32_t kNoStop = std::numeric_limits<std::uint32_t>::max();

struct CompactStopTime {
  std::uint32_t stop_idx = kNoStop;
  std::uint32_t arrival = kNoTime;
  std::uint32_t departure = kNoTime;
  std::uint32_t stop_sequence = std::numeric_limits<std::uint32_t>::max();
  float shape_dist_traveled = std::numeric_limits<float>::quiet_NaN();
  std::uint32_t row = 0;
};

// Half-open range [first, second) of a trip's rows.
using RowRange = std::pair<std::uint32_t, std::uint32_t>;

struct StopTimesIndex {
  std::vector<CompactStopTime> rows;
  absl::flat_hash_map<std::string, RowRange> trip_ranges;
  absl::flat_hash_map<std::string, absl::flat_hash_set<std::uint32_t>> trip_stop_set;
  std::vector<std::string> stop_intern;
  std::uint64_t record_count = 0;
  std::uint32_t shifted_trips = 0;
};

}  // namespace gtfs_pipeline::k2::stop_times
