#pragma once
// Drops every STP_033 finding (stop without zone_id) when zones cannot matter
// for the feed's fares.
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k2/frame/entity_records.hpp"

namespace gtfs_pipeline::fare_rule_post_step {

// True when no fare rule needs zones: no fare_rules rows, a priced rule
// without any selector, or every route in use priced by a route-only rule.
bool zones_irrelevant_to_fares(const k2::EntityRecords& records);

// Removes all STP_033 notices when zones_irrelevant_to_fares holds; the
// fare data are read only when there is such a notice.
void drop_zone_findings_without_zone_fares(std::vector<gtfs_core::Notice>& notices,
                                           const k2::EntityRecords& records);

}  // namespace gtfs_pipeline::fare_rule_post_step
