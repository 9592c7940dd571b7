#pragma once
// Positions of a trips.txt string pool grouped by text, so that per-trip steps
// can group and memoise by pooled index instead of hashing the text per trip.
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "pipeline/k2/streamed/trips.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// The position of the empty text, of an index outside the pool included.
inline constexpr std::uint32_t kNoText = std::numeric_limits<std::uint32_t>::max();

struct PoolPositions {
  // Per pool position: the first position holding the same text (kNoText for
  // the empty text). Grouping by it groups exactly as grouping by text.
  std::vector<std::uint32_t> first;
  // Non-empty text -> its first position. Lookups only: never iterated to emit.
  absl::flat_hash_map<std::string_view, std::uint32_t> by_text;

  std::uint32_t of(std::uint32_t idx) const { return idx < first.size() ? first[idx] : kNoText; }
  std::uint32_t find(std::string_view text) const {
    const auto it = by_text.find(text);
    return it == by_text.end() ? kNoText : it->second;
  }
};

PoolPositions pool_positions(const k2::trips::StringPool& pool);

}  // namespace gtfs_pipeline::k4_cross_ref
