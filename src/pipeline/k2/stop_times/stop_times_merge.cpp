#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "core/internal_error.hpp"
#include "pipeline/k2/stop_times/stop_times_chunk.hpp"
#include "pipeline/k2/stop_times/stop_times_folds.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k2::stop_times {
namespace {

constexpr std::string_view kArc021 = "ARC_021";
constexpr std::string_view kArc030 = "ARC_030";

// The smaller of two first rows, 0 meaning none.
std::uint64_t min_line(std::uint64_t a, std::uint64_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}

std::uint32_t mapped(const std::vector<std::uint32_t>& map, std::uint32_t i) {
  if (i >= map.size()) throw gtfs_core::InternalError("stop_times: chunk position out of range");
  return map[i];
}

void merge_rfc(k1_parse::Rfc4180Acc& acc, const k1_parse::Rfc4180Acc& c) {
  if (c.count == 0) return;
  acc.count += c.count;
  if (c.first_line && (!acc.first_line || *c.first_line < *acc.first_line))
    acc.first_line = c.first_line;
  if (!acc.first_kind) acc.first_kind = c.first_kind;
  if (!acc.first_sample) acc.first_sample = c.first_sample;
  acc.last_record = std::max(acc.last_record, c.last_record);
}

void merge_padding(k1_parse::PaddedValueTally& acc, k1_parse::PaddedValueTally&& c) {
  if (c.rows == 0) return;
  acc.rows += c.rows;
  if (c.first_line && (!acc.first_line || *c.first_line < *acc.first_line))
    acc.first_line = c.first_line;
  acc.last_record = std::max(acc.last_record, c.last_record);
  acc.fields.merge(c.fields);
  acc.samples.merge(c.samples);  // keeps the accumulator's value of a name
}

// Appends the chunk's notices, dropping the rules the file reports once and
// has already reported, and folding the chunk's first notice of a trip into
// the accumulator's first of that trip. The lists grow by doubling (or were
// sized for every chunk at once): room made to the exact new size at each
// chunk would move every notice joined before it again.
void append_notices(StChunk& acc, StChunk& c, const std::vector<std::uint32_t>& trip_map) {
  const bool drop_arc021 = acc.arc021_reported, drop_arc030 = acc.arc030_reported;
  const auto firsts = trip_firsts(c.timepoint_folds, trip_map);
  auto next_first = firsts.begin();
  PlacedNotices& into = acc.notices;
  for (std::size_t i = 0; i < c.notices.list.size(); ++i) {
    gtfs_core::Notice& n = c.notices.list[i];
    const std::string_view code = n.rule_id;
    if ((drop_arc021 && code == kArc021) || (drop_arc030 && code == kArc030)) continue;
    if (next_first != firsts.end() && next_first->first == i) {
      std::uint32_t& slot = trip_fold_slot(acc, (next_first++)->second);
      if (slot != kNoFold) {
        fold_trip_notice(into.list.at(slot), n);
        continue;
      }
      slot = static_cast<std::uint32_t>(into.list.size());
    }
    into.list.push_back(std::move(n));
    into.places.push_back(c.notices.places.at(i));
  }
  c.notices = PlacedNotices{};
  c.timepoint_folds = TripFolds{};
}

template <class Map>
void insert_all(Map& acc, Map&& c) {
  for (auto& [key, value] : c) acc.insert_or_assign(key, std::move(value));
}

// The parts of merge_chunk_tables: each touches its own members of the
// accumulator, so that the stop pool and the trip pool of all chunks can be
// merged side by side.
std::vector<std::uint32_t> merge_chunk_stops(StChunk& acc, StChunk& c) {
  // The chunk's pool is not looked at again: its texts move over.
  std::vector<std::string> stop_texts = c.stop_pool.take_texts();
  std::vector<std::uint32_t> stop_map(stop_texts.size());
  for (std::uint32_t i = 0; i < stop_map.size(); ++i)
    stop_map[i] = acc.stop_pool.intern(std::move(stop_texts[i]));
  acc.stop_first_line.resize(acc.stop_pool.size(), 0);
  for (std::uint32_t i = 0; i < c.stop_first_line.size(); ++i) {
    auto& line = acc.stop_first_line.at(mapped(stop_map, i));
    line = min_line(line, c.stop_first_line[i]);
  }
  return stop_map;
}

std::vector<std::uint32_t> merge_chunk_trips(StChunk& acc, StChunk& c) {
  std::vector<std::string> trip_texts = c.trip_ids.take_texts();
  std::vector<std::uint32_t> trip_map(trip_texts.size());
  for (std::uint32_t i = 0; i < trip_map.size(); ++i) {
    const std::uint32_t key = acc.trip_ids.intern(std::move(trip_texts[i]));
    const TripAgg& from = c.trips.at(i);
    if (key == acc.trips.size()) {
      acc.trips.push_back(from);
    } else {
      TripAgg& into = acc.trips.at(key);
      into.first_line = min_line(into.first_line, from.first_line);
      into.uses_continuous = into.uses_continuous || from.uses_continuous;
    }
    trip_map[i] = key;
  }
  acc.cached_trip = kNoTrip;
  return trip_map;
}

void merge_chunk_rest(StChunk& acc, StChunk& c, const ChunkRemap& remap,
                      std::uint64_t rows_before) {
  merge_rfc(acc.rfc, c.rfc);
  acc.unclosed_quote = acc.unclosed_quote || c.unclosed_quote;
  for (UnstoredSequence u : c.unstored_sequences) {
    u.trip = mapped(remap.trips, u.trip);
    if (u.stop_idx != kNoStop) u.stop_idx = mapped(remap.stops, u.stop_idx);
    u.rows_before += rows_before;
    acc.unstored_sequences.push_back(u);
  }
  for (const std::uint64_t p : c.max_sequence_rows)
    acc.max_sequence_rows.push_back(p + rows_before);

  append_notices(acc, c, remap.trips);
  merge_held(acc.pending_stm018, std::move(c.pending_stm018));
  merge_held(acc.pending_stm019, std::move(c.pending_stm019));
  acc.arc021_reported = acc.arc021_reported || c.arc021_reported;
  acc.arc030_reported = acc.arc030_reported || c.arc030_reported;
  acc.notice_counter += c.notice_counter;

  acc.record_count += c.record_count;
  acc.empty_timepoints += c.empty_timepoints;
  merge_padding(acc.padding, std::move(c.padding));
}

}  // namespace

