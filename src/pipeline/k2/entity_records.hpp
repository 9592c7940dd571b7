#pragma once
// The typed records of every GTFS file after the per-file stage. Later stages
// only read them; the driver alone changes them afterwards (header merge,
// pattern_jp flag, service-day shift, release of the per-trip stop sets).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "pipeline/k2/agency.hpp"
#include "pipeline/k2/feed_info.hpp"
#include "pipeline/k2/stop_times_index.hpp"
#include "pipeline/k2/trips.hpp"

namespace gtfs_pipeline::k2 {

// File name -> header cells as trimmed by the archive stage.
using HeaderTable = absl::flat_hash_map<std::string, std::vector<std::string>>;
// Streamed file name -> data rows read.
using RowCounts = absl::flat_hash_map<std::string, std::uint64_t>;

struct EntityRecords {
  std::vector<agency::AgencyRecord> agency;
  std::vector<feed_info::FeedInfoRecord> feed_info;
  HeaderTable headers;
  stop_times::StopTimesIndex stop_times_index;
  std::vector<trips::TripRecord> trips;
  trips::TripInternTable trip_intern;
  RowCounts row_counts;
  bool jp_signal = false;
  bool pattern_jp_present = false;
  bool route_networks_present = false;
  bool networks_present = false;
  std::optional<bool> is_gtfs_jp;
};

}  // namespace gtfs_pipeline::k2
