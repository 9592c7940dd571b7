/*
 * Judges a trip's consecutive-row segments over a range of rows, writing each finding as an event
 * in a part and its counts into the part's tally. judge_segments measures each segment as a
 * straight line through stop_distance_km on the given state, and also along the trip's measured
 * shape when it has one. Segments over the limit are added to that state through
 * record_over_limit_segment. judge_segments only appends, so a reused part needs clear_part first.
 * join_tally then folds the tallies of later parts into earlier ones, in row order, so several
 * parts give the totals of one pass.
 */
#include "pipeline/k6_analytics/speed_and_duration/segment_pass.hpp"

#include <algorithm>
#include <cmath>

#include "pipeline/k6_analytics/speed_and_duration/speed_aggregates.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using k2::stop_times::usable_time;

constexpr double kLongSegmentKm = 50.0;
constexpr double kZeroDistanceKm = 1e-6;
constexpr double kMinShapeBaseKm = 0.05;
constexpr double kShapeDetourFactor = 4.0;
constexpr double kZeroTimeCandidateKm = 0.2;
constexpr std::uint32_t kShortSegmentSeconds = 10;
constexpr double kImpossibleKmh = 700.0;

}  // namespace

// Rail routes take the configured distance; every other route type takes 50 km.
double long_segment_km(const TripRuleInput& in) {
  return is_rail_route_type(in.trip.route_type) ? in.job.config.rail_stop_distance_km
                                                : kLongSegmentKm;
}

// The vectors are cleared, not replaced, so their capacity carries over to the next trip that
// reuses this part.
void clear_part(SegmentPart& part) {
  part.events.clear();
  auto& tally = part.tally;
  tally.bad = 0;
  tally.unexplained = 0;
  tally.highest = 0.0;
  tally.highest_line.reset();
  tally.bad_segments.clear();
  tally.zero_time.reset();
}

