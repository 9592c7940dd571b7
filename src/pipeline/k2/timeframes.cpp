/*
 * validate_timeframes here ignores its file and returns a default-constructed result.
 */
#include "pipeline/k2/timeframes.hpp"

namespace gtfs_pipeline::k2::timeframes {

TableResult<TimeframeRecord> validate_timeframes(const k1_parse::RawFile& /*file*/) { return {}; }

}  // namespace gtfs_pipeline::k2::timeframes
