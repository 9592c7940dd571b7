#pragma once
// The GTFS-JP profile checks of the cross-reference stage.
#include <cstdint>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k4_cross_ref/gtfs_jp/gtfs_jp_block.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// Runs every GTFS-JP block for a feed treated as GTFS-JP, in a fixed order,
// then stamps each JPN notice it made with the details "jp_profile".
void check_gtfs_jp(const GtfsJpInput& input, std::vector<gtfs_core::Notice>& notices,
                   std::uint32_t& counter);

}  // namespace gtfs_pipeline::k4_cross_ref
