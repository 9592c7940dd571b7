/*
 * validate_trips_with_limits here ignores the file, the feed bytes and the byte budget, and
 * returns a default TripsResult.
 */
#include "pipeline/k2/trips.hpp"

namespace gtfs_pipeline::k2::trips {

TripsResult validate_trips_with_limits(const k1_parse::RawFile& /*file*/,
                                       std::span<const std::uint8_t> /*feed*/,
                                       std::uint64_t* /*byte_budget*/) {
  return {};
}

}  // namespace gtfs_pipeline::k2::trips
