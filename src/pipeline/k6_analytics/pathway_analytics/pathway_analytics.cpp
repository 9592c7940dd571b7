#include "pipeline/k6_analytics/pathway_analytics/pathway_analytics.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_pathway_analytics(const JobInput& /*input*/, JobNotices& /*notices*/, std::uint32_t& /*counter*/) {}

}  // namespace gtfs_pipeline::k6_analytics
