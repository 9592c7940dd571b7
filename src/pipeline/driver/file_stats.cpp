/*
 * Builds the per-file metrics from K1's raw files, then overwrites the row counts of files that K2
 * counted. Counts wider than 32 bits saturate instead of wrapping.
 */
#include "pipeline/driver/file_stats.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace gtfs_pipeline::file_stats {
namespace {

using gtfs_core::metrics::FileInfo;

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

std::uint32_t saturate_u32(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min(v, kU32Max));
}

}  // namespace

std::vector<FileInfo> collect_file_stats(const k1_parse::RawFileMap& files) {
  std::vector<FileInfo> stats;
  stats.reserve(files.size());
  for (const auto& [key, file] : files)
    stats.push_back(FileInfo{file.name, saturate_u32(file.rows.size()), file.size});
  // Sorting by name fixes the order, and apply_row_counts keeps it.
  std::sort(stats.begin(), stats.end(),
            [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
  return stats;
}

void apply_row_counts(std::vector<FileInfo>& stats, const k2::RowCounts& row_counts) {
  if (row_counts.empty()) return;
  for (auto& info : stats) {
    const auto it = row_counts.find(info.name);
    // A file that K2 did not count keeps K1's row count.
    if (it != row_counts.end()) info.rows = saturate_u32(it->second);
  }
}

}  // namespace gtfs_pipeline::file_stats
