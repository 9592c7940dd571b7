/*
 * Turns the merged stop_times accumulator into the finished index and the file's notice list.
 * finalize_stop_times first renumbers the leading notices. It then runs the sequence-order check
 * and the trip sort side by side on the worker pool, numbers the row findings, and adds the
 * whole-file and pending enum findings. Next it permutes the rows into trip order and moves the
 * pools and side maps into the index. A second pool round runs the trip rules alongside the
 * helpers here, each of which fills a separate lookup of the index from the sorted rows, the
 * interned texts and the trip offsets. Notice numbers come from one counter, advanced in the order
 * notices are appended.
 */
#include "pipeline/k2/stop_times/stop_times_finalize.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "pipeline/common/notice_factory.hpp"
#include "pipeline/common/timing.hpp"
#include "pipeline/k2/frame/k2_notice.hpp"
#include "pipeline/k2/stop_times/stop_times_order.hpp"
#include "pipeline/k2/stop_times/stop_times_pending.hpp"
#include "pipeline/k2/stop_times/stop_times_sort.hpp"
#include "pipeline/k2/stop_times/stop_times_trip_rules.hpp"
#include "pipeline/k2/streamed/streamed_checks.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k2::stop_times {
namespace {

using gtfs_core::EntityType;
using gtfs_core::Notice;
using timing::Timer;

// Trips whose stop sets one job of the pool builds.
constexpr std::size_t kTripsPerBlock = 4096;

// The findings about the file as a whole: quoting, emptiness, padding and
// the count of empty timepoints.
void report_file_findings(const StChunk& acc, bool entry_read, const streamed::NoticeSink& sink) {
  const std::string_view file = sink.file;
  streamed::report_unclosed_quote(sink, acc.unclosed_quote);
  streamed::report_rfc4180_summary(sink, acc.rfc);
  // ARC_035 needs both conditions: a count of zero records alone also occurs when reading stopped
  // before the end of the entry.
  if (acc.record_count == 0 && entry_read)
    sink.notices.push_back(common::make_k2_notice_at(
        sink.counter,
        {.entity_type = EntityType::File, .entity_id = std::string(file), .file = file},
        {.code = "ARC_035",
         .observed = std::string(file),
         .message = fmt::format("Zorunlu GTFS dosyası '{}' hiç veri satırı içermiyor.", file),
         .remediation =
             "Dosyaya gerçek verileri ekleyin; boş bırakmak dosyayı eklememekle aynıdır."}));
  streamed::report_padding_summary(sink, acc.padding);
  // One feed-level notice carries the total of empty timepoint cells instead of one notice per
  // row; for example, 12 such rows give observed "12".
  if (acc.empty_timepoints != 0)
    sink.notices.push_back(common::make_k2_notice_at(
        sink.counter, {.entity_type = EntityType::Feed, .file = file},
        {.code = "STM_050",
         .field = "timepoint",
         .observed = std::to_string(acc.empty_timepoints),
         .message =
             fmt::format("{} stop_times satırında timepoint sütunu var ama değer boş; bu satırlar "
                         "örtük olarak 1 (kesin zaman) sayılır.",
                         acc.empty_timepoints),
         .remediation =
             "Yaklaşık zamanlı duraklarda timepoint=0, kesin zamanlı duraklarda timepoint=1 olarak "
             "açıkça girin."}));
}

// The trip-level maps of the index, one entry per trip with an id, keyed by
// views of the index's own trip texts; each fills its own map, so they can
// run at the same time.
void fill_trip_ranges(StopTimesIndex& index, const std::vector<std::string>& trip_ids,
                      const std::vector<std::uint32_t>& offsets) {
  // offsets is read at k and k+1, so offsets[k]..offsets[k+1] is trip k's half-open range of
  // sorted rows; for example, offsets {0,3,5} give trip 0 rows [0,3) and trip 1 rows [3,5). A trip
  // whose id text is empty gets no entry here or in the other trip maps.
  index.trip_ranges.reserve(trip_ids.size());
  for (std::size_t k = 0; k < trip_ids.size(); ++k)
    if (!trip_ids[k].empty())
      index.trip_ranges.emplace(trip_ids[k], RowRange{offsets.at(k), offsets.at(k + 1)});
}

void fill_trip_sets(StopTimesIndex& index, const std::vector<std::string>& trip_ids,
                    const std::vector<TripAgg>& trips) {
  index.trip_id_set.reserve(trip_ids.size());
  for (std::size_t k = 0; k < trip_ids.size(); ++k) {
    if (trip_ids[k].empty()) continue;
    index.trip_id_set.insert(trip_ids[k]);
    // A trip joins continuous only when its aggregate recorded uses_continuous; this job is the
    // only writer of trip_id_set and continuous.
    if (trips.at(k).uses_continuous) index.continuous.insert(trip_ids[k]);
  }
}

void fill_trip_first_lines(StopTimesIndex& index, const std::vector<std::string>& trip_ids,
                           const std::vector<TripAgg>& trips) {
  index.trip_first_line.reserve(trip_ids.size());
  for (std::size_t k = 0; k < trip_ids.size(); ++k)
    if (!trip_ids[k].empty()) index.trip_first_line.emplace(trip_ids[k], trips.at(k).first_line);
}

// stop_index is the inverse of stop_intern: it maps each stop text to its position, which is the
// value the rows store in stop_idx.
void fill_stop_index(StopTimesIndex& index) {
  index.stop_index.reserve(index.stop_intern.size());
  for (std::uint32_t i = 0; i < index.stop_intern.size(); ++i)
    index.stop_index.emplace(index.stop_intern[i], i);
}

// Calls visit(stop, first record number) for every stop a row names.
template <class Visit>
void for_each_named_stop(const StopTimesIndex& index, const std::vector<std::uint64_t>& first_lines,
                         Visit&& visit) {
  for (std::uint32_t i = 0; i < index.stop_intern.size(); ++i) {
    // first_lines may be shorter than the pool. A missing entry or a 0 means no row named the
    // stop, so such a stop gets neither a first line nor membership in stop_id_set.
    const std::uint64_t line = i < first_lines.size() ? first_lines[i] : 0;
    if (line != 0) visit(index.stop_intern[i], line);
  }
}

void fill_stop_first_lines(StopTimesIndex& index, const std::vector<std::uint64_t>& first_lines) {
  index.stop_first_line.reserve(index.stop_intern.size());
  for_each_named_stop(index, first_lines, [&](const std::string& stop, std::uint64_t line) {
    index.stop_first_line.emplace(stop, line);
  });
}

void fill_stop_id_set(StopTimesIndex& index, const std::vector<std::uint64_t>& first_lines) {
  index.stop_id_set.reserve(index.stop_intern.size());
  for_each_named_stop(index, first_lines, [&](const std::string& stop, std::uint64_t) {
    index.stop_id_set.insert(stop);
  });
}

void fill_trip_stop_sets(StopTimesIndex& index, const std::vector<std::string>& trip_ids,
                         const std::vector<std::uint32_t>& offsets) {
  // The sets are built in blocks of trips on the pool, then moved into the
  // map in trip order.
  using StopSet = absl::flat_hash_set<std::uint32_t>;
  // One set per trip, indexed like trip_ids, so each block writes only its own slots and the
  // blocks need no locking.
  std::vector<StopSet> sets(trip_ids.size());
  // Ceiling division; for example, 10000 trips give 3 blocks of 4096, 4096 and 1808 trips.
  const std::size_t blocks = (trip_ids.size() + kTripsPerBlock - 1) / kTripsPerBlock;
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t b) {
    const std::size_t end = std::min(trip_ids.size(), (b + 1) * kTripsPerBlock);
    for (std::size_t k = b * kTripsPerBlock; k < end; ++k) {
      if (trip_ids[k].empty()) continue;
      StopSet& stops = sets[k];
      // The trip's row count bounds its distinct stops, so the reserve avoids rehashing as stops
      // are inserted.
      stops.reserve(offsets.at(k + 1) - offsets.at(k));
      for (std::uint32_t i = offsets.at(k); i < offsets.at(k + 1); ++i) {
        const std::uint32_t s = index.rows.at(i).stop_idx;
        // Rows without a stop (kNoStop) are left out, so a trip whose rows all lack a stop ends
        // with an empty set.
        if (s != kNoStop) stops.insert(s);
      }
    }
  });
  index.trip_stop_set.reserve(trip_ids.size());
  for (std::size_t k = 0; k < trip_ids.size(); ++k)
    if (!sets[k].empty()) index.trip_stop_set.emplace(trip_ids[k], std::move(sets[k]));
}

}  // namespace

