#include "pipeline/k6_analytics/data_quality/data_quality.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_data_quality(const JobInput& /*input*/, JobNotices& /*notices*/, std::uint32_t& /*counter*/) {}

}  // namespace gtfs_pipeline::k6_analytics
