#pragma once
// A stop_times row as full texts. The per-file stage keeps stop_times only in
// the compact stop-times index, so lists of this type stay empty.
#include <cstdint>
#include <optional>
#include <string>

namespace gtfs_pipeline::k2::stop_times {

struct StopTimeRecord {
  std::string trip_id;
  std::string stop_id;
  std::string arrival_time;
  std::string departure_time;
  std::string stop_sequence;
  std::optional<std::string> stop_headsign;
  std::uint64_t line = 0;
};

}  // namespace gtfs_pipeline::k2::stop_times
