#pragma once
// The flexible-service (GTFS-Flex) rules of one stop_times row: windows,
// pickup and drop-off types beside a window, locations and booking rules,
// and the side record that keeps the row's flexible-service values.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pipeline/k2/stop_times/stop_times_columns.hpp"
#include "pipeline/k2/stop_times/stop_times_index.hpp"
#include "pipeline/k2/stop_times/stop_times_parsers.hpp"

namespace gtfs_pipeline::k2::stop_times {

enum class TimeState : std::uint8_t { kAbsent, kPresent, kInvalid };

// What the row rules already know of the row.
struct FlexRowFacts {
  bool has_stop = false;
  TimeState arrival = TimeState::kAbsent;
  TimeState departure = TimeState::kAbsent;
  std::string_view arrival_text;  // trimmed
  std::optional<std::uint32_t> pickup_type;
  std::optional<std::uint32_t> drop_off_type;
  std::optional<std::uint32_t> continuous_pickup;
  std::optional<std::uint32_t> continuous_drop_off;
};

// Runs the flexible-service rules of the row (only for files whose header
// has a flexible-service column) and returns its side record, if it has one.
std::optional<StopTimeFlex> check_flex_row(const StopTimesColumns& columns,
                                           std::span<const std::string_view> fields,
                                           const FlexRowFacts& facts, RowNotices& out);

}  // namespace gtfs_pipeline::k2::stop_times
