#pragma once
// Feed metrics: record counts, frequency-expanded trips, active service days,
// feed and service date ranges, notices per rule class and the GTFS-JP state.
#include <cstdint>
#include <span>

#include "core/metrics.hpp"
#include "core/notice.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k5_derived/derived_data.hpp"

namespace gtfs_pipeline::k7_reporting {

struct MetricsInput {
  std::span<const gtfs_core::Notice> notices;
  const k2::EntityRecords& records;
  const k5_derived::ServiceDates& active_dates;
  std::span<const gtfs_core::metrics::FileInfo> file_stats;
};

// Everything but overall_score, coverage_complete and file_stats.
gtfs_core::metrics::FeedMetrics build_metrics(const MetricsInput& in);

// Trips a frequencies.txt record adds to its trip: whole headways between
// start and end; 0 for a record without both times, without a positive
// headway or whose end is not after its start.
std::uint64_t frequency_trips(const k2::frequencies::FrequencyRecord& f);

}  // namespace gtfs_pipeline::k7_reporting
