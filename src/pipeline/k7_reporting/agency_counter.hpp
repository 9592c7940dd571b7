#pragma once
// The agency breakdown: findings per rule by agency attribution (first pass,
// on the deduplicated list) and each agency's notice positions (second pass,
// on the final list).
#include <vector>

#include "core/agency.hpp"
#include "core/notice.hpp"
#include "pipeline/k2/frame/entity_records.hpp"

namespace gtfs_pipeline::agency_counter {

gtfs_core::agency::AgencyBreakdown count_agencies(const std::vector<gtfs_core::Notice>& notices,
                                                  const k2::EntityRecords& records);

// Fills notice_index_lists from the final notice list.
void record_agency_notice_positions(gtfs_core::agency::AgencyBreakdown& breakdown,
                                    const std::vector<gtfs_core::Notice>& final_notices,
                                    const k2::EntityRecords& records);

}  // namespace gtfs_pipeline::agency_counter
