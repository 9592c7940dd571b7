#pragma once
// STM_012, STM_020, STM_021, STM_025, STM_026, STM_035, STM_053, OPR_008: one
// segment between consecutive stops at a time, and runs of equal times.
#include <cstdint>
#include <span>

#include "pipeline/k6_analytics/shape_measures.hpp"
#include "pipeline/k6_analytics/speed_and_duration/trip_timing.hpp"

namespace gtfs_pipeline::k6_analytics {

// Kilometres along a polyline (at least two points, with its cumulative
// distances) of the point nearest to (lat, lon); one point gives 0.
double project_arc_km(std::span<const LatLon> polyline, std::span<const double> cum_km, double lat,
                      double lon);
// The same, with the polyline's segment_blocks to pass over the segments that
// cannot be nearest.
double project_arc_km(std::span<const LatLon> polyline, std::span<const double> cum_km,
                      std::span<const SegmentBlock> blocks, double lat, double lon);

// The segment pass of one trip, then OPR_008 and STM_020.
void check_segments(const TripRuleInput& in, SpeedJobState& state, JobNotices& notices,
                    std::uint32_t& counter);

// Runs of equal times, collected per route.
void collect_repeated_times(const TripValues& trip, SpeedJobState& state);
void report_repeated_times(const SpeedJobState& state, JobNotices& notices, std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics
