#include "pipeline/k6_analytics/calendar_analytics/calendar_analytics.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_calendar_analytics(const JobInput& /*input*/, JobNotices& /*notices*/, std::uint32_t& /*counter*/) {}

}  // namespace gtfs_pipeline::k6_analytics
