#pragma once
// The feed as a network: near-copy routes, transfer hubs and termini without
// transfers, isolated stop clusters, trip-duration and route-volume statistics.
#include <cstdint>
#include <span>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

// The job's rule groups, in the order their notices take; the stage may run
// them on their own.
std::span<const JobGroup> vat_analytics_groups();

// Every rule group, side by side, their lists joined in order.
void check_vat_analytics(const JobInput& input, JobNotices& notices, std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics
