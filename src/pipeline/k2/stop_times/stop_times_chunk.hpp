#pragma once
// What one chunk of stop_times.txt yields (StChunk), and the accumulator the
// chunk results are merged into in chunk order.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/notice.hpp"
#include "pipeline/k1_parse/checks/padded_value_tally.hpp"
#include "pipeline/k1_parse/csv/rfc4180_acc.hpp"
#include "pipeline/k2/stop_times/stop_times_index.hpp"
#include "pipeline/k2/stop_times/stop_times_intern.hpp"
#include "pipeline/k2/stop_times/stop_times_pending.hpp"

namespace gtfs_pipeline::k2::stop_times {

// The steps of the row rules, in the order a row runs them. A notice keeps
// the step that made it, so that the findings of the whole-file order check
// can be put among the row findings where a single pass makes them.
enum class RowStep : std::uint8_t {
  kArchiveChecks = 1,
  kTripId,
  kStopSequence,
  kOrder,
  kStopId,
  kArrival,
  kDeparture,
  kPickup,
  kDropOff,
  kContinuousPickup,
  kContinuousDropOff,
  kTimepoint,
  kBothTimes,
  kShapeDist,
  kHeadsign,
  kBooking,
  kFlex,
};

// A notice's place of creation: its row, then its step.
using NoticePlace = std::uint64_t;
inline constexpr unsigned kStepBits = 5;
constexpr NoticePlace place_of(std::uint64_t row, RowStep step) {
  return (row << kStepBits) | static_cast<std::uint64_t>(step);
}

// Notices with their places, both in creation order.
struct PlacedNotices {
  std::vector<gtfs_core::Notice> list;
  std::vector<NoticePlace> places;

  void add(gtfs_core::Notice n, NoticePlace place) {
    list.push_back(std::move(n));
    places.push_back(place);
  }
};

// A trip within one chunk (or, after merging, within the file). Its position
// in StChunk::trips is its first_seen: the order of first appearance.
struct TripAgg {
  std::uint64_t first_line = 0;  // row at which the trip was first met
  bool uses_continuous = false;  // a stored row has continuous_* 0, 2 or 3
};

// A record with an empty trip_id and a stop_sequence: not stored, but the
// order check follows it under the empty trip id.
struct UnstoredSequence {
  std::uint32_t trip = 0;  // first_seen of the empty trip id
  std::uint32_t stop_sequence = 0;
  std::uint32_t stop_idx = kNoStop;
  std::uint64_t row = 0;
  std::uint64_t rows_before = 0;  // stored rows that precede it in the file
};

inline constexpr std::uint32_t kNoTrip = 0xFFFFFFFFu;

// Findings that reporting gathers into one per trip (missing times at exact
// time points) are folded into the first of their trip as they are made, so
// that a fault on every row costs a count per row rather than a notice: the
// position of that first notice in the chunk's notices, per trip. Valid while
// the notices are in creation order (until the order findings join them).
inline constexpr std::uint32_t kNoFold = 0xFFFFFFFFu;
struct TripFolds {
  std::vector<std::uint32_t> by_trip;     // by first_seen
  std::uint32_t without_trip = kNoFold;  // rows with an empty trip_id
};

struct StChunk {
  k1_parse::Rfc4180Acc rfc;
  PlacedNotices notices;        // reported at once
  TripFolds timepoint_folds;
  HeldFindings pending_stm018;  // held for the end of the file
  HeldFindings pending_stm019;
  InternPool stop_pool;  // non-empty stop_id texts, first appearance order
  // By stop pool position: the first stored row naming the stop; 0 = none.
  std::vector<std::uint64_t> stop_first_line;
  absl::flat_hash_map<std::uint32_t, std::string> headsigns;  // row -> trimmed headsign
  absl::flat_hash_map<std::uint32_t, std::shared_ptr<const StopTimeFlex>> flex;
  absl::flat_hash_map<std::uint32_t, std::uint8_t> no_service;
  InternPool trip_ids;                               // by first_seen
  std::vector<TripAgg> trips;                        // by first_seen
  std::vector<UnstoredSequence> unstored_sequences;  // file order
  // Positions in `rows` of the rows whose stop_sequence parsed as 4294967295,
  // which the stored value cannot tell from a missing one (ascending).
  std::vector<std::uint64_t> max_sequence_rows;
  k1_parse::PaddedValueTally padding;
  std::vector<CompactStopTime> rows;     // file order
  std::vector<std::uint32_t> row_trips;  // first_seen of each row's trip
  std::uint64_t record_count = 0;        // records past the header-repeat and blank checks
  std::uint64_t empty_timepoints = 0;
  std::uint32_t notice_counter = 0;
  bool unclosed_quote = false;
  bool has_booking_rules = false;
  bool arc021_reported = false;
  bool arc030_reported = false;
  // Working state: the trip of the previous stored row, which the next row
  // usually shares.
  std::uint32_t cached_trip = kNoTrip;
};

// The trip's first_seen, adding the trip (first met at `row`) when new.
std::uint32_t find_or_add_trip(StChunk& chunk, std::string_view trip, std::uint64_t row);

// Merges the next chunk's result into the accumulator: pools and trips are
// re-interned, rows and notices appended, counts added; the first "ARC_021"
// and "ARC_030" of the file are kept. The chunk is consumed.
void merge_chunk(StChunk& acc, StChunk&& chunk);

// Where a chunk's stop and trip positions land in the accumulator.
struct ChunkRemap {
  std::vector<std::uint32_t> stops;
  std::vector<std::uint32_t> trips;
};
// merge_chunk without the rows and the maps keyed by row: everything else of
// the chunk goes into the accumulator, its rows being the ones after
// `rows_before` stored rows.
ChunkRemap merge_chunk_tables(StChunk& acc, StChunk& chunk, std::uint64_t rows_before);
// The chunk's maps keyed by row (headsigns, flex, no_service) into the
// accumulator's; they touch no member merge_chunk_tables does.
void merge_row_maps(StChunk& acc, StChunk& chunk);
// The chunk's rows and their trip keys, remapped, into their place.
void copy_chunk_rows(const StChunk& chunk, const ChunkRemap& remap, std::span<CompactStopTime> rows,
                     std::span<std::uint32_t> row_trips);

// Every chunk merged in order into the first (as merge_chunk one after the
// other would), the rows copied on the worker pool; empty for no chunk.
StChunk merge_chunks(std::vector<StChunk>&& chunks, bool has_booking_rules);

}  // namespace gtfs_pipeline::k2::stop_times
