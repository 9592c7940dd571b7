/*
 * Returns a default-constructed table result for every file, without reading its contents.
 */
#include "pipeline/k2/levels.hpp"

namespace gtfs_pipeline::k2::levels {

TableResult<LevelRecord> validate_levels(const k1_parse::RawFile& /*file*/) { return {}; }

}  // namespace gtfs_pipeline::k2::levels
