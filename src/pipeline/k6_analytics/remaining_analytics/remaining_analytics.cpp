#include "pipeline/k6_analytics/remaining_analytics/remaining_analytics.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_remaining_analytics(const JobInput& /*input*/, JobNotices& /*notices*/, std::uint32_t& /*counter*/) {}

}  // namespace gtfs_pipeline::k6_analytics
