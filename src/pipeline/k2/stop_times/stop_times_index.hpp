#pragma once
// stop_times rows as compact records grouped by trip, with per-trip lookups.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "pipeline/k2/parsers/field_parsers_dates.hpp"

namespace gtfs_pipeline::k2::stop_times {

// Time markers of CompactStopTime: no time, and a time that did not parse.
inline constexpr std::uint32_t kNoTime = std::numeric_limits<std::uint32_t>::max();
inline constexpr std::uint32_t kBadTime = kNoTime - 1;
// Largest stored time: later times saturate here, below the two markers.
inline constexpr std::uint32_t kMaxTime = kBadTime - 1;
inline constexpr std::uint32_t kNoStop = std::numeric_limits<std::uint32_t>::max();
inline constexpr std::uint32_t kNoSequence = std::numeric_limits<std::uint32_t>::max();

struct CompactStopTime {
  std::uint32_t stop_idx = kNoStop;  // into StopTimesIndex::stop_intern
  std::uint32_t arrival = kNoTime;   // seconds from the start of the service day
  std::uint32_t departure = kNoTime;
  std::uint32_t stop_sequence = kNoSequence;
  float shape_dist_traveled = std::numeric_limits<float>::quiet_NaN();
  std::uint32_t row = 0;  // record number, low 32 bits
};

// Flexible-service data of one row.
struct StopTimeFlex {
  std::optional<common::GtfsTime> start_pickup_drop_off_window;
  std::optional<common::GtfsTime> end_pickup_drop_off_window;
  std::optional<std::uint32_t> pickup_type;
  std::optional<std::uint32_t> drop_off_type;
  std::optional<std::string> location_id;
  std::optional<std::string> location_group_id;
  std::optional<std::string> pickup_booking_rule_id;
  std::optional<std::string> drop_off_booking_rule_id;
};

// Half-open range [first, second) of a trip's rows.
using RowRange = std::pair<std::uint32_t, std::uint32_t>;

// One out-of-order stop_sequence: trip id (a view of the index's trip_intern),
// last in-order sequence, offending sequence, record number.
using UnsortedSequence = std::tuple<std::string_view, std::uint32_t, std::uint32_t, std::uint64_t>;

// Bits of StopTimesIndex::no_service.
inline constexpr std::uint8_t kNoPickup = 1;
inline constexpr std::uint8_t kNoDropOff = 2;

// Hash containers here are lookups only: never iterate them to produce output.
// Every trip id and stop id is stored once, in trip_intern and stop_intern;
// the maps are keyed by views of those texts (a moved index keeps them, a
// copy views its own). A key that neither pool holds views a text that
// outlives the index. A new member must be copied by the copy constructor too.
struct StopTimesIndex {
  StopTimesIndex() = default;
  StopTimesIndex(StopTimesIndex&&) noexcept = default;
  StopTimesIndex& operator=(StopTimesIndex&&) noexcept = default;
  StopTimesIndex(const StopTimesIndex& other);
  StopTimesIndex& operator=(const StopTimesIndex& other);

  std::vector<CompactStopTime> rows;     // by trip (first appearance), then stop_sequence
  std::vector<std::string> trip_intern;  // first appearance order
  absl::flat_hash_map<std::string_view, RowRange> trip_ranges;
  absl::flat_hash_set<std::string_view> trip_id_set;
  absl::flat_hash_set<std::string_view> stop_id_set;
  absl::flat_hash_map<std::string_view, absl::flat_hash_set<std::uint32_t>> trip_stop_set;
  absl::flat_hash_set<std::string_view> continuous;
  absl::flat_hash_map<std::string_view, std::uint64_t> trip_first_line;
  absl::flat_hash_map<std::string_view, std::uint64_t> stop_first_line;
  std::vector<UnsortedSequence> unsorted_seq;  // file order
  std::vector<std::string> stop_intern;        // first appearance order
  absl::flat_hash_map<std::string_view, std::uint32_t> stop_index;
  absl::flat_hash_map<std::uint32_t, std::string> headsigns;  // row -> trimmed headsign
  absl::flat_hash_map<std::uint32_t, std::shared_ptr<const StopTimeFlex>> flex;
  absl::flat_hash_map<std::uint32_t, std::uint8_t> no_service;
  std::uint64_t record_count = 0;   // data records read, unstored ones included
  std::uint32_t shifted_trips = 0;  // set by the service-day normalisation
  bool has_stop_headsign = false;
};

// A time is usable (neither absent nor unparsable) below kBadTime.
constexpr bool usable_time(std::uint32_t t) { return t < kBadTime; }

// The stop id of a row's stop_idx; nothing for kNoStop or an index outside
// the pool.
inline std::optional<std::string_view> stop_text(const StopTimesIndex& index,
                                                 std::uint32_t stop_idx) {
  if (stop_idx >= index.stop_intern.size()) return std::nullopt;
  return std::string_view(index.stop_intern[stop_idx]);
}

}  // namespace gtfs_pipeline::k2::stop_times
