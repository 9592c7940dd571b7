#pragma once
// Final order of the notice list and removal of duplicate findings.
#include <string>
#include <vector>

#include "core/notice.hpp"

namespace gtfs_pipeline::dedup {

// Stable sort by rule, entity type name, entity_id, line, file, field and
// scope key; then keeps the first notice of every dedup key of its rule's mode.
// A notice standing for an aggregated group (agency_counts set) is always kept.
std::vector<gtfs_core::Notice> dedup_notices(std::vector<gtfs_core::Notice> notices);

// Writes the dedup key of the notice into out (cleared first).
void build_dedup_key(const gtfs_core::Notice& n, std::string& out);

}  // namespace gtfs_pipeline::dedup
