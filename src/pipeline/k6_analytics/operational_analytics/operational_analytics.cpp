#include "pipeline/k6_analytics/operational_analytics/operational_analytics.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_operational_analytics(const JobInput& /*input*/, JobNotices& /*notices*/, std::uint32_t& /*counter*/) {}

}  // namespace gtfs_pipeline::k6_analytics
