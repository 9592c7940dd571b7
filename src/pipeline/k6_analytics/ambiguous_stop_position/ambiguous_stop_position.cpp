#include "pipeline/k6_analytics/ambiguous_stop_position/ambiguous_stop_position.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_shp022(const JobInput& /*input*/, JobNotices& /*notices*/, std::uint32_t& /*counter*/) {}

}  // namespace gtfs_pipeline::k6_analytics
