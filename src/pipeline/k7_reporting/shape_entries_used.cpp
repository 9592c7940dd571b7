/*
 * Marks which shape id pool entries the shape points reference. The points are split into parts,
 * each marked in parallel into its own flag vector so no two workers write the same memory. The
 * flag vectors are then ORed together into one result.
 */
#include "pipeline/k7_reporting/shape_entries_used.hpp"

#include <algorithm>
#include <cstddef>

#include "pipeline/k7_reporting/work_parts.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k7_reporting {
namespace {

// Shape points one part of the marking side by side takes at least.
constexpr std::size_t kPointsPerPart = 1 << 16;

}  // namespace

std::vector<std::uint8_t> shape_entries_used(const k2::EntityRecords& records) {
  const auto& points = records.shapes;
  const std::size_t entries = records.shape_ids.size();
  const std::size_t parts = part_count(points.size(), kPointsPerPart);
  std::vector<std::vector<std::uint8_t>> used(parts);
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t part) {
    auto& mine = used[part];
    // The extra last slot collects every out-of-pool index, which the clamp below sends there. For
    // example, with 3 entries, an index of 7 marks slot 3.
    mine.assign(entries + 1, 0);
    const auto [begin, end] = part_range(points.size(), parts, part);
    for (std::size_t p = begin; p < end; ++p)
      mine[std::min<std::size_t>(points[p].shape_index, entries)] = 1;
  });
  // Since OR is order-independent, the first part's flags can serve as the result and the other
  // parts are merged into it.
  std::vector<std::uint8_t> out = std::move(used.front());
  for (std::size_t part = 1; part < parts; ++part)
    for (std::size_t i = 0; i <= entries; ++i) out[i] |= used[part][i];
  return out;
}

}  // namespace gtfs_pipeline::k7_reporting
