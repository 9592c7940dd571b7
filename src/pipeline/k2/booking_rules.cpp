/*
 * Returns a default-built table result for booking_rules.txt without reading the file.
 */
#include "pipeline/k2/booking_rules.hpp"

namespace gtfs_pipeline::k2::booking_rules {

TableResult<BookingRuleRecord> validate_booking_rules(const k1_parse::RawFile& /*file*/) { return {}; }

}  // namespace gtfs_pipeline::k2::booking_rules
