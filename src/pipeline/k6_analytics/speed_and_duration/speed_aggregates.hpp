#pragma once
// STM_014, STM_061, STM_007: findings gathered across trips and reported once
// per place after the last trip.
#include <cstdint>
#include <string_view>

#include "pipeline/k6_analytics/speed_and_duration/speed_context.hpp"

namespace gtfs_pipeline::k6_analytics {

void record_over_limit_segment(SpeedJobState& state, const TripValues& trip,
                               std::string_view stop_a, std::string_view stop_b, double speed,
                               std::uint64_t line, std::uint32_t seq_a, std::uint32_t seq_b);

// The fastest pair of non-consecutive stops more than 10 km apart reached
// above the speed limit.
void record_distant_pair(const JobInput& input, const TripValues& trip, SpeedJobState& state);

// Folds the state of a later run of trips into that of the trips before it,
// as if both runs had been checked one after another into `into`. The
// projection cache is not carried over.
void merge_speed_state(SpeedJobState& into, SpeedJobState& later);

void report_over_limit_segments(const SpeedJobState& state, JobNotices& notices,
                                std::uint32_t& counter);
void report_distant_pairs(const SpeedJobState& state, JobNotices& notices, std::uint32_t& counter);
// The held STM_007 notices, or one feed-level notice when there are too many.
void release_departures_before_arrivals(SpeedJobState& state, JobNotices& notices,
                                        std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics
