#include "pipeline/k3_entity_graph/shape_points.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k3_entity_graph {

ShapePointTable build_shapes(std::span<const k2::shapes::ShapePointRecord> points,
                             const k2::shapes::ShapeIdPool& shape_ids) {
  // Count first so that every list is allocated once at its final size.
  std::vector<std::uint32_t> counts(shape_ids.size(), 0);
  for (const auto& point : points)
    if (point.shape_index != 0 && point.shape_index < counts.size()) ++counts[point.shape_index];

  ShapePointTable table;
  std::vector<std::uint32_t> slot(shape_ids.size(), 0);
  for (std::size_t idx = 1; idx < shape_ids.size(); ++idx) {
    if (counts[idx] == 0) continue;
    slot[idx] = static_cast<std::uint32_t>(table.shapes.size());
    table.position.try_emplace(shape_ids[idx], table.shapes.size());
    auto& shape = table.shapes.emplace_back();
    shape.shape_id = shape_ids[idx];
    shape.rows.reserve(counts[idx]);
  }
  for (std::size_t row = 0; row < points.size(); ++row) {
    const auto idx = points[row].shape_index;
    if (idx == 0 || idx >= counts.size()) continue;
    table.shapes[slot[idx]].rows.push_back(static_cast<std::uint32_t>(row));
  }

  const auto by_sequence = [&](std::uint32_t a, std::uint32_t b) {
    return points[a].shape_pt_sequence < points[b].shape_pt_sequence;
  };
  // Each shape is put in order on its own, so the shapes go on the pool.
  gtfs_platform::worker_pool::for_each_index(table.shapes.size(), [&](std::size_t s) {
    auto& rows = table.shapes[s].rows;
    if (!std::is_sorted(rows.begin(), rows.end(), by_sequence))
      std::stable_sort(rows.begin(), rows.end(), by_sequence);
  });
  return table;
}

}  // namespace gtfs_pipeline::k3_entity_graph