StopTimesResult finalize_stop_times(FinalizeInput in, StChunk&& acc) {
  const std::string_view file = in.file.name;
  StopTimesResult out;
  std::vector<Notice>& notices = out.notices;
  // The leading notices are numbered from 1 with the stage tag and rule id. counter continues from
  // their count, so later findings follow them; for example, two leading notices get #1 and #2,
  // and the next finding gets #3.
  notices = std::move(in.leading);
  std::uint32_t counter = 0;
  for (auto& n : notices)
    n.id = fmt::format("{}/{}#{}", common::kK2Stage.tag, n.rule_id, ++counter);

  StopTimesIndex& index = out.index;
  // The file-order check and the trip sort only read the rows: they run at
  // the same time.
  std::vector<UnsortedAt> unsorted;
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> targets;
  const std::function<void()> first_jobs[] = {
      [&] { unsorted = check_sequence_order(acc, file); },
      [&] {
        // The offsets are built in the sort job because the sort needs them; the check in the
        // other job reads only acc, so the two jobs share no writable data.
        offsets = trip_offsets(acc.row_trips, acc.trips.size());
        const auto timer = Timer::start("K2::st::fin::sort", in.held_lines);
        targets = sorted_targets(acc.rows, acc.row_trips, offsets);
      },
  };
  gtfs_platform::worker_pool::run_all(first_jobs);
  // row_trips is not read again after both jobs finish, so its memory is freed before the larger
  // steps that follow.
  acc.row_trips = {};
  // Row findings are numbered from the running counter, after the leading notices, and only then
  // appended.
  counter = number_row_findings(acc, counter);
  notice_factory::append_notices(notices, std::move(acc.notices.list));

  const streamed::NoticeSink sink{file, notices, counter};
  report_file_findings(acc, in.entry_read, sink);
  // The pending STM_018 and STM_019 findings are settled after the file findings, each with its
  // remediation and the text used when the same violation repeats at high volume.
  finalize_stm_pending(acc.pending_stm018, notices, counter, file, "STM_018", "continuous_pickup",
                       "continuous_pickup alanlarını 0, 1, 2 veya 3 değerlerinden biri olarak "
                       "düzeltin.",
                       "continuous_pickup alanı 0-3 dışında — aynı enum ihlali yüksek hacimde "
                       "tekrarlanıyor.");
  finalize_stm_pending(acc.pending_stm019, notices, counter, file, "STM_019", "continuous_drop_off",
                       "continuous_drop_off alanlarını 0, 1, 2 veya 3 değerlerinden biri olarak "
                       "düzeltin.",
                       "continuous_drop_off alanı 0-3 dışında — aynı enum ihlali yüksek hacimde "
                       "tekrarlanıyor.");

  {
    const auto timer = Timer::start("K2::st::fin::permute", in.held_lines);
    // targets is consumed here; the permutation must come before SortedTrips is built, because
    // every later step reads the rows in trip order.
    permute_rows(acc.rows, std::move(targets));
  }
  index.rows = std::move(acc.rows);
  index.rows.shrink_to_fit();  // the index outlives the call's other data
  index.stop_intern = acc.stop_pool.take_texts();
  index.trip_intern = acc.trip_ids.take_texts();
  // trip_ids refers to the index's own pool, so every view taken from it below points at texts the
  // index owns, as its keyed members require.
  const std::vector<std::string>& trip_ids = index.trip_intern;
  index.unsorted_seq.reserve(unsorted.size());
  // Each order finding names its trip by number; the number becomes a view of the trip's text in
  // trip_intern.
  for (const UnsortedAt& u : unsorted)
    index.unsorted_seq.emplace_back(trip_ids.at(u.trip), u.last_sequence, u.sequence, u.row);
  // Built only after the rows and both pools are in the index, so it views their final storage.
  const SortedTrips sorted{index.rows, trip_ids, offsets, index.stop_intern};
  index.headsigns = std::move(acc.headsigns);
  index.flex = std::move(acc.flex);
  index.no_service = std::move(acc.no_service);
  index.record_count = acc.record_count;
  // Left at 0 here; the service-day normalisation sets it later.
  index.shifted_trips = 0;
  index.has_stop_headsign = std::find(in.file.headers.begin(), in.file.headers.end(),
                                      "stop_headsign") != in.file.headers.end();

  // The trip findings (numbered in this order) and the lookups of the index
  // are independent of each other: each job reads the sorted rows and fills
  // its own part.
  const auto report_trips = [&] {
    const auto timer = Timer::start("K2::st::fin::stm032", in.held_lines);
    // The duplicate-sequence and distance findings come back held, and are settled in this order:
    // STM_032, then STM_056, then the after-midnight findings.
    PairFindings held = check_sequences_and_distances(sorted, file, counter);
    finalize_stm_pending(held.stm032, notices, counter, file, "STM_032", "stop_sequence",
                         "Her (trip_id, stop_sequence) çifti stop_times.txt'te benzersiz "
                         "olmalıdır.",
                         "stop_sequence tekrar ediyor — aynı (trip_id, stop_sequence) ihlali "
                         "yüksek hacimde tekrarlanıyor.");
    finalize_stm_pending(held.stm056, notices, counter, file, "STM_056", "shape_dist_traveled",
                         "stop_times.txt'te shape_dist_traveled değerlerini stop_sequence "
                         "sırasına göre artan biçimde düzeltin.",
                         "shape_dist_traveled stop_sequence boyunca artmıyor — aynı mesafe "
                         "sırası ihlali yüksek hacimde tekrarlanıyor.");
    notice_factory::append_notices(notices, check_after_midnight(sorted, file, counter));
  };
  // Each fill job writes a distinct member of index. They read acc.stop_first_line and acc.trips,
  // which were not moved out above, and offsets, which no job writes.
  const std::function<void()> jobs[] = {
      report_trips,
      [&] { fill_stop_index(index); },
      [&] { fill_stop_first_lines(index, acc.stop_first_line); },
      [&] { fill_stop_id_set(index, acc.stop_first_line); },
      [&] { fill_trip_ranges(index, trip_ids, offsets); },
      [&] { fill_trip_sets(index, trip_ids, acc.trips); },
      [&] { fill_trip_first_lines(index, trip_ids, acc.trips); },
      [&] {
        const auto timer = Timer::start("K2::st::fin::trip_stop_set", in.held_lines);
        fill_trip_stop_sets(index, trip_ids, offsets);
      },
  };
  {
    const auto timer = Timer::start("K2::st::fin::maps", in.held_lines);
    gtfs_platform::worker_pool::run_all(jobs);
  }
  return out;
}

}  // namespace gtfs_pipeline::k2::stop_times
