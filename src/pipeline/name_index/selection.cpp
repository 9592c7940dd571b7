/*
 * Picks the trips and shapes that a list of notices points at, for narrowing the name index of a
 * large feed. Every entity id and every trimmed comma-separated part of every detail value counts
 * as a reference. Shapes are then chosen from the shape points, trips by their own id or shape,
 * and each referenced route adds a few more shapes.
 */
#include "pipeline/name_index/selection.hpp"

#include <map>

#include "platform/unicode.hpp"

namespace gtfs_pipeline::name_index {

std::optional<std::string_view> trip_shape(const k2::EntityRecords& records,
                                           const k2::trips::TripRecord& trip) {
  const auto& pool = records.trip_intern.shape_id_pool;
  // Index 0 stands for no shape; an index past the pool or an empty text also yields none.
  if (trip.shape_id_idx == 0 || trip.shape_id_idx >= pool.size() || pool[trip.shape_id_idx].empty())
    return std::nullopt;
  return std::string_view(pool[trip.shape_id_idx]);
}

Selection select_referenced(const k2::EntityRecords& records,
                            const std::vector<gtfs_core::Notice>& notices) {
  // Every entity id as written, and every comma-separated part of every
  // detail value, trimmed.
  absl::flat_hash_set<std::string_view> referenced;
  for (const auto& n : notices) {
    if (n.entity_id) referenced.insert(*n.entity_id);
    if (!n.details) continue;
    for (const auto& [key, value] : *n.details) {
      const std::string_view text = value;
      // Running while start <= size reads the last part too: "a, b," gives "a" and "b", and the
      // empty part after the trailing comma is skipped.
      for (std::size_t start = 0; start <= text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const auto part = gtfs_platform::trim_white_space(text.substr(start, comma - start));
        if (!part.empty()) referenced.insert(part);
        start = comma + 1;
      }
    }
  }

  Selection selection;
  // narrowed is set even with no references, and then no trip or shape passes.
  selection.narrowed = true;
  if (!referenced.empty()) {
    // Points are tested by shape, not one by one: the answer is the same.
    std::vector<bool> tested(records.shape_ids.size(), false);
    bool outside_pool_tested = false;
    for (const auto& point : records.shapes) {
      std::string_view shape_id;
      if (point.shape_index < records.shape_ids.size()) {
        if (tested[point.shape_index]) continue;
        tested[point.shape_index] = true;
        shape_id = records.shape_ids[point.shape_index];
      } else {
        // All points outside the shape pool share the empty id, so it is tested once.
        if (outside_pool_tested) continue;
        outside_pool_tested = true;
      }
      if (referenced.contains(shape_id)) selection.shapes.insert(shape_id);
    }
  }

  for (const auto& trip : records.trips) {
    const auto shape = trip_shape(records, trip);
    const bool selected =
        referenced.contains(trip.trip_id) ||
        (shape && (referenced.contains(*shape) || selection.shapes.contains(*shape)));
    if (!selected) continue;
    selection.trips.insert(trip.trip_id);
    // A selected trip brings its shape along, whatever made it selected.
    if (shape) selection.shapes.insert(*shape);
  }

  if (!referenced.empty()) {
    std::map<std::string_view, unsigned> added_by_route;
    const auto& routes = records.trip_intern.route_id_pool;
    for (const auto& trip : records.trips) {
      const std::string_view route = k2::trips::pooled(routes, trip.route_id_idx);
      if (!referenced.contains(route)) continue;
      const auto shape = trip_shape(records, trip);
      if (!shape || selection.shapes.contains(*shape)) continue;
      auto& added = added_by_route[route];
      // Routes are taken in trip order; a referenced route adds at most kShapesPerReferencedRoute
      // shapes not yet selected, and these add no trips.
      if (added < kShapesPerReferencedRoute) {
        selection.shapes.insert(*shape);
        ++added;
      }
    }
  }
  return selection;
}

}  // namespace gtfs_pipeline::name_index
