#pragma once
// Fares v2 and flexible-grouping references against declared identifiers.
#include <cstdint>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k4_cross_ref/fares/fares_input.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// Appends, in this order: fare_products references, the default rider
// category test, fare_leg_rules, fare_transfer_rules, stop_areas,
// location_group_stops and timeframes references.
void check_fares_v2(const FaresInput& input, std::vector<gtfs_core::Notice>& notices,
                    std::uint32_t& counter);

// RCT_006: products applying to two or more rider categories need exactly one default.
void check_default_rider_categories(const FaresInput& input,
                                    std::vector<gtfs_core::Notice>& notices,
                                    std::uint32_t& counter);

}  // namespace gtfs_pipeline::k4_cross_ref