void judge_segments(const TripRuleInput& in, std::size_t first, std::size_t last,
                    SpeedJobState& state, SegmentPart& part) {
  const auto& trip = in.trip;
  const auto& index = in.job.stop_times;
  auto& tally = part.tally;

  // The trip's shape, when it can measure distances along it.
  const auto& measured = in.job.measured_shapes;
  const MeasuredShape* shape = nullptr;
  if (!trip.shape_id.empty()) shape = measured.find(trip.shape_id);
  // The last row placed on the shape: the next segment starts at it.
  std::size_t projected_row = trip.rows.size();
  double projected_km = 0.0;
  const double far_km = long_segment_km(in);

  // The i + 1 bound stops a range whose last runs to the end of the rows. An empty range, with
  // first equal to last, does nothing.
  for (std::size_t i = first; i < last && i + 1 < trip.rows.size(); ++i) {
    const auto& a = trip.rows[i];
    const auto& b = trip.rows[i + 1];
    // A segment is skipped when either time is unusable or the arrival comes before the departure,
    // so t below is never negative.
    if (!usable_time(a.departure) || !usable_time(b.arrival) || b.arrival < a.departure) continue;
    const auto row = static_cast<std::uint32_t>(i);
    const auto& coord_a = trip.row_coords[i];
    const auto& coord_b = trip.row_coords[i + 1];

    // Two cases for zero time. If either time is not a whole minute, the rows are timed to the
    // second and the segment becomes the STM_020 candidate only when it is strictly farther than
    // the current one, so the first of equal distances stays. Otherwise, reach is the km covered
    // in one minute at the limit: at 90 km/h it is 1.5 km, so a 2 km segment gives ZeroTimeTooFar.
    // An unlocated pair has d = 0 and is never a candidate.
    if (b.arrival == a.departure) {
      const bool located = coord_a && coord_b;
      const double d =
          located ? stop_distance_km(state, in.tables, a.stop_idx, b.stop_idx, *coord_a, *coord_b)
                  : 0.0;
      const double reach = trip.speed_limit_kmh / kMinutesPerHour;
      if (a.departure % kSecondsPerMinute != 0 || b.arrival % kSecondsPerMinute != 0) {
        if (located && d > kZeroTimeCandidateKm && (!tally.zero_time || d > tally.zero_time->km))
          tally.zero_time =
              ZeroTimeCandidate{index.stop_id_of(a.stop_idx), index.stop_id_of(b.stop_idx), d,
                                b.row, seq_or_zero(a.stop_sequence), seq_or_zero(b.stop_sequence)};
      } else if (d >= reach) {
        part.events.push_back({row, SegmentFinding::ZeroTimeTooFar, 0, d});
      }
      continue;
    }

    // Segments with time but a missing coordinate are not judged further.
    if (!coord_a || !coord_b) continue;
    const std::uint32_t t = b.arrival - a.departure;
    // h is the straight-line distance. The along-shape distance s replaces it only when s is above
    // 1e-6 and at most 4 × max(h, 0.05). For example, with h = 1 km, s = 3 km gives a segment of 3
    // km, while s = 5 km is rejected and 1 km stays. A NaN h takes s as it is.
    const double h = stop_distance_km(state, in.tables, a.stop_idx, b.stop_idx, *coord_a, *coord_b);
    double segment = h;
    if (shape != nullptr) {
      const double pa = projected_row == i
                            ? projected_km
                            : stop_km_along(*shape, measured.slot_of(a.stop_idx), *coord_a);
      const double pb = stop_km_along(*shape, measured.slot_of(b.stop_idx), *coord_b);
      projected_row = i + 1;
      projected_km = pb;
      const double s = std::fabs(pa - pb);
      if (s > kZeroDistanceKm && s <= kShapeDetourFactor * std::max(h, kMinShapeBaseKm))
        segment = std::isnan(h) ? s : std::max(h, s);
    }
    // A zero-length segment ends its checks here: SameStopTwice if both rows name the same stop
    // id, otherwise SamePlace.
    if (segment < kZeroDistanceKm) {
      const bool same_stop = index.stop_id_of(a.stop_idx) == index.stop_id_of(b.stop_idx);
      part.events.push_back(
          {row, same_stop ? SegmentFinding::SameStopTwice : SegmentFinding::SamePlace, 0, 0.0});
      continue;
    }
    if (t < kShortSegmentSeconds) part.events.push_back({row, SegmentFinding::ShortTime, t, 0.0});
    // Length is tested on the straight line h, but the notice carries the shape-aware length.
    if (h > far_km) part.events.push_back({row, SegmentFinding::LongSegment, 0, segment});
    const double hours = static_cast<double>(t) / kSecondsPerHourF;
    // This test uses the straight line, a lower bound on the distance. For example, 12 km in 60 s
    // gives 720 km/h. That counts as bad and unexplained and skips the limit check below, so the
    // segment is not also recorded as over the limit.
    if (h / hours > kImpossibleKmh) {
      part.events.push_back({row, SegmentFinding::Impossible, 0, h / hours});
      ++tally.bad;
      ++tally.unexplained;
      continue;
    }
    // The limit check uses the shape-aware length. A segment over the limit stays unexplained
    // unless the trip has a join file whose own limit covers the speed.
    const double speed = segment / hours;
    if (speed > trip.speed_limit_kmh) {
      const std::string_view stop_a = index.stop_id_of(a.stop_idx);
      const std::string_view stop_b = index.stop_id_of(b.stop_idx);
      record_over_limit_segment(state, trip, stop_a, stop_b, speed, b.row,
                                seq_or_zero(a.stop_sequence), seq_or_zero(b.stop_sequence));
      if (!trip.join_file || trip.join_speed_limit_kmh < speed) ++tally.unexplained;
      // A strict comparison keeps the first row among equal highest speeds, which join_tally also
      // keeps.
      if (speed > tally.highest) {
        tally.highest = speed;
        tally.highest_line = b.row;
      }
      ++tally.bad;
      tally.bad_segments.emplace_back(stop_a, stop_b);
    }
  }
}

// Counts add up, and bad_segments are appended after the earlier part's. Because the highest speed
// and the zero-time candidate also use strict comparisons, the result matches one pass only when
// parts are joined in row order.
void join_tally(SegmentTally& into, const SegmentTally& later) {
  into.bad += later.bad;
  into.unexplained += later.unexplained;
  // The first of equal highest speeds and of equal farthest candidates stays.
  if (later.highest > into.highest) {
    into.highest = later.highest;
    into.highest_line = later.highest_line;
  }
  into.bad_segments.insert(into.bad_segments.end(), later.bad_segments.begin(),
                           later.bad_segments.end());
  if (later.zero_time && (!into.zero_time || later.zero_time->km > into.zero_time->km))
    into.zero_time = later.zero_time;
}

}  // namespace gtfs_pipeline::k6_analytics
