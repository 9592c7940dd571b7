/*
 * Returns an empty stops result without reading the given file's rows.
 */
#include "pipeline/k2/stops.hpp"

namespace gtfs_pipeline::k2::stops {

TableResult<StopRecord> validate_stops(const k1_parse::RawFile& /*file*/) { return {}; }

}  // namespace gtfs_pipeline::k2::stops
