#include "pipeline/k6_analytics/route_trip_quality/route_trip_quality.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_route_trip_quality(const JobInput& /*input*/, JobNotices& /*notices*/, std::uint32_t& /*counter*/) {}

}  // namespace gtfs_pipeline::k6_analytics
