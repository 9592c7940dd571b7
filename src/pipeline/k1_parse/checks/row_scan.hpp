#pragma once
// The row checks run over the data records of a GTFS file read whole, in
// parts on the worker pool; their findings are reported in record order,
// the same whatever the parts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k1_parse/csv/record_table.hpp"
#include "pipeline/k1_parse/csv/rfc4180_acc.hpp"

namespace gtfs_pipeline::k1_parse {

// A part holds at least this many records; fewer are checked as one part.
inline constexpr std::size_t kMinRowScanRecords = 16'384;
// Parts per processor, so that a slow part does not hold up the others.
inline constexpr std::size_t kRowScanPartsPerProcessor = 4;

// How many parts `records` records are checked in with `processors`
// processors (one part without a pool to share them).
std::size_t row_scan_part_count(std::size_t records, std::size_t processors);

struct RowCheckInput {
  std::string_view key;
  const std::vector<std::string>& header_names;
  const Rfc4180Acc& rfc;
  bool read_in_full = true;  // false for the four large files
  std::uint32_t max_file_rows = 0;
  std::size_t parts = 1;  // about this many record ranges, checked on the pool
};

// Runs the row checks and the per-file summaries over `records` (as
// tokenized, the header first); returns the data records kept, each with its
// record number, in the storage of `records`.
RecordTable check_rows(const RowCheckInput& in, RecordTable records,
                       std::vector<gtfs_core::Notice>& notices, std::uint32_t& counter);

}  // namespace gtfs_pipeline::k1_parse
