#pragma once
// Service calendar analytics: few active days, gaps, end dates, exceptions and
// the feed's state relative to today.
#include <cstdint>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_calendar_analytics(const JobInput& input, JobNotices& notices, std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics
