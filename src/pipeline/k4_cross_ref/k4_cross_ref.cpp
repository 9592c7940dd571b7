#include "pipeline/k4_cross_ref/k4_cross_ref.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "pipeline/common/timing.hpp"
#include "pipeline/k4_cross_ref/block_emits.hpp"
#include "pipeline/k4_cross_ref/fares/fare_rules_checks.hpp"
#include "pipeline/k4_cross_ref/fares/fares_v2_checks.hpp"
#include "pipeline/k4_cross_ref/gtfs_jp/gtfs_jp_checks.hpp"
#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/k4_notice.hpp"
#include "pipeline/k4_cross_ref/stage_state.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"
#include "pipeline/k4_cross_ref/stop_times_tables.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using timing::Timer;

// Notices one job of the worker pool makes in K4State::emit_each.
constexpr std::size_t kNoticeChunk = 1024;

// A step runs unless one of its input files is unavailable; then its label is
// recorded instead.
bool runs(const K4Input& in, K4State& state, std::string_view label,
          std::initializer_list<std::string_view> files) {
  for (const auto file : files) {
    if (unavailable(in, file)) {
      state.skip(label);
      return false;
    }
  }
  return true;
}

// A step over alternative files runs unless every one of them is unavailable.
bool runs_unless_all_unavailable(const K4Input& in, K4State& state, std::string_view label,
                                 std::initializer_list<std::string_view> files) {
  if (std::all_of(files.begin(), files.end(), [&](auto file) { return unavailable(in, file); })) {
    state.skip(label);
    return false;
  }
  return true;
}

// The steps that come before the GTFS-JP profile checks, in order.
void run_steps_before_gtfs_jp(const K4Input& in, StopTimesTables& tables, K4State& state) {
  if (runs(in, state, "K4::stop_times", {kStopTimesFile})) {
    const auto timer = Timer::start("K4::stop_times");
    tables = build_stop_times_tables(in.records.stop_times_index, in.records.trips);
    check_stop_time_references(in, tables, state);
  }
  if (runs(in, state, "K4::agency", {kAgencyFile})) check_agency_references(in, state);
  if (runs(in, state, "K4::stops", {kStopsFile, kStopTimesFile}))
    check_stop_references(in, tables, state);
  if (runs(in, state, "K4::routes", {kRoutesFile, kTripsFile, kStopTimesFile}))
    check_route_references(in, tables, state);
  if (runs(in, state, "K4::trips", {kTripsFile, kRoutesFile}))
    check_trip_references(in, tables, state);
  if (runs(in, state, "K4::pathways", {kPathwaysFile, kStopsFile}))
    check_pathway_references(in, state);
  if (runs(in, state, "K4::booking_rules", {kBookingRulesFile}))
    check_booking_rule_references(in, state);
  if (runs(in, state, "K4::calendar", {kCalendarFile})) check_calendar_references(in, state);
  if (runs(in, state, "K4::calendar_dates", {kCalendarDatesFile}))
    check_calendar_date_references(in, state);
  if (runs(in, state, "K4::frequencies", {kFrequenciesFile, kTripsFile}))
    check_frequency_references(in, tables, state);
  if (runs(in, state, "K4::transfers", {kTransfersFile, kStopsFile, kTripsFile, kStopTimesFile}))
    check_transfers(in, tables, state);
  if (runs(in, state, "K4::fare_attributes", {kFareAttributesFile}))
    check_fare_attribute_references(in, state);
  if (runs(in, state, "K4::fare_rules", {kFareRulesFile, kStopsFile})) {
    // fare_rules.txt references and the origin/destination coverage of fare rules.
    check_fare_rules({in.records, in.entity_map, in.availability}, state.notices, state.counter);
  }
  if (runs_unless_all_unavailable(in, state, "K4::fares_v2",
                                  {kFareProductsFile, kFareMediaFile, kFareLegRulesFile})) {
    // Fare products, fare leg rules and fare transfer rules.
    check_fares_v2({in.records, in.entity_map, in.availability}, state.notices, state.counter);
  }
  if (runs(in, state, "K4::levels", {kLevelsFile, kStopsFile, kPathwaysFile}))
    check_level_references(in, state);
  if (runs(in, state, "K4::translations", {kTranslationsFile, kFeedInfoFile}))
    check_translation_references(in, state);
}

}  // namespace

