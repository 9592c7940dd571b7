#pragma once
// The steps of feed-level aggregation, by how they group their members.
#include "pipeline/k7_reporting/aggregation_core.hpp"

namespace gtfs_pipeline::aggregation {

// One aggregate per file: DQ_021, CLD_003; per file and severity: ARC_012.
Step dq021_step();
Step cld003_step();
Step arc012_step();

// One aggregate per trip or pathway: STM_008, STM_047, PTH_007.
Step stm008_step();
Step stm047_step();
Step pth007_step();

// One aggregate for the whole feed: STM_036, SHP_005, TRP_003, TRN_001,
// STP_004, STP_005, TRF_005, PTH_012, STP_042, STP_032, TRP_005, STM_022,
// FRQ_007, TRF_019, GGL_001 and FAR_010.
Step feed_wide_step(std::string_view code);

// One aggregate per calendar end date: CAL_008.
Step cal008_step();

}  // namespace gtfs_pipeline::aggregation
