#pragma once
// The agency breakdown: findings per rule by agency attribution (first pass,
// on the deduplicated list) and each agency's notice positions (second pass,
// on the final list). Both passes may share one resolver, whose indexes are
// then built once.
#include <vector>

#include "core/agency.hpp"
#include "core/notice.hpp"
#include "pipeline/k7_reporting/agency_resolver.hpp"

namespace gtfs_pipeline::agency_counter {

gtfs_core::agency::AgencyBreakdown count_agencies(
    const std::vector<gtfs_core::Notice>& notices,
    const agency_attribution::AgencyResolver& resolver);

// Fills notice_index_lists from the final notice list.
void record_agency_notice_positions(gtfs_core::agency::AgencyBreakdown& breakdown,
                                    const std::vector<gtfs_core::Notice>& final_notices,
                                    const agency_attribution::AgencyResolver& resolver);

}  // namespace gtfs_pipeline::agency_counter
