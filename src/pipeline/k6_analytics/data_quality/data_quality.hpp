#pragma once
// Feed-level data quality and feed_info validity (filled by the quality analytics).
#include <cstdint>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_data_quality(const JobInput& input, JobNotices& notices, std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics
