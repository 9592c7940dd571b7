#pragma once
// Which entries of the shape id pool the shape points use.
#include <cstdint>
#include <vector>

#include "pipeline/k2/frame/entity_records.hpp"

namespace gtfs_pipeline::k7_reporting {

// Per entry of records.shape_ids, 1 when some shape point has that index,
// then one entry more: 1 when some point's index lies beyond the pool.
// Marked in parts of the points side by side.
std::vector<std::uint8_t> shape_entries_used(const k2::EntityRecords& records);

}  // namespace gtfs_pipeline::k7_reporting
