/*
 * Returns a default-built table result for fare_leg_rules.txt without reading the file.
 */
#include "pipeline/k2/fare_leg_rules.hpp"

namespace gtfs_pipeline::k2::fare_leg_rules {

TableResult<FareLegRuleRecord> validate_fare_leg_rules(const k1_parse::RawFile& /*file*/) { return {}; }

}  // namespace gtfs_pipeline::k2::fare_leg_rules