void K4State::emit_each(std::size_t count,
                        absl::FunctionRef<notice_factory::Finding(std::size_t)> finding_of) {
  const std::uint32_t first = counter;
  const std::size_t slot = notices.size();
  notices.resize(slot + count);
  const std::size_t chunks = (count + kNoticeChunk - 1) / kNoticeChunk;
  gtfs_platform::worker_pool::for_each_index(chunks, [&](std::size_t chunk) {
    const std::size_t end = std::min(count, (chunk + 1) * kNoticeChunk);
    for (std::size_t i = chunk * kNoticeChunk; i < end; ++i) {
      // The counter the i-th of consecutive emits would see (u32, wrapping alike).
      auto numbered = static_cast<std::uint32_t>(first + i);
      notices[slot + i] = notice(numbered, finding_of(i));
    }
  });
  counter = static_cast<std::uint32_t>(first + count);
}

void K4State::emit_all(std::vector<notice_factory::Finding> findings) {
  // Each index is visited once, so taking the finding out of its slot is safe.
  emit_each(findings.size(), [&](std::size_t i) { return std::move(findings[i]); });
}

void K4State::emit_by_blocks(
    std::size_t count,
    absl::FunctionRef<void(std::size_t, std::size_t, std::vector<notice_factory::Finding>&)>
        find_in) {
  k4_cross_ref::emit_by_blocks(notices, counter, count, find_in);
}

void K4State::skip(std::string_view label) {
  if (std::find(skipped_checks.begin(), skipped_checks.end(), label) == skipped_checks.end())
    skipped_checks.emplace_back(label);
}

K4Result check_cross_references(const K4Input& in) {
  K4State state;
  // Empty unless step 1 runs.
  StopTimesTables tables;
  // The GTFS-JP profile checks read the records alone: they run on the pool
  // beside the steps before them, into a list numbered from a counter of its
  // own, which takes its place and numbers once those steps are done.
  std::vector<gtfs_core::Notice> jp_notices;
  std::uint32_t jp_counter = 0;
  // Its timer line is held and written after those of the steps before it.
  timing::HeldLines jp_timer_line;
  gtfs_platform::worker_pool::run_producer([&](const gtfs_platform::worker_pool::JobSink& jobs) {
    jobs.submit([&] {
      const auto timer = Timer::start("K4::gtfs_jp", &jp_timer_line);
      // They decide themselves whether the feed is GTFS-JP.
      check_gtfs_jp({in.records, in.entity_map, in.availability}, jp_notices, jp_counter);
    });
    run_steps_before_gtfs_jp(in, tables, state);
  });
  timing::write_lines(jp_timer_line.take());
  notice_factory::shift_numbers(kK4Stage, jp_notices, state.counter);
  state.counter += jp_counter;
  notice_factory::append_notices(state.notices, std::move(jp_notices));
  if (runs(in, state, "K4::attributions", {kAttributionsFile}))
    check_attribution_references(in, state);
  if (runs(in, state, "K4::route_networks", {kRoutesFile, kNetworksFile, kRouteNetworksFile}))
    check_route_network_references(in, state);
  if (runs(in, state, "K4::flex_zone_overlap", {kStopTimesFile, kLocationsGeojsonFile}))
    check_flex_zone_overlap(in, state);
  if (runs_unless_all_unavailable(in, state, "K4::fare_leg_join_rules",
                                  {kFareLegJoinRulesFile, kFareLegRulesFile}))
    check_fare_leg_join_references(in, state);
  if (runs(in, state, "K4::xfl", {kRoutesFile, kTripsFile, kStopTimesFile}))
    check_xfl(in, tables, state);
  if (runs(in, state, "K4::stm_shape_dist", {kStopTimesFile, kShapesFile}))
    check_shape_distance_units(in, tables, state);
  {
    const auto timer = Timer::start("K4::cemv_fares");
    check_contactless_fares(in, state);
  }

  return {.notices = std::move(state.notices),
          .skipped_checks = std::move(state.skipped_checks),
          .whitespace = std::move(state.whitespace)};
}

}  // namespace gtfs_pipeline::k4_cross_ref
