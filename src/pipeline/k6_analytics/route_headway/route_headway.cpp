#include "pipeline/k6_analytics/route_headway/route_headway.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_route_headway(const JobInput& /*input*/, JobNotices& /*notices*/, std::uint32_t& /*counter*/) {}

}  // namespace gtfs_pipeline::k6_analytics
