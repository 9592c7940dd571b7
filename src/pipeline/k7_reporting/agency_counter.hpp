#pragma once
// The agency breakdown: findings per rule by agency attribution (first pass,
// on the deduplicated list) and each agency's notice positions (second pass,
// on the final list). Both passes may share one resolver, whose indexes are
// then built once.
#include <span>
#include <vector>

#include "core/agency.hpp"
#include "core/notice.hpp"
#include "pipeline/k7_reporting/agency_resolver.hpp"

namespace gtfs_pipeline::agency_counter {

// With `attributions`, also gives per notice the attribution it was counted
// under (that of a notice that brought its own agency counts is unused).
gtfs_core::agency::AgencyBreakdown count_agencies(
    const std::vector<gtfs_core::Notice>& notices,
    const agency_attribution::AgencyResolver& resolver,
    std::vector<gtfs_core::agency::AgencyAttribution>* attributions = nullptr);

// Fills notice_index_lists from the final notice list. `counted`, when it has
// one attribution per final notice, holds those count_agencies gave for the
// same notices in the same order, which are then not worked out again.
void record_agency_notice_positions(
    gtfs_core::agency::AgencyBreakdown& breakdown,
    const std::vector<gtfs_core::Notice>& final_notices,
    const agency_attribution::AgencyResolver& resolver,
    std::span<const gtfs_core::agency::AgencyAttribution> counted = {});

}  // namespace gtfs_pipeline::agency_counter
