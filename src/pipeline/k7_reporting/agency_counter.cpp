#include "pipeline/k7_reporting/agency_counter.hpp"

namespace gtfs_pipeline::agency_counter {

gtfs_core::agency::AgencyBreakdown count_agencies(const std::vector<gtfs_core::Notice>& /*notices*/,
                                                  const k2::EntityRecords& /*records*/) {
  gtfs_core::agency::AgencyBreakdown breakdown;
  breakdown.complete = true;
  return breakdown;
}

void record_agency_notice_positions(gtfs_core::agency::AgencyBreakdown& /*breakdown*/,
                                    const std::vector<gtfs_core::Notice>& /*final_notices*/,
                                    const k2::EntityRecords& /*records*/) {}

}  // namespace gtfs_pipeline::agency_counter
