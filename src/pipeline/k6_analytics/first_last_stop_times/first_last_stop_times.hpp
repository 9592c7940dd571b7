#pragma once
// STM_015, STM_016: first or last stop time of a trip without arrival time.
#include <cstdint>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_first_last_stop_times(const JobInput& input, JobNotices& notices,
                                 std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics
