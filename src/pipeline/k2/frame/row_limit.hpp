#pragma once
// ARC_022: streamed files with more data rows than the row limit.
#include <cstdint>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k2/frame/entity_records.hpp"

namespace gtfs_pipeline::k2 {

// One notice per file whose count exceeds limit, in byte order of file name,
// numbered from 1.
std::vector<gtfs_core::Notice> row_limit_notices(const RowCounts& row_counts, std::uint32_t limit);

}  // namespace gtfs_pipeline::k2
