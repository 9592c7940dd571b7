/*
 * Returns a default StopTimesResult whatever its arguments: an empty index, no notices, and
 * unavailable left false.
 */
#include "pipeline/k2/stop_times.hpp"

namespace gtfs_pipeline::k2::stop_times {

StopTimesResult validate_stop_times_with_limits(const k1_parse::RawFile& /*file*/,
                                                std::span<const std::uint8_t> /*feed*/,
                                                bool /*has_booking_rules*/,
                                                std::uint64_t* /*byte_budget*/) {
  return {};
}

}  // namespace gtfs_pipeline::k2::stop_times
