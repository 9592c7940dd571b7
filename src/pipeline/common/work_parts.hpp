#pragma once
// A list cut into even parts, for work done on the worker pool side by side.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/memory_release.hpp"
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

// Runs `run(begin, end)` over [0, count) in blocks of `block` elements, a
// block per job; block b starts at b * block.
template <class Run>
void for_each_block(std::size_t count, std::size_t block, Run run) {
  gtfs_platform::worker_pool::for_each_index((count + block - 1) / block, [&](std::size_t b) {
    run(b * block, std::min(count, (b + 1) * block));
  });
}

// Elements whose room one job takes from the kernel, at the least.
inline constexpr std::size_t kPrefaultedPerPart = 1 << 13;

// Sizes `list` to `count` elements, its new room taken from the kernel a part
// per job first: faulted in one page at a time by the new default elements,
// the pages of a long list would cost more than filling it side by side.
template <class T>
void resize_on_prefaulted_pages(std::vector<T>& list, std::size_t count) {
  list.reserve(count);
  if (count > list.size()) {
    T* const room = list.data() + list.size();
    const std::size_t items = count - list.size();
    const std::size_t parts = part_count(items, kPrefaultedPerPart);
    gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t p) {
      const auto [first, end] = part_range(items, parts, p);
      gtfs_platform::prefault_pages(room + first, (end - first) * sizeof(T));
    });
  }
  list.resize(count);
}

}  // namespace gtfs_pipeline::work_parts
