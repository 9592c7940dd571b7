/*
 * Plain data holders for a run's feed-level counts, date ranges, notice counts per rule class,
 * overall score and per-file sizes; they have no methods, and every counter starts at zero.
 */
#pragma once
// Feed metrics and per-file statistics.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gtfs_core::metrics {

struct FileInfo {
  std::string name;
  std::uint32_t rows = 0;
  std::uint32_t bytes = 0;
};

struct FeedMetrics {
  std::uint32_t stop_count = 0;
  std::uint32_t route_count = 0;
  std::uint32_t trip_count = 0;
  std::uint32_t shape_count = 0;
  std::uint32_t active_service_days = 0;
  double avg_daily_trips = 0.0;
  // The dates stay empty rather than zero when none was set.
  std::optional<std::uint32_t> feed_start_date;
  std::optional<std::uint32_t> feed_end_date;
  std::optional<std::uint32_t> service_start_date;
  std::optional<std::uint32_t> service_end_date;
  std::uint32_t spec_notice_count = 0;
  std::uint32_t interop_notice_count = 0;
  std::uint32_t quality_notice_count = 0;
  std::uint32_t analytics_notice_count = 0;
  double overall_score = 0.0;
  bool coverage_complete = false;
  std::vector<FileInfo> file_stats;
  bool is_gtfs_jp = false;
  std::optional<std::string> gtfs_jp_profile;
};

}  // namespace gtfs_core::metrics
