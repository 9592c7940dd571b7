#include "pipeline/k6_analytics/geo_stops/geo_stops.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_geo_stop_analytics(const JobInput& /*input*/, JobNotices& /*notices*/, std::uint32_t& /*counter*/) {}

}  // namespace gtfs_pipeline::k6_analytics
