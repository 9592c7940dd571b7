#pragma once
// The station a stop belongs to, following parent_station links.
#include <cstdint>
#include <optional>
#include <string_view>

#include <absl/container/flat_hash_map.h>

namespace gtfs_pipeline::k4_cross_ref {

// stop_id -> its parent_station.
using ParentTable = absl::flat_hash_map<std::string_view, std::string_view>;
// stop_id -> its location_type, absent when the stop has none.
using LocationTypeTable = absl::flat_hash_map<std::string_view, std::optional<std::uint32_t>>;

// Parent links followed at most this many times (longer chains and cycles
// stop there).
inline constexpr int kMaxParentHops = 8;

// The stop reached after following parents (at most kMaxParentHops links);
// a stop without parent is its own station only when its location_type is 1.
std::optional<std::string_view> station_context(std::string_view stop_id,
                                                const ParentTable& parents,
                                                const LocationTypeTable& location_types);

}  // namespace gtfs_pipeline::k4_cross_ref
