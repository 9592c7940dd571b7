#pragma once
// Shifts the times of trips written past midnight from 00:00 again by 24 hours.
#include <cstdint>

#include "pipeline/k2/stop_times/stop_times_index.hpp"

namespace gtfs_pipeline::service_day_normalize {

// Nothing happens when start_hour is 0.
void normalize_service_day(k2::stop_times::StopTimesIndex& index, std::uint32_t start_hour);

}  // namespace gtfs_pipeline::service_day_normalize
