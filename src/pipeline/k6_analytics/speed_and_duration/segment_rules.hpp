#pragma once
// STM_012, STM_020, STM_021, STM_025, STM_026, STM_035, STM_053, OPR_008: one
// segment between consecutive stops at a time, and runs of equal times.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pipeline/k6_analytics/shape_measures.hpp"
#include "pipeline/k6_analytics/speed_and_duration/segment_pass.hpp"
#include "pipeline/k6_analytics/speed_and_duration/trip_timing.hpp"

namespace gtfs_pipeline::k6_analytics {

// In how many parts check_segments judges a trip of this many rows.
std::size_t segment_part_count(std::size_t rows);

// The segment pass of one trip, then OPR_008 and STM_020. A long trip is
// judged and its notices made in parts side by side; `parts` keeps the
// buffers of the parts from trip to trip.
void check_segments(const TripRuleInput& in, SpeedJobState& state, JobNotices& notices,
                    std::uint32_t& counter, std::vector<SegmentPart>& parts);

// Runs of equal times, collected per route.
void collect_repeated_times(const TripValues& trip, SpeedJobState& state);
void report_repeated_times(const SpeedJobState& state, JobNotices& notices, std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics
