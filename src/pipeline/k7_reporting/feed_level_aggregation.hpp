#pragma once
// Collapses high-volume findings into one representative notice per group.
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k5_derived/derived_data.hpp"

namespace gtfs_pipeline {

// Rewrites the joined list in place; a representative carries its members'
// counts per agency attribution in agency_counts.
void aggregate_feed_level_notices(std::vector<gtfs_core::Notice>& notices,
                                  const k2::EntityRecords& records,
                                  const k5_derived::ServiceDates& active_dates);

}  // namespace gtfs_pipeline
