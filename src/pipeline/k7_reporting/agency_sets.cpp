/*
 * Walks every rule's counts and, for each Shared attribution (first field the kind, second the set
 * index), stores the agency list behind that key once.
 */
#include "pipeline/k7_reporting/agency_sets.hpp"

namespace gtfs_pipeline::agency_attribution {

SharedAgencyTable shared_agency_table(
    const std::map<std::string, gtfs_core::agency::RuleAgencyCounts>& rules,
    const AgencyResolver& resolver) {
  SharedAgencyTable table;
  for (const auto& [code, counts] : rules)
    for (const auto& [attribution, n] : counts.counts) {
      if (attribution.tag != gtfs_core::agency::AttributionTag::Shared) continue;
      const auto kind = static_cast<SharedKind>(attribution.first);
      const auto key = std::pair{kind, attribution.second};
      // Repeated keys across rules skip the resolver.
      if (!table.contains(key))
        table.emplace(key, resolver.shared_agencies(kind, attribution.second));
    }
  return table;
}

}  // namespace gtfs_pipeline::agency_attribution
