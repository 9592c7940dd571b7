/*
 * Gives fare_leg_join_rules.txt an empty record list, without reading the file.
 */
#include "pipeline/k2/fare_leg_join_rules.hpp"

namespace gtfs_pipeline::k2::fare_leg_join_rules {

std::vector<FareLegJoinRuleRecord> parse_fare_leg_join_rules(const k1_parse::RawFile& /*file*/) {
  return {};
}

}  // namespace gtfs_pipeline::k2::fare_leg_join_rules
