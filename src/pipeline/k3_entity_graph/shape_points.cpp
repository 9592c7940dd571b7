#include "pipeline/k3_entity_graph/shape_points.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k3_entity_graph {

namespace {

// The points are split into at most kMaxBlocks blocks of at least
// kMinPointsPerBlock points (or of as many points as there are shape ids).
constexpr std::size_t kMinPointsPerBlock = 65536;
constexpr std::size_t kMaxBlocks = 16;

}  // namespace

ShapePointTable build_shapes(std::span<const k2::shapes::ShapePointRecord> points,
                             const k2::shapes::ShapeIdPool& shape_ids) {
  const std::size_t pool = shape_ids.size();
  // Blocks of consecutive points count their points per shape on the pool,
  // then write their rows from their own offsets: every list is allocated
  // once at its final size and keeps file order. The blocks depend on the
  // input only, and their counts take at most one entry per point.
  const std::size_t blocks =
      std::clamp<std::size_t>(points.size() / std::max(pool, kMinPointsPerBlock), 1, kMaxBlocks);
  const std::size_t per_block = (points.size() + blocks - 1) / blocks;
  const auto each_row = [&](std::size_t block, auto&& visit) {
    const std::size_t end = std::min(points.size(), (block + 1) * per_block);
    for (std::size_t row = block * per_block; row < end; ++row) {
      const auto idx = points[row].shape_index;
      if (idx != 0 && idx < pool) visit(row, idx);
    }
  };
  // counts[b][idx]: the points of shape idx in block b, then the block's first slot.
  std::vector<std::vector<std::uint32_t>> counts(blocks);
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t b) {
    counts[b].assign(pool, 0);
    each_row(b, [&](std::size_t, std::uint32_t idx) { ++counts[b][idx]; });
  });

  ShapePointTable table;
  std::vector<std::uint32_t> slot(pool, 0);
  for (std::size_t idx = 1; idx < pool; ++idx) {
    std::uint32_t total = 0;
    for (auto& block_counts : counts) {
      const std::uint32_t n = block_counts[idx];
      block_counts[idx] = total;
      total += n;
    }
    if (total == 0) continue;
    slot[idx] = static_cast<std::uint32_t>(table.shapes.size());
    table.position.try_emplace(shape_ids[idx], table.shapes.size());
    auto& shape = table.shapes.emplace_back();
    shape.shape_id = shape_ids[idx];
    shape.rows.resize(total);
  }
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t b) {
    each_row(b, [&](std::size_t row, std::uint32_t idx) {
      table.shapes[slot[idx]].rows[counts[b][idx]++] = static_cast<std::uint32_t>(row);
    });
  });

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
