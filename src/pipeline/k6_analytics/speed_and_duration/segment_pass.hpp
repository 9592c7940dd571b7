#pragma once
// The judging half of the segment rules: one pass over a range of a trip's
// consecutive-row segments that records which notices the range makes and
// what it adds to the trip's totals, without making the notices. A long trip
// is judged in parts side by side; the parts' records then join in row order.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "pipeline/k6_analytics/speed_and_duration/trip_timing.hpp"

namespace gtfs_pipeline::k6_analytics {

inline constexpr double kMinutesPerHour = 60.0;

// stop_sequence as written in notices: 0 when the row has none.
inline std::uint32_t seq_or_zero(std::uint32_t sequence) {
  return sequence == k2::stop_times::kNoSequence ? 0 : sequence;
}

// Segments longer than this are reported (STM_026): 50 km, or the configured
// distance on rail routes.
double long_segment_km(const TripRuleInput& in);

// The notices of one segment, in the order a segment can make them.
enum class SegmentFinding : std::uint8_t {
  ZeroTimeTooFar,  // STM_012: no time between whole minutes (value: km)
  SameStopTwice,   // STM_035
  SamePlace,       // STM_021
  ShortTime,       // STM_025 (seconds)
  LongSegment,     // STM_026 (value: km)
  Impossible,      // STM_012 (value: km/h)
};

// A notice to make about the segment from row `row` to the next one.
struct SegmentEvent {
  std::uint32_t row = 0;
  SegmentFinding finding = SegmentFinding::ShortTime;
  std::uint32_t seconds = 0;
  double value = 0;
};

// A segment between two rows timed to the second and covered in no time; the
// farthest of a trip, the first among equals, is reported once (STM_020).
struct ZeroTimeCandidate {
  std::string_view stop_a;
  std::string_view stop_b;
  double km = 0;
  std::uint64_t line = 0;
  std::uint32_t seq_a = 0;
  std::uint32_t seq_b = 0;
};

// What a range of segments adds to the trip's totals.
struct SegmentTally {
  std::uint32_t bad = 0;
  std::uint32_t unexplained = 0;
  double highest = 0.0;
  std::optional<std::uint64_t> highest_line;
  std::vector<std::pair<std::string_view, std::string_view>> bad_segments;
  std::optional<ZeroTimeCandidate> zero_time;
};

struct SegmentPart {
  std::vector<SegmentEvent> events;
  SegmentTally tally;
};
// Empties the part and keeps its buffers.
void clear_part(SegmentPart& part);

// Judges the segments that start at rows [first, last) of the trip. The
// distances go through the state's cache, segments over the limit into its
// places.
void judge_segments(const TripRuleInput& in, std::size_t first, std::size_t last,
                    SpeedJobState& state, SegmentPart& part);

// Adds the tally of the part after `into`'s, as if judged in one pass.
void join_tally(SegmentTally& into, const SegmentTally& later);

}  // namespace gtfs_pipeline::k6_analytics
