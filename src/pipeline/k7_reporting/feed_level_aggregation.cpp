#include "pipeline/k7_reporting/feed_level_aggregation.hpp"

namespace gtfs_pipeline {

void aggregate_feed_level_notices(std::vector<gtfs_core::Notice>& /*notices*/,
                                  const k2::EntityRecords& /*records*/,
                                  const k5_derived::ServiceDates& /*active_dates*/) {}

}  // namespace gtfs_pipeline
