/*
 * Defines validate_pathways, which ignores its file and returns a default TableResult.
 */
#include "pipeline/k2/pathways.hpp"

namespace gtfs_pipeline::k2::pathways {

TableResult<PathwayRecord> validate_pathways(const k1_parse::RawFile& /*file*/) { return {}; }

}  // namespace gtfs_pipeline::k2::pathways
