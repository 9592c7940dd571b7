#pragma once
// Report preparation: the final notice list, the report sets and the metrics.
#include <vector>

#include "core/metrics.hpp"
#include "core/notice.hpp"
#include "core/reports.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k5_derived/derived_data.hpp"

namespace gtfs_pipeline::k7_reporting {

struct K7Result {
  std::vector<gtfs_core::Notice> notices;
  gtfs_core::reports::ReportSet reports;
  gtfs_core::metrics::FeedMetrics metrics;
};

// The notice ids become "{tag}/{rule_id}#{position}" (1-based) in the final order.
K7Result report_prepared(std::vector<gtfs_core::Notice> notices,
                         std::vector<gtfs_core::metrics::FileInfo> file_stats,
                         const k2::EntityRecords& records, const k5_derived::DerivedData& derived,
                         bool coverage_complete);

}  // namespace gtfs_pipeline::k7_reporting
