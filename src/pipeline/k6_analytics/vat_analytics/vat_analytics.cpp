#include "pipeline/k6_analytics/vat_analytics/vat_analytics.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_vat_analytics(const JobInput& /*input*/, JobNotices& /*notices*/, std::uint32_t& /*counter*/) {}

}  // namespace gtfs_pipeline::k6_analytics
