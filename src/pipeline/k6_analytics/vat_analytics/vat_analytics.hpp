#pragma once
// The feed as a network: near-copy routes, transfer hubs and termini without
// transfers, isolated stop clusters, trip-duration and route-volume statistics.
#include <cstdint>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_vat_analytics(const JobInput& input, JobNotices& notices, std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics
