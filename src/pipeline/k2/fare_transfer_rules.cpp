#include "pipeline/k2/fare_transfer_rules.hpp"

namespace gtfs_pipeline::k2::fare_transfer_rules {

TableResult<FareTransferRuleRecord> validate_fare_transfer_rules(const k1_parse::RawFile& /*file*/) { return {}; }

}  // namespace gtfs_pipeline::k2::fare_transfer_rules
