#pragma once
// Per-file statistics of the metrics: data rows and bytes of every file read.
#include <vector>

#include "core/metrics.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/entity_records.hpp"

namespace gtfs_pipeline::file_stats {

// One entry per file of the table (rows kept, size), sorted by name byte by
// byte. Counts above 4294967295 are written as 4294967295.
std::vector<gtfs_core::metrics::FileInfo> collect_file_stats(const k1_parse::RawFileMap& files);

// Replaces the rows of the streamed files by the counts the per-file stage
// read (saturated as above); order and other entries are unchanged.
void apply_row_counts(std::vector<gtfs_core::metrics::FileInfo>& stats,
                      const k2::RowCounts& row_counts);

}  // namespace gtfs_pipeline::file_stats
