/*
 * Precomputes, for each shape, its arc measures and the position along it of each stop its trips
 * call at, so later jobs look positions up instead of projecting again. stop_slot_positions first
 * resolves one coordinate per stop slot. build_measured_shapes registers shapes with at least two
 * points and gathers the stop-time rows of their trips. It then fills each shape on the worker
 * pool, each task writing only its own shape. listed_stop binary-searches a shape's slot-sorted
 * stops, and stop_km_along projects on demand when a stop is not listed.
 */
#include "pipeline/k6_analytics/measured_shapes.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

bool by_slot(const StopOnShape& a, const StopOnShape& b) { return a.slot < b.slot; }

}  // namespace

std::vector<std::optional<LatLon>> stop_slot_positions(const k2::EntityRecords& records,
                                                       const StopTimesIndex& stop_times) {
  const auto& source = records.stop_times_index;
  const auto& stops = records.stops;
  const auto& stop_idx = stop_times.stop_of_record;
  // Then placed in record order, so a later record of a stop_id wins.
  const std::size_t last_slot = source.stop_intern.size();
  std::vector<std::optional<LatLon>> positions(last_slot + 1);
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const bool empty_id = stops[i].stop_id.empty();
    // A record whose stop_id no stop_times row uses is skipped, except for the empty id, which
    // still feeds the last slot.
    if (stop_idx[i] == k2::stop_times::kNoStop && !empty_id) continue;
    const auto position = recoverable_stop_coord(stops[i]);
    // A record without a recoverable coordinate leaves any earlier position of its slot in place.
    if (!position) continue;
    if (stop_idx[i] != k2::stop_times::kNoStop) positions[stop_idx[i]] = position;
    if (empty_id) positions[last_slot] = position;
  }
  return positions;
}

const MeasuredShape* MeasuredShapes::find(std::string_view shape_id) const {
  const auto it = by_id.find(shape_id);
  return it == by_id.end() ? nullptr : &shapes[it->second];
}

MeasuredShapes build_measured_shapes(const k2::EntityRecords& records,
                                     const k5_derived::DerivedData& derived,
                                     const StopTimesIndex& stop_times, const ShapeIndex& shapes,
                                     std::vector<std::optional<LatLon>> stop_coords) {
  MeasuredShapes result;
  result.stop_coords = std::move(stop_coords);
  std::vector<std::string_view> shape_ids;
  // Shapes are registered in shape_order so that the index in shapes, by_id and shape_ids stay
  // aligned; a shape under two points has no segment to measure.
  for (const auto shape_id : shapes.shape_order) {
    const auto it = shapes.shape_points.find(shape_id);
    if (it == shapes.shape_points.end() || it->second.size() < 2) continue;
    result.by_id.emplace(shape_id, static_cast<std::uint32_t>(result.shapes.size()));
    // Borrows the shape index's vector, so the ShapeIndex must outlive the result.
    result.shapes.emplace_back().points = &it->second;
    shape_ids.push_back(shape_id);
  }
  // The rows of every trips.txt record that names the shape.
  std::vector<std::vector<const TripRows*>> trips(result.shapes.size());
  const auto& pool = records.trip_intern.shape_id_pool;
  for (const auto& trip : records.trips) {
    if (trip.shape_id_idx == 0) continue;
    const auto s = result.by_id.find(k2::trips::pooled(pool, trip.shape_id_idx));
    if (s == result.by_id.end()) continue;
    // A trip with no stop_times rows adds nothing to its shape.
    if (const TripRows* rows = stop_times.find(trip.trip_id); rows != nullptr)
      trips[s->second].push_back(rows);
  }
  // Each task writes only shapes[s] and reads shared data, so no lock is needed.
  gtfs_platform::worker_pool::for_each_index(result.shapes.size(), [&](std::size_t s) {
    auto& shape = result.shapes[s];
    shape.measures = measure_shape(*shape.points, measured_shape(derived, shape_ids[s]));
    auto& stops = shape.stops;
    // A trip calling at the same stops as the one before it adds no stop.
    const TripRows* previous = nullptr;
    for (const TripRows* rows : trips[s]) {
      // Only the directly preceding trip is compared, so a pattern that recurs after a different
      // one is added again; the sort and unique below remove those repeats.
      if (previous != nullptr && same_stop_sequence(previous->rows, rows->rows)) continue;
      previous = rows;
      for (const auto& row : rows->rows) {
        const std::uint32_t slot = result.slot_of(row.stop_idx);
        // Stops without a coordinate are not listed; stop_km_along then projects from the position
        // the caller passes.
        if (result.stop_coords[slot]) stops.push_back(StopOnShape{.slot = slot});
      }
    }
    // Sorted and made unique by slot so that listed_stop can binary-search, and each slot is
    // projected once.
    std::sort(stops.begin(), stops.end(), by_slot);
    stops.erase(std::unique(stops.begin(), stops.end(),
                            [](const auto& a, const auto& b) { return a.slot == b.slot; }),
                stops.end());
    for (auto& stop : stops) {
      const auto [lat, lon] = *result.stop_coords[stop.slot];
      const ArcPosition at =
          project_arc(*shape.points, shape.measures.cum_km, shape.measures.blocks, lat, lon);
      stop.km = at.km;
      stop.segment = static_cast<std::uint32_t>(at.segment);
    }
  });
  return result;
}

const StopOnShape* listed_stop(const MeasuredShape& shape, std::uint32_t slot) {
  // A binary search whose steps choose by a conditional move, not a branch:
  // every stop of every trip looks its shape's list up.
  std::size_t n = shape.stops.size();
  if (n == 0) return nullptr;
  const StopOnShape* first = shape.stops.data();
  // The loop ends at the last entry whose slot is at or below the target, or at the first entry.
  // For slots {2, 5, 9} and target 5: n=3, half=1, 5<=5 moves first to 5, n=2; then half=1, 9>5
  // stays, n=1; this is a match.
  while (n > 1) {
    const std::size_t half = n / 2;
    first = first[half].slot <= slot ? first + half : first;
    n -= half;
  }
  return first->slot == slot ? first : nullptr;
}

std::optional<double> listed_stop_km(const MeasuredShape& shape, std::uint32_t slot) {
  if (const StopOnShape* stop = listed_stop(shape, slot)) return stop->km;
  return std::nullopt;
}

// Prefers the precomputed km; otherwise it projects `at` onto the shape's points with the same
// measures.
double stop_km_along(const MeasuredShape& shape, std::uint32_t slot, const LatLon& at) {
  if (const auto km = listed_stop_km(shape, slot)) return *km;
  return project_arc_km(*shape.points, shape.measures.cum_km, shape.measures.blocks, at.first,
                        at.second);
}

}  // namespace gtfs_pipeline::k6_analytics
