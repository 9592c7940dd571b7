/*
 * Maps each trips.txt pool position to the first position holding the same text, and each
 * non-empty text to that position. Empty texts map to kNoText.
 */
#include "pipeline/k4_cross_ref/pool_positions.hpp"

namespace gtfs_pipeline::k4_cross_ref {

PoolPositions pool_positions(const k2::trips::StringPool& pool) {
  PoolPositions out;
  out.first.assign(pool.size(), kNoText);
  out.by_text.reserve(pool.size());
  for (std::size_t i = 0; i < pool.size(); ++i) {
    if (pool[i].empty()) continue;
    const auto [it, inserted] =
        out.by_text.try_emplace(std::string_view(pool[i]), static_cast<std::uint32_t>(i));
    out.first[i] = it->second;
  }
  return out;
}

}  // namespace gtfs_pipeline::k4_cross_ref
