#include "pipeline/k6_analytics/speed_and_duration/speed_and_duration.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_speed_and_duration(const JobInput& /*input*/, JobNotices& /*notices*/, std::uint32_t& /*counter*/) {}

}  // namespace gtfs_pipeline::k6_analytics
