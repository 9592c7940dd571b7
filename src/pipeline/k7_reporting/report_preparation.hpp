#pragma once
// Report preparation: final identifiers, symptoms, the report sets, scores,
// the prioritised fix list and the feed metrics.
#include <vector>

#include "core/metrics.hpp"
#include "core/notice.hpp"
#include "core/reports.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k5_derived/derived_data.hpp"

namespace gtfs_pipeline::k7_reporting {

struct ReportInput {
  std::vector<gtfs_core::Notice> notices;  // deduplicated, in final order
  std::vector<gtfs_core::metrics::FileInfo> file_stats;
  const k2::EntityRecords& records;
  const k5_derived::DerivedData& derived;
  bool coverage_complete = false;
};

struct K7Result {
  std::vector<gtfs_core::Notice> notices;  // renumbered, same order
  gtfs_core::reports::ReportSet reports;
  gtfs_core::metrics::FeedMetrics metrics;
};

// Notice ids become "{tag}/{rule_id}#{position}" (1-based) in the final order,
// the tag being the old id's text before its first "/".
K7Result prepare_reports(ReportInput input);

}  // namespace gtfs_pipeline::k7_reporting
