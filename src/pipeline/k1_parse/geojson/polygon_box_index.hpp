#pragma once
// Axis-aligned boxes and a static packed R-tree over them, so that the ring
// checks test only pairs of edges, points and rings that can meet instead of
// every pair.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace gtfs_pipeline::k1_parse {

struct Box {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();
};

// Closed boxes: touching boxes overlap. Disjoint means one's minimum is
// greater than the other's maximum in x or in y.
inline bool boxes_overlap(const Box& a, const Box& b) {
  return !(a.min_x > b.max_x || b.min_x > a.max_x || a.min_y > b.max_y || b.min_y > a.max_y);
}

// Entries per node of the tree.
inline constexpr std::size_t kBoxIndexFanout = 16;

// Static R-tree packed by sort-tile-recursive order. levels[0] holds one box
// per leaf (covering items [16 n, 16 n + 16)), levels[k] one box per group of
// 16 nodes of levels[k - 1]; the last level has at most 16 nodes.
struct BoxIndex {
  std::vector<Box> items;
  std::vector<std::uint32_t> ids;  // caller's identifier of each item
  std::vector<std::vector<Box>> levels;
};

// Builds the index over boxes[i] with identifiers i. Boxes with a NaN bound
// are left out: they overlap nothing.
BoxIndex build_box_index(const std::vector<Box>& boxes);

// Calls visit(id) for every item whose box overlaps q, in no fixed order,
// until visit returns true; returns true when it stopped early.
template <class Visit>
bool query_box_index(const BoxIndex& index, const Box& q, Visit&& visit) {
  if (index.levels.empty()) return false;
  struct Entry {
    std::size_t level;
    std::size_t node;
  };
  // Depth-first; each popped node pushes at most kBoxIndexFanout children.
  std::vector<Entry> stack;
  stack.reserve(kBoxIndexFanout * (index.levels.size() + 1));
  const std::size_t top = index.levels.size() - 1;
  for (std::size_t n = 0; n < index.levels[top].size(); ++n) {
    if (boxes_overlap(index.levels[top][n], q)) stack.push_back({top, n});
  }
  while (!stack.empty()) {
    const Entry e = stack.back();
    stack.pop_back();
    const std::size_t begin = e.node * kBoxIndexFanout;
    if (e.level == 0) {
      const std::size_t end = std::min(begin + kBoxIndexFanout, index.items.size());
      for (std::size_t i = begin; i < end; ++i) {
        if (boxes_overlap(index.items[i], q) && visit(index.ids[i])) return true;
      }
    } else {
      const std::vector<Box>& below = index.levels[e.level - 1];
      const std::size_t end = std::min(begin + kBoxIndexFanout, below.size());
      for (std::size_t n = begin; n < end; ++n) {
        if (boxes_overlap(below[n], q)) stack.push_back({e.level - 1, n});
      }
    }
  }
  return false;
}

}  // namespace gtfs_pipeline::k1_parse
