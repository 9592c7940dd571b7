/*
 * Builds a static packed R-tree over the caller's boxes. Boxes with NaN bounds are dropped, and
 * the rest are put in sort-tile-recursive order. They are copied into items, with their original
 * indexes in ids. Then they are summarised level by level into one box per kBoxIndexFanout nodes
 * until a level has at most that many.
 */
#include "pipeline/k1_parse/geojson/polygon_box_index.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace gtfs_pipeline::k1_parse {
namespace {

// A NaN makes every comparison in boxes_overlap false, so such a box would overlap every query.
bool has_nan(const Box& b) {
  return std::isnan(b.min_x) || std::isnan(b.min_y) || std::isnan(b.max_x) || std::isnan(b.max_y);
}

// Starting from a default Box (min at infinity, max at minus infinity), the first widen sets the
// bounds exactly.
void widen(Box& into, const Box& b) {
  into.min_x = std::min(into.min_x, b.min_x);
  into.min_y = std::min(into.min_y, b.min_y);
  into.max_x = std::max(into.max_x, b.max_x);
  into.max_y = std::max(into.max_y, b.max_y);
}

// One box per consecutive group of kBoxIndexFanout boxes.
std::vector<Box> group_boxes(const std::vector<Box>& boxes) {
  // Ceiling division: 40 boxes give 3 groups, the last covering boxes 32 to 39.
  std::vector<Box> out((boxes.size() + kBoxIndexFanout - 1) / kBoxIndexFanout);
  for (std::size_t i = 0; i < boxes.size(); ++i) widen(out[i / kBoxIndexFanout], boxes[i]);
  return out;
}

}  // namespace

BoxIndex build_box_index(const std::vector<Box>& boxes) {
  std::vector<std::uint32_t> order;
  order.reserve(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (!has_nan(boxes[i])) order.push_back(static_cast<std::uint32_t>(i));
  }
  // Sort-tile-recursive packing: vertical slices by min_x, each slice sorted
  // by min_y, then consecutive runs of kBoxIndexFanout form the leaves.
  auto by_x = [&](std::uint32_t a, std::uint32_t b) {
    // Ties fall back to the index, so equal coordinates still give one fixed order.
    return boxes[a].min_x < boxes[b].min_x || (boxes[a].min_x == boxes[b].min_x && a < b);
  };
  auto by_y = [&](std::uint32_t a, std::uint32_t b) {
    return boxes[a].min_y < boxes[b].min_y || (boxes[a].min_y == boxes[b].min_y && a < b);
  };
  std::sort(order.begin(), order.end(), by_x);
  const std::size_t leaves = (order.size() + kBoxIndexFanout - 1) / kBoxIndexFanout;
  // Example: 1000 boxes give 63 leaves and ceil(sqrt 63) = 8 slices of 8 leaves, so runs of 128
  // are sorted by min_y.
  const auto slices = std::max<std::size_t>(
      1, static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(leaves)))));
  const std::size_t leaves_per_slice = std::max<std::size_t>(1, (leaves + slices - 1) / slices);
  const std::size_t slice_len = leaves_per_slice * kBoxIndexFanout;
  for (std::size_t s = 0; s < order.size(); s += slice_len) {
    const auto end =
        order.begin() + static_cast<std::ptrdiff_t>(std::min(s + slice_len, order.size()));
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(s), end, by_y);
  }

  BoxIndex index;
  index.items.reserve(order.size());
  index.ids = order;
  for (const std::uint32_t i : order) index.items.push_back(boxes[i]);
  if (index.items.empty()) return index;
  index.levels.push_back(group_boxes(index.items));
  // 63 leaf boxes give a second level of 4 nodes, and the loop stops there.
  while (index.levels.back().size() > kBoxIndexFanout) {
    index.levels.push_back(group_boxes(index.levels.back()));
  }
  return index;
}

}  // namespace gtfs_pipeline::k1_parse
