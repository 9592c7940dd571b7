#pragma once
// STM_007, STM_008, STM_012, STM_014, STM_020, STM_021, STM_025, STM_026, STM_028, STM_029,
// STM_035, STM_036, STM_053, STM_061, OPR_008: impossible times, durations and speeds of trips.
#include <cstdint>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_speed_and_duration(const JobInput& input, JobNotices& notices, std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics
