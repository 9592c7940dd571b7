#pragma once
// A list cut into even parts, for work done on the worker pool side by side.
#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::work_parts {

// Parts for `items` when a part takes at least `per_part` of them: at least
// one, at most one per processor.
inline std::size_t part_count(std::size_t items, std::size_t per_part) {
  return std::clamp<std::size_t>(items / per_part, 1,
                                 gtfs_platform::worker_pool::available_processors());
}

// Half-open [begin, end) of part `part` of `count` over `items`.
inline std::pair<std::size_t, std::size_t> part_range(std::size_t items, std::size_t count,
                                                      std::size_t part) {
  return {items * part / count, items * (part + 1) / count};
}

}  // namespace gtfs_pipeline::work_parts
