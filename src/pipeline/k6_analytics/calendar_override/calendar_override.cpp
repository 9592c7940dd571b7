#include "pipeline/k6_analytics/calendar_override/calendar_override.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_calendar_override_analytics(const JobInput& /*input*/, JobNotices& /*notices*/, std::uint32_t& /*counter*/) {}

}  // namespace gtfs_pipeline::k6_analytics
