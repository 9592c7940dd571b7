#pragma once
// STM_007, STM_008, STM_028, STM_029: a trip's times without coordinates.
#include <cstdint>

#include "pipeline/k6_analytics/speed_and_duration/speed_context.hpp"

namespace gtfs_pipeline::k6_analytics {

struct TripRuleInput {
  const JobInput& job;
  const SpeedTables& tables;
  const TripValues& trip;
};

// Departures before arrivals, held back in the state until the job ends.
void hold_departures_before_arrivals(const TripRuleInput& in, SpeedJobState& state,
                                     std::uint32_t& counter);
void check_trip_duration(const TripRuleInput& in, JobNotices& notices, std::uint32_t& counter);
void check_time_running_backwards(const TripRuleInput& in, JobNotices& notices,
                                  std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics
