#pragma once
// How routes and services lie over the calendar and over shapes: routes
// without weekend service, long gaps in a service's dates, and routes that
// run both ways on one shape.
#include <cstdint>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

// Each check under its own timer, in the order weekend, gaps, shapes.
void check_route_service_patterns(const JobInput& input, JobNotices& notices,
                                  std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics
