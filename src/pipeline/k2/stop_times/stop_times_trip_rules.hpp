#pragma once
// Rules over the sorted rows of each trip: repeated stop_sequence values
// (STM_032), shape distances that do not grow (STM_056), and times after
// midnight written as 00:xx (STM_048, STM_049).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k2/stop_times/stop_times_index.hpp"
#include "pipeline/k2/stop_times/stop_times_pending.hpp"

namespace gtfs_pipeline::k2::stop_times {

// An earlier time this far above a later one means the later one was
// written after midnight without adding 24 hours.
inline constexpr std::uint32_t kMidnightGapSeconds = 21'600;  // 6 hours
inline constexpr std::uint64_t kSecondsPerDay = 86'400;

// The sorted rows with their trips: trip k (first appearance order) holds
// rows [offsets[k], offsets[k + 1]).
struct SortedTrips {
  const std::vector<CompactStopTime>& rows;
  const std::vector<std::string>& trip_ids;
  const std::vector<std::uint32_t>& offsets;
  const std::vector<std::string>& stops;  // the stop pool
};

// "{:02}:{:02}:{:02}" with hours not reduced modulo 24.
std::string format_seconds(std::uint32_t seconds);

struct PairFindings {
  HeldFindings stm032;
  HeldFindings stm056;
};

// Consecutive rows of each trip, trips in ascending byte order of their ids
// (the empty id and single-row trips skipped): the same stop_sequence twice,
// else a finite distance not above the previous finite one. Every finding
// takes a number of `counter`, also those only counted for a summary.
PairFindings check_sequences_and_distances(const SortedTrips& trips, std::string_view file,
                                           std::uint32_t& counter);

// STM_048 (an arrival at least 6 hours before the trip's previous usable
// arrival), then STM_049 (a departure at least 6 hours before the row's own
// arrival), trips in first appearance order, rows in sorted order.
std::vector<gtfs_core::Notice> check_after_midnight(const SortedTrips& trips, std::string_view file,
                                                    std::uint32_t& counter);

}  // namespace gtfs_pipeline::k2::stop_times
