#pragma once
// Plane sweep over segments (after Shamos and Hoey) that finds two segments
// crossing properly, and on its way reports which segments hold given query
// points in their interior.
//
// Events come in lexicographic order of (x, y): a segment is active from its
// smaller end point to its larger one, so a vertical segment is swept from
// its lower end to its upper end. While no two active segments cross, the
// active ones are totally ordered from below to above (segments that lie on
// one line are ordered by their position in the input), and if any two
// segments cross, two of them cross that are neighbours in this order at
// some point no later than the leftmost crossing point is reached. Each pair
// that becomes neighbours is tested with segments_cross, so the sweep finds
// a crossing exactly when there is one, in O(n log n).
//
// All decisions are orientation signs, which must be exact: the callers
// check orientation_is_exact on every point first.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "pipeline/k1_parse/geojson/polygon_primitives.hpp"

namespace gtfs_pipeline::k1_parse {

// A segment with two distinct end points, in any order.
struct SweepSegment {
  Point a;
  Point b;
};

struct SweepCallbacks {
  // Segments `lower` and `upper` (indexes into the segments) became
  // neighbours, `lower` directly below `upper`. Optional.
  std::function<void(std::uint32_t lower, std::uint32_t upper)> on_neighbours;
  // Query point `query` lies in the interior of segment `segment` (an end
  // point equal to the query point does not count); returning true stops
  // the sweep. Optional; without it the query points are not looked at.
  std::function<bool(std::uint32_t query, std::uint32_t segment)> on_incidence;
};

struct SweepOutcome {
  enum class Kind { kFinished, kCrossing, kStopped };
  Kind kind = Kind::kFinished;
  // kCrossing: the two segments that cross properly (first below second).
  // kStopped: the query point and the segment of the stopping incidence.
  std::uint32_t first = 0;
  std::uint32_t second = 0;
};

// Sweeps until the first proper crossing between neighbours, until
// on_incidence asks to stop, or to the end. Every incidence reported is
// real; when the sweep finishes, every incidence has been reported.
SweepOutcome sweep_segments(std::span<const SweepSegment> segments, std::span<const Point> queries,
                            const SweepCallbacks& callbacks);

// Most segments that sweep_setting_aside takes out before it gives up.
inline constexpr std::size_t kMaxSetAsideSegments = 8;

struct SetAsideOutcome {
  SweepOutcome outcome;              // of the last sweep, in the caller's ids
  std::vector<std::uint32_t> aside;  // caller's ids taken out, in the order found
  bool gave_up = false;              // more than kMaxSetAsideSegments were needed
};

// Sweeps segments[k] (the caller's id ids[k]); callbacks receive the
// caller's ids. When two segments cross and set_aside(first, second) is
// true, both are taken out and the rest is swept again, so that a few
// segments allowed to cross (such as the closing edge of an open ring) do
// not hide the others; the caller tests the ones taken out on their own.
SetAsideOutcome sweep_setting_aside(
    std::span<const std::uint32_t> ids, std::span<const SweepSegment> segments,
    std::span<const Point> queries, const SweepCallbacks& callbacks,
    const std::function<bool(std::uint32_t, std::uint32_t)>& set_aside);

}  // namespace gtfs_pipeline::k1_parse
