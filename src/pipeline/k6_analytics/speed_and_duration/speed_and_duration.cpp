#include "pipeline/k6_analytics/speed_and_duration/speed_and_duration.hpp"

#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/common/timing.hpp"
#include "pipeline/k6_analytics/speed_and_duration/segment_rules.hpp"
#include "pipeline/k6_analytics/speed_and_duration/speed_aggregates.hpp"
#include "pipeline/k6_analytics/speed_and_duration/trip_timing.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using timing::Timer;

// STM_036: trips whose rows are not contiguous in the file, unless the
// stop_times validator already reported the trip for its row order.
void report_scattered_trips(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  absl::flat_hash_set<std::string_view> reported;
  if (input.stop_times.row_order_findings != nullptr)
    for (const auto& finding : *input.stop_times.row_order_findings)
      reported.insert(std::get<0>(finding));
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string_view>> scattered;
  for (const auto& trip : input.stop_times.trips) {
    if (trip.rows.size() < 2 || reported.contains(trip.trip_id)) continue;
    const auto [low, high] = std::minmax_element(
        trip.rows.begin(), trip.rows.end(),
        [](const CompactStopTime& a, const CompactStopTime& b) { return a.row < b.row; });
    if (trip.rows.size() != std::uint64_t{high->row} - low->row + 1)
      scattered.emplace_back(low->row, high->row, trip.trip_id);
  }
  std::stable_sort(scattered.begin(), scattered.end(),
                   [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  for (const auto& [first, last, trip_id] : scattered) {
    const std::string id(trip_id);
    Finding f{.code = "STM_036",
              .entity_type = gtfs_core::EntityType::Trip,
              .entity_id = id,
              .scope_key = id,
              .file = "stop_times.txt",
              .line = first,
              .field = "stop_sequence",
              .observed = "dağınık satırlar",
              .expected = "trip'e göre gruplu"};
    f.message = fmt::format(
        "'{}' seferinin stop_times satırları dosyada dağınık (trip_id'ye göre gruplu "
        "değil); {}–{} arasına yayılmış.",
        id, first, last);
    f.remediation = "stop_times.txt'i trip_id ve stop_sequence'a göre sıralayın.";
    notices.push_back(k6_notice(counter, std::move(f)));
  }
}

// The trip loop is cut into one run per processor, each of at least this many
// trips: every run warms its own stop-distance cache, so more runs than
// processors would only repeat that work.
constexpr std::size_t kMinTripsPerRun = 1024;

struct TripRun {
  JobNotices notices;
  SpeedJobState state;
  std::uint32_t counter = 0;
};

// Every per-trip rule over a run of trips, in their order.
void check_trip_run(const JobInput& input, const SpeedTables& tables,
                    std::span<const TripRows> trips, JobNotices& notices, SpeedJobState& state,
                    std::uint32_t& counter) {
  TripValues trip;
  std::vector<SegmentPart> segment_parts;
  for (const auto& rows : trips) {
    if (rows.rows.size() < 2) continue;
    fill_trip_values(input, tables, rows, trip);
    const TripRuleInput in{.job = input, .tables = tables, .trip = trip};
    hold_departures_before_arrivals(in, state, counter);
    check_trip_duration(in, notices, counter);
    collect_repeated_times(trip, state);
    check_time_running_backwards(in, notices, counter);
    trip.row_coords.clear();
    for (const auto& row : trip.rows) trip.row_coords.push_back(tables.coords_of(row.stop_idx));
    if (segment_part_count(trip.rows.size()) == 1) {
      record_distant_pair(input, trip, state);
      check_segments(in, state, notices, counter, segment_parts);
      continue;
    }
    // A long trip: its far pair is searched while its segments are judged.
    SpeedJobState pair_state;
    gtfs_platform::worker_pool::for_each_index(2, [&](std::size_t job) {
      if (job == 0)
        record_distant_pair(input, trip, pair_state);
      else
        check_segments(in, state, notices, counter, segment_parts);
    });
    merge_speed_state(state, pair_state);
  }
}

}  // namespace

void check_speed_and_duration(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  SpeedTables tables = [&] {
    const auto timer = Timer::start("K6::sd::setup");
    return build_speed_tables(input);
  }();
  {
    const auto timer = Timer::start("K6::sd::shape_setup");
    build_shape_tables(input, tables);
  }
  report_scattered_trips(input, notices, counter);

  // Runs of trips are checked in parallel; each keeps its own notices and
  // state, which are then joined in trip order, so the cut never shows.
  const std::span<const TripRows> trips(input.stop_times.trips);
  const std::size_t runs = std::max<std::size_t>(
      1,
      std::min(gtfs_platform::worker_pool::available_processors(), trips.size() / kMinTripsPerRun));
  const std::size_t per_run = (trips.size() + runs - 1) / runs;
  SpeedJobState state;
  if (runs == 1) {
    // One run writes straight into the job's list: a single long trip may
    // make millions of notices, which are then neither moved nor renumbered.
    const auto timer = Timer::start("K6::sd::loop");
    check_trip_run(input, tables, trips, notices, state, counter);
  } else {
    std::vector<TripRun> results(runs);
    {
      const auto timer = Timer::start("K6::sd::loop");
      gtfs_platform::worker_pool::for_each_index(runs, [&](std::size_t r) {
        const std::size_t first = std::min(r * per_run, trips.size());
        auto& run = results[r];
        check_trip_run(input, tables,
                       trips.subspan(first, std::min(per_run, trips.size() - first)), run.notices,
                       run.state, run.counter);
      });
    }
    std::size_t total = notices.size();
    for (const auto& run : results) total += run.notices.size();
    notices.reserve(total);
    for (auto& run : results) {
      shift_numbers(run.notices, counter);
      shift_numbers(run.state.held_stm007, counter);
      counter += run.counter;
      notices.insert(notices.end(), std::make_move_iterator(run.notices.begin()),
                     std::make_move_iterator(run.notices.end()));
      run.notices = JobNotices();
      merge_speed_state(state, run.state);
    }
  }
  report_repeated_times(state, notices, counter);
  report_over_limit_segments(state, notices, counter);
  report_distant_pairs(state, notices, counter);
  release_departures_before_arrivals(state, notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
