#pragma once
// A list cut into even parts, and texts split into shards by hash, for work
// done on the worker pool side by side.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/hash/hash.h>

#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k7_reporting {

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

// A text's shard is read from the high bits of its hash: the low ones pick
// the slots inside each shard's hash map.
inline constexpr int kShardHashShift = 40;

// The shard of `count` that a text falls in.
inline std::size_t text_shard(std::string_view text, std::size_t count) {
  if (count <= 1) return 0;
  return (absl::Hash<std::string_view>{}(text) >> kShardHashShift) % count;
}

// The shard of `count` of each text, worked out in `count` parts side by side.
inline std::vector<std::uint32_t> text_shards(std::span<const std::string_view> texts,
                                              std::size_t count) {
  std::vector<std::uint32_t> shard(texts.size());
  const std::size_t parts = std::max<std::size_t>(count, 1);
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t part) {
    const auto [begin, end] = part_range(texts.size(), parts, part);
    for (std::size_t i = begin; i < end; ++i)
      shard[i] = static_cast<std::uint32_t>(text_shard(texts[i], count));
  });
  return shard;
}

}  // namespace gtfs_pipeline::k7_reporting
