#pragma once
// The fares v1 model: fare_rules.txt against fare_attributes, routes and zones.
#include <cstdint>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k4_cross_ref/fares/fare_rule_ids.hpp"
#include "pipeline/k4_cross_ref/fares/fares_input.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// Appends FRL_006, FRL_002/FRL_007 per row, FRL_001, FRL_003-005, FRL_008,
// the zone-pair coverage (FRL_009) and FAR_010, in this order.
void check_fare_rules(const FaresInput& input, std::vector<gtfs_core::Notice>& notices,
                      std::uint32_t& counter);

// FRL_009: origin-destination zone pairs that trips serve and no priced rule
// covers.
void check_fare_origin_destination_coverage(const FaresInput& input,
                                            std::vector<gtfs_core::Notice>& notices,
                                            std::uint32_t& counter);

}  // namespace gtfs_pipeline::k4_cross_ref
