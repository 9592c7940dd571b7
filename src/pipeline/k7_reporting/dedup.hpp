#pragma once
// Final order of the notice list and removal of duplicate findings.
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k7_reporting/dedup_key.hpp"

namespace gtfs_pipeline::dedup {

// Stable sort by rule, entity type name, entity_id, line, file, field and
// scope key; then keeps the first notice of every dedup key of its rule's mode.
// A notice standing for an aggregated group (agency_counts set) is always kept.
std::vector<gtfs_core::Notice> dedup_notices(std::vector<gtfs_core::Notice> notices);

}  // namespace gtfs_pipeline::dedup