ChunkRemap merge_chunk_tables(StChunk& acc, StChunk& c, std::uint64_t rows_before) {
  ChunkRemap remap;
  remap.stops = merge_chunk_stops(acc, c);
  remap.trips = merge_chunk_trips(acc, c);
  merge_chunk_rest(acc, c, remap, rows_before);
  return remap;
}

void merge_row_maps(StChunk& acc, StChunk& c) {
  insert_all(acc.headsigns, std::move(c.headsigns));
  insert_all(acc.flex, std::move(c.flex));
  insert_all(acc.no_service, std::move(c.no_service));
}

void copy_chunk_rows(const StChunk& c, const ChunkRemap& remap, std::span<CompactStopTime> rows,
                     std::span<std::uint32_t> row_trips) {
  if (rows.size() != c.rows.size() || row_trips.size() != c.row_trips.size())
    throw gtfs_core::InternalError("stop_times: chunk rows and their place disagree");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    CompactStopTime r = c.rows[i];
    if (r.stop_idx != kNoStop) r.stop_idx = mapped(remap.stops, r.stop_idx);
    rows[i] = r;
  }
  for (std::size_t i = 0; i < row_trips.size(); ++i)
    row_trips[i] = mapped(remap.trips, c.row_trips[i]);
}

void merge_chunk(StChunk& acc, StChunk&& c) {
  const std::size_t rows_before = acc.rows.size();
  const std::size_t trips_before = acc.row_trips.size();
  const ChunkRemap remap = merge_chunk_tables(acc, c, rows_before);
  merge_row_maps(acc, c);
  acc.rows.resize(rows_before + c.rows.size());
  acc.row_trips.resize(trips_before + c.row_trips.size());
  copy_chunk_rows(c, remap, std::span(acc.rows).subspan(rows_before),
                  std::span(acc.row_trips).subspan(trips_before));
  c = StChunk{};  // releases the chunk's memory now
}

StChunk merge_chunks(std::vector<StChunk>&& chunks, bool has_booking_rules) {
  StChunk acc;
  acc.has_booking_rules = has_booking_rules;
  if (chunks.empty()) return acc;
  acc = std::move(chunks.front());
  // The tables in chunk order, one chunk after the other; then every
  // chunk's rows copied to their place at once.
  std::vector<ChunkRemap> remaps(chunks.size());
  std::vector<std::size_t> offsets(chunks.size() + 1, 0);
  offsets[1] = acc.rows.size();
  std::size_t trips = 0;
  for (std::size_t i = 1; i < chunks.size(); ++i) {
    if (chunks[i].rows.size() != chunks[i].row_trips.size())
      throw gtfs_core::InternalError("stop_times: chunk rows and trip keys disagree");
    offsets[i + 1] = offsets[i] + chunks[i].rows.size();
  }
  std::size_t stops = 0, headsigns = 0, flex = 0, no_service = 0, notices = 0;
  for (const StChunk& c : chunks) {
    notices += c.notices.list.size();
    stops += c.stop_pool.size();
    trips += c.trip_ids.size();
    headsigns += c.headsigns.size();
    flex += c.flex.size();
    no_service += c.no_service.size();
  }
  acc.stop_pool.reserve(stops);
  acc.trip_ids.reserve(trips);
  // The row lists grow (and their new memory is written), the two pools
  // merge and the maps keyed by row fill side by side: each touches its own
  // members of the accumulator. The rest of each chunk's tables follows.
  const std::function<void()> steps[] = {
      [&] {
        acc.rows.resize(offsets.back());
        acc.row_trips.resize(offsets.back());
      },
      [&] {
        for (std::size_t i = 1; i < chunks.size(); ++i)
          remaps[i].stops = merge_chunk_stops(acc, chunks[i]);
      },
      [&] {
        for (std::size_t i = 1; i < chunks.size(); ++i)
          remaps[i].trips = merge_chunk_trips(acc, chunks[i]);
      },
      [&] {
        acc.headsigns.reserve(headsigns);
        acc.flex.reserve(flex);
        acc.no_service.reserve(no_service);
        for (std::size_t i = 1; i < chunks.size(); ++i) merge_row_maps(acc, chunks[i]);
      },
  };
  gtfs_platform::worker_pool::run_all(steps);
  acc.notices.list.reserve(notices);
  acc.notices.places.reserve(notices);
  for (std::size_t i = 1; i < chunks.size(); ++i)
    merge_chunk_rest(acc, chunks[i], remaps[i], offsets[i]);
  gtfs_platform::worker_pool::for_each_index(chunks.size() - 1, [&](std::size_t k) {
    const std::size_t i = k + 1;
    const std::size_t n = offsets[i + 1] - offsets[i];
    copy_chunk_rows(chunks[i], remaps[i], std::span(acc.rows).subspan(offsets[i], n),
                    std::span(acc.row_trips).subspan(offsets[i], n));
    chunks[i] = StChunk{};
  });
  return acc;
}

}  // namespace gtfs_pipeline::k2::stop_times
