#include "pipeline/k6_analytics/stops_far_from_shape/stops_far_from_shape.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_shp012(const JobInput& /*input*/, JobNotices& /*notices*/, std::uint32_t& /*counter*/) {}

}  // namespace gtfs_pipeline::k6_analytics
