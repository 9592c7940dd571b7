#pragma once
// The two groups of the stop geography job.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

// Within 0.1 degree of latitude 0 and longitude 0.
constexpr bool near_null_island(double lat, double lon) {
  constexpr double kNearZeroDegrees = 0.1;
  return (lat < 0 ? -lat : lat) < kNearZeroDegrees && (lon < 0 ? -lon : lon) < kNearZeroDegrees;
}

// In how many parts side by side a pass over this many stops runs: one part
// per processor, each of at least 16384 stops, one part below twice that.
std::size_t stop_parts(std::size_t stops);

// stop_name when present, else stop_id.
inline std::string_view display_name_of(const k2::stops::StopRecord& stop) {
  return stop.stop_name ? std::string_view(*stop.stop_name) : std::string_view(stop.stop_id);
}

// Stops at one place or closer than the configured distance.
void check_close_stop_pairs(const JobInput& input, JobNotices& notices, std::uint32_t& counter);

// Median distance, spread, regional bounds and precision of the stop positions.
void check_stop_spread(const JobInput& input, JobNotices& notices, std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics
