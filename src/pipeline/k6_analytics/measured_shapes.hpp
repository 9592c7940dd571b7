#pragma once
// What the speed job and the shape checks derive from each shape, computed
// once per shape on the pool before the jobs start: the shape's measures and
// the position along it of every stop that its trips visit.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k5_derived/derived_data.hpp"
#include "pipeline/k6_analytics/analytics_indexes.hpp"
#include "pipeline/k6_analytics/shape_measures.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"

namespace gtfs_pipeline::k6_analytics {

// A stop of a shape's trips projected onto the shape: its slot (see
// MeasuredShapes), and where it lands (project_arc).
struct StopOnShape {
  std::uint32_t slot = 0;
  std::uint32_t segment = 0;
  double km = 0.0;
};

struct MeasuredShape {
  const std::vector<LatLon>* points = nullptr;  // the shape index's points, at least two
  ShapeMeasures measures;
  // The stops of its trips that have a position, by slot.
  std::vector<StopOnShape> stops;
};

struct MeasuredShapes {
  // Every shape of the shape index with at least two points.
  std::vector<MeasuredShape> shapes;
  absl::flat_hash_map<std::string_view, std::uint32_t> by_id;  // into shapes
  // A stop's position by its slot: the stop index of the stop-times index,
  // and one last slot for rows whose stop lies outside it (the empty stop_id).
  std::vector<std::optional<LatLon>> stop_coords;

  const MeasuredShape* find(std::string_view shape_id) const;
  // Read for every row of every trip on a measured shape: kept inline.
  std::uint32_t slot_of(std::uint32_t stop_idx) const {
    const auto last = static_cast<std::uint32_t>(stop_coords.empty() ? 0 : stop_coords.size() - 1);
    return std::min(stop_idx, last);
  }
};

// The position of every stop slot: that of the last stops.txt record of its
// stop_id with a position (the last slot: of the empty stop_id), if any.
std::vector<std::optional<LatLon>> stop_slot_positions(const k2::EntityRecords& records,
                                                       const StopTimesIndex& stop_times);

MeasuredShapes build_measured_shapes(const k2::EntityRecords& records,
                                     const k5_derived::DerivedData& derived,
                                     const StopTimesIndex& stop_times, const ShapeIndex& shapes,
                                     std::vector<std::optional<LatLon>> stop_coords);

// Kilometres along the shape of the stop at `slot`, which lies at `at`: the
// value listed for it, else projected now.
double stop_km_along(const MeasuredShape& shape, std::uint32_t slot, const LatLon& at);
// The value listed for the stop at `slot`, if any.
std::optional<double> listed_stop_km(const MeasuredShape& shape, std::uint32_t slot);
// The stop at `slot` as listed, or nullptr.
const StopOnShape* listed_stop(const MeasuredShape& shape, std::uint32_t slot);

}  // namespace gtfs_pipeline::k6_analytics
