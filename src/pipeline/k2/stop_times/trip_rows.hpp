#pragma once
// A trip's rows of the stop-times index, with the range checked against the
// row list: a range outside it is a broken invariant, never a silent read.
#include <span>
#include <string>
#include <string_view>

#include "pipeline/k2/stop_times/stop_times_index.hpp"
#include "platform/internal_error.hpp"

namespace gtfs_pipeline::k2::stop_times {

[[noreturn]] inline void throw_inconsistent_range(std::string_view trip_id) {
  throw gtfs_platform::InternalError("stop_times: tutarsız satır aralığı " + std::string(trip_id));
}

template <typename Row>
std::span<Row> checked_trip_rows(std::span<Row> rows, RowRange range, std::string_view trip_id) {
  if (range.first > range.second || range.second > rows.size()) throw_inconsistent_range(trip_id);
  return rows.subspan(range.first, range.second - range.first);
}

inline std::span<const CompactStopTime> trip_rows(const StopTimesIndex& index, RowRange range,
                                                  std::string_view trip_id) {
  return checked_trip_rows(std::span<const CompactStopTime>(index.rows), range, trip_id);
}

inline std::span<CompactStopTime> trip_rows(StopTimesIndex& index, RowRange range,
                                            std::string_view trip_id) {
  return checked_trip_rows(std::span<CompactStopTime>(index.rows), range, trip_id);
}

}  // namespace gtfs_pipeline::k2::stop_times
