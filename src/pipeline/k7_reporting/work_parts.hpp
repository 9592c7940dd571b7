#pragma once
// Texts split into shards by hash, for work done on the worker pool side by
// side, and the even parts of a list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/hash/hash.h>

#include "pipeline/common/work_parts.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k7_reporting {

using work_parts::part_count;
using work_parts::part_range;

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
