#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "core/internal_error.hpp"
#include "pipeline/common/notice_lists.hpp"
#include "pipeline/common/work_parts.hpp"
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

// Where a chunk's notices go in the accumulator's list: a position each, or
// kNoFold for a notice dropped or folded; the folds as (notice, position of
// the first of its trip); and the list's length with them.
struct NoticePlan {
  std::vector<std::uint32_t> to;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> folds;
  std::uint32_t end = 0;
};

// Plans the chunk's notices after the `planned` ones before them, dropping
// the rules the file reports once and has already reported, and folding the
// chunk's first notice of a trip into the accumulator's first of that trip.
// Only positions are worked out here, so that the notices of every chunk can
// then be moved side by side.
NoticePlan plan_notices(StChunk& acc, const StChunk& c, const std::vector<std::uint32_t>& trip_map,
                        std::uint32_t planned) {
  const bool drop_arc021 = acc.arc021_reported, drop_arc030 = acc.arc030_reported;
  const auto firsts = trip_firsts(c.timepoint_folds, trip_map);
  auto next_first = firsts.begin();
  NoticePlan plan;
  plan.to.assign(c.notices.list.size(), kNoFold);
  for (std::uint32_t i = 0; i < plan.to.size(); ++i) {
    const std::string_view code = c.notices.list[i].rule_id;
    if ((drop_arc021 && code == kArc021) || (drop_arc030 && code == kArc030)) continue;
    if (next_first != firsts.end() && next_first->first == i) {
      std::uint32_t& slot = trip_fold_slot(acc, (next_first++)->second);
      if (slot != kNoFold) {
        plan.folds.emplace_back(i, slot);
        continue;
      }
      slot = planned;
    }
    plan.to[i] = planned++;
  }
  plan.end = planned;
  return plan;
}

// Moves the chunk's planned notices to their places in the accumulator's
// list, which is long enough for them; chunks may do this side by side.
void move_planned(PlacedNotices& into, PlacedNotices& from, const NoticePlan& plan) {
  if (plan.to.size() != from.list.size() || from.places.size() != from.list.size())
    throw gtfs_core::InternalError("stop_times: chunk notices and their plan disagree");
  for (std::size_t i = 0; i < plan.to.size(); ++i) {
    if (plan.to[i] == kNoFold) continue;
    into.list.at(plan.to[i]) = std::move(from.list[i]);
    into.places.at(plan.to[i]) = from.places[i];
  }
}

// The chunk's folded notices into the first of their trip, once those are
// in place.
void fold_planned(PlacedNotices& into, const PlacedNotices& from, const NoticePlan& plan) {
  for (const auto& [notice, first] : plan.folds)
    fold_trip_notice(into.list.at(first), from.list.at(notice));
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

// Everything of the chunk but its notices, which are planned after the
// `planned` ones before them.
NoticePlan merge_chunk_rest(StChunk& acc, StChunk& c, const ChunkRemap& remap,
                            std::uint64_t rows_before, std::uint32_t planned) {
  NoticePlan plan = plan_notices(acc, c, remap.trips, planned);
  c.timepoint_folds = TripFolds{};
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

  merge_held(acc.pending_stm018, std::move(c.pending_stm018));
  merge_held(acc.pending_stm019, std::move(c.pending_stm019));
  acc.arc021_reported = acc.arc021_reported || c.arc021_reported;
  acc.arc030_reported = acc.arc030_reported || c.arc030_reported;
  acc.notice_counter += c.notice_counter;

  acc.record_count += c.record_count;
  acc.empty_timepoints += c.empty_timepoints;
  merge_padding(acc.padding, std::move(c.padding));
  return plan;
}

}  // namespace

ChunkRemap merge_chunk_tables(StChunk& acc, StChunk& c, std::uint64_t rows_before) {
  ChunkRemap remap;
  remap.stops = merge_chunk_stops(acc, c);
  remap.trips = merge_chunk_trips(acc, c);
  PlacedNotices& into = acc.notices;
  const NoticePlan plan =
      merge_chunk_rest(acc, c, remap, rows_before, static_cast<std::uint32_t>(into.list.size()));
  into.list.resize(plan.end);
  into.places.resize(plan.end);
  move_planned(into, c.notices, plan);
  fold_planned(into, c.notices, plan);
  c.notices = PlacedNotices{};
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
  std::size_t stops = 0, headsigns = 0, flex = 0, no_service = 0;
  for (const StChunk& c : chunks) {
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
  std::vector<NoticePlan> plans(chunks.size());
  auto planned = static_cast<std::uint32_t>(acc.notices.list.size());
  for (std::size_t i = 1; i < chunks.size(); ++i) {
    plans[i] = merge_chunk_rest(acc, chunks[i], remaps[i], offsets[i], planned);
    planned = plans[i].end;
  }
  // Each chunk moves its notices and rows to their place side by side; then
  // the folds, then each chunk is freed on its own job.
  PlacedNotices& into = acc.notices;
  notice_lists::reserve_with_spare(into.list, planned);
  work_parts::resize_on_prefaulted_pages(into.list, planned);
  into.places.resize(planned);
  gtfs_platform::worker_pool::for_each_index(chunks.size() - 1, [&](std::size_t k) {
    const std::size_t i = k + 1;
    const std::size_t n = offsets[i + 1] - offsets[i];
    move_planned(into, chunks[i].notices, plans[i]);
    copy_chunk_rows(chunks[i], remaps[i], std::span(acc.rows).subspan(offsets[i], n),
                    std::span(acc.row_trips).subspan(offsets[i], n));
  });
  for (std::size_t i = 1; i < chunks.size(); ++i) fold_planned(into, chunks[i].notices, plans[i]);
  gtfs_platform::worker_pool::for_each_index(chunks.size() - 1,
                                             [&](std::size_t k) { chunks[k + 1] = StChunk{}; });
  return acc;
}

}  // namespace gtfs_pipeline::k2::stop_times
