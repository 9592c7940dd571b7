#pragma once
// JSON form of the agency breakdown, with the per-rule condensation of
// attribution counts into agency sets.
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "core/agency.hpp"
#include "platform/json_writer.hpp"

namespace gtfs_core::agency {

struct AgencySetCounts {
  std::uint64_t affected_entity_count = 0;
  std::uint64_t trim_fallback_count = 0;
};

// One rule's counts as written: findings grouped by the set of agencies they fall to.
struct RuleJson {
  std::uint64_t finding_count = 0;
  std::uint64_t affected_entity_count = 0;
  std::uint64_t displayed_sample_count = 0;
  // Keys compare element by element, a prefix first ([0] < [0, 1] < [1]).
  std::map<std::vector<std::uint32_t>, AgencySetCounts> agency_sets;
  std::map<std::string_view, std::uint64_t> unattributed;
  std::uint64_t unsupported = 0;
  std::uint64_t not_applicable = 0;
};

// Condenses one rule's attribution counts; shared entities take their agency
// list from the breakdown (an empty list when it has none for them).
RuleJson build_rule_json(const RuleAgencyCounts& counts, const AgencyBreakdown& breakdown);

void write_agency_breakdown(gtfs_platform::JsonWriter& w, const AgencyBreakdown& b);

}  // namespace gtfs_core::agency
