#pragma once
// Drops every STP_033 finding (stop without zone_id) when zones cannot matter
// for the feed's fares.
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k2/frame/entity_records.hpp"

namespace gtfs_pipeline::stp033_post_step {

void apply_stp033_post_step(std::vector<gtfs_core::Notice>& notices,
                            const k2::EntityRecords& records);

}  // namespace gtfs_pipeline::stp033_post_step
