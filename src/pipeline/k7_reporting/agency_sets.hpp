#pragma once
// The agencies behind every shared attribution that some rule's counts hold,
// so that the breakdown names agencies, not set positions.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/agency.hpp"
#include "pipeline/k7_reporting/agency_resolver.hpp"

namespace gtfs_pipeline::agency_attribution {

using SharedAgencyTable =
    std::map<std::pair<SharedKind, std::uint32_t>, std::vector<std::uint32_t>>;

// Builds a kind's shared index only when a shared key of that kind occurs.
SharedAgencyTable shared_agency_table(
    const std::map<std::string, gtfs_core::agency::RuleAgencyCounts>& rules,
    const AgencyResolver& resolver);

}  // namespace gtfs_pipeline::agency_attribution
