/*
 * Validates one feed archive by running the stages in a fixed order and assembling a
 * ValidationResult. Disabled-rule settings are checked first, and both a bad setting and a
 * rejected archive end the run as a FatalError. The archive stage's partial-run record gathers
 * unavailable files, and its files move into the per-file stage. The entity map, cross-reference,
 * derived and analytics stages then read that stage's records. The six stages' notices are joined,
 * aggregated, filtered, suppressed, filled and deduplicated before reporting, and the largest
 * structures are then freed on the worker pool.
 */
#include "pipeline/driver/driver.hpp"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pipeline/common/notice_lists.hpp"
#include "pipeline/common/recovery.hpp"
#include "pipeline/common/timing.hpp"
#include "pipeline/common/whitespace_flags.hpp"
#include "pipeline/common/whitespace_roots.hpp"
#include "pipeline/driver/completeness.hpp"
#include "pipeline/driver/disabled_rules.hpp"
#include "pipeline/driver/fare_rule_post_step.hpp"
#include "pipeline/driver/feed_summary_build.hpp"
#include "pipeline/driver/file_stats.hpp"
#include "pipeline/driver/parallel_release.hpp"
#include "pipeline/driver/service_day_normalize.hpp"
#include "pipeline/k1_parse/k1_parse.hpp"
#include "pipeline/k2/k2.hpp"
#include "pipeline/k3_entity_graph/k3_entity_graph.hpp"
#include "pipeline/k4_cross_ref/k4_cross_ref.hpp"
#include "pipeline/k5_derived/k5_derived.hpp"
#include "pipeline/k6_analytics/k6_analytics.hpp"
#include "pipeline/k7_reporting/agency_counter.hpp"
#include "pipeline/k7_reporting/agency_resolver.hpp"
#include "pipeline/k7_reporting/dedup.hpp"
#include "pipeline/k7_reporting/feed_level_aggregation.hpp"
#include "pipeline/k7_reporting/report_preparation.hpp"
#include "pipeline/k7_reporting/service_id_fill.hpp"
#include "pipeline/k7_reporting/suppress_whitespace_derivatives.hpp"
#include "pipeline/name_index/name_index.hpp"

namespace gtfs_pipeline {
namespace {

using gtfs_core::Notice;
using gtfs_core::result::FatalError;
using gtfs_core::result::ValidateResult;
using gtfs_core::result::ValidationResult;
using timing::Timer;

// Files whose presence marks a GTFS-JP feed, in lookup order.
constexpr std::array<std::string_view, 4> kGtfsJpFiles = {"agency_jp.txt", "office_jp.txt",
                                                          "routes_jp.txt", "pattern_jp.txt"};
constexpr std::string_view kPatternJpFile = "pattern_jp.txt";

// Any one of the four files is enough, so the lookup order never changes the answer.
bool gtfs_jp_signal(const recovery::FileNameSet& present) {
  for (const auto file : kGtfsJpFiles)
    if (present.contains(file)) return true;
  return false;
}

}  // namespace

ValidateResult validate_bytes_inspected(std::span<const std::uint8_t> feed,
                                        const gtfs_config::ValidatorConfig& config,
                                        std::uint32_t today, bool build_name_index) {
  // This runs before the archive is read, so a bad setting costs no parsing.
  if (auto fatal = disabled_rules::check_disabled_rules(config.disabled_rule_ids,
                                                        config.disabled_rule_ids_gtfs_jp))
    return std::move(*fatal);

  // The files the per-file stage reads on threads of their own start as soon
  // as the archive stage has read their heads.
  k2::EarlyReads early_reads(feed);
  // early_reads is declared before the parse because the callback starts reads while K1 still
  // runs. K2 later takes it by pointer, so it must live until K2 returns.
  auto k1_outcome = [&] {
    const auto timer = Timer::start("K1-parse");
    return k1_parse::parse_archive(
        {.archive = feed,
         .max_file_rows = config.max_file_rows,
         .on_large_file_head = [&](const k1_parse::RawFile& file) { early_reads.start(file); }});
  }();
  // Every later step may assume a K1Result.
  if (auto* fatal = std::get_if<FatalError>(&k1_outcome)) return std::move(*fatal);
  auto& k1 = std::get<k1_parse::K1Result>(k1_outcome);

  // Inputs derived from the archive stage.
  const bool jp_signal = gtfs_jp_signal(k1.present_files);
  const bool pattern_jp_present = k1.present_files.contains(kPatternJpFile);
  // These roots come from K1's notices alone and are passed to both K2 and K4.
  const WhitespaceRoots whitespace_roots = collect_whitespace_roots(k1.notices);
  // k1.files is moved into K2 next, so the stats must be read from it first.
  auto file_stats = file_stats::collect_file_stats(k1.files);

  auto k2 = [&] {
    const auto timer = Timer::start("K2-validate");
    return k2::validate_files({.files = std::move(k1.files),
                               .feed = feed,
                               .config = config,
                               .jp_signal = jp_signal,
                               .whitespace_roots = whitespace_roots,
                               .early_reads = &early_reads});
  }();
  // A large file whose entry could not be read to its end is unavailable
  // to every later stage.
  for (const auto& file : k2.unavailable_files) k1.partial.mark_unavailable(file);
  // The copy is taken after K2's unavailable files were added, so K4, K5 and K6 see files lost in
  // either stage. It is a copy because k1.partial is moved out later.
  const std::vector<std::string> unavailable = k1.partial.unavailable_files;
  // availability keeps a pointer to k1.present_files, so k1 must stay alive through K6.
  const recovery::FileAvailability availability{unavailable, &k1.present_files};
  k2::EntityRecords& records = k2.records;
  // A K1 custom-file header replaces any K2 header stored under the same name.
  for (const auto& [name, cells] : k1.custom_file_headers)
    records.headers.insert_or_assign(name, cells);
  records.pattern_jp_present = records.pattern_jp_present || pattern_jp_present;

  {
    const auto timer = Timer::start("K2-service-day-normalize");
    // This runs before the entity map, so every later stage reads the shifted times. A start hour
    // of 0 changes nothing.
    service_day_normalize::normalize_service_day(records.stop_times_index,
                                                 config.service_day_start_hour);
  }
  // Only files that K2 counted get new row counts.
  file_stats::apply_row_counts(file_stats, records.row_counts);

  auto k3 = [&] {
    const auto timer = Timer::start("K3-entity-map");
    auto result = k3_entity_graph::build(records);
    // The GeoJSON ids and geometries are copied from K1, not taken from the records.
    result.entity_map.geojson_ids = k1.location_ids;
    result.entity_map.geojson_geometries = k1.location_geometries;
    return result;
  }();

  auto k4 = [&] {
    const auto timer = Timer::start("K4-cross-ref");
    return k4_cross_ref::check_cross_references({.records = records,
                                                 .entity_map = k3.entity_map,
                                                 .today = today,
                                                 .availability = availability,
                                                 .whitespace_roots = whitespace_roots});
  }();
  // Nothing after the cross-reference stage reads the per-trip stop sets.
  decltype(records.stop_times_index.trip_stop_set)().swap(records.stop_times_index.trip_stop_set);

  auto k5 = [&] {
    const auto timer = Timer::start("K5-derived");
    return k5_derived::derive(records, k3.entity_map, unavailable);
  }();
  const k5_derived::DerivedData& derived = k5.derived;

  auto k6 = [&] {
    const auto timer = Timer::start("K6-analytics");
    return k6_analytics::run_analytics({.records = records,
                                        .derived = derived,
                                        .config = config,
                                        .today = today,
                                        .availability = availability});
  }();

  // Skip labels count only for a run that is partial already.
  gtfs_core::result::PartialReport partial = std::move(k1.partial);
  // Skip labels from K4, K5 and K6 are added only when K1 or K2 already made the run partial. On a
  // clean run they are dropped, so the status stays COMPLETE.
  if (partial.any()) {
    partial.extend_skipped_checks(k4.skipped_checks);
    partial.extend_skipped_checks(k5.skipped_checks);
    partial.extend_skipped_checks(k6.skipped_checks);
  }

  const std::array stage_notices = {&k1.notices, &k2.notices, &k3.notices,
                                    &k4.notices, &k5.notices, &k6.notices};
  // The notices are joined in stage order, K1 through K6.
  std::vector<Notice> notices = notice_lists::join(stage_notices);

  // K2's and K4's whitespace tables become one, with counts added per file and key.
  auto whitespace = std::move(k2.whitespace);
  whitespace.merge(std::move(k4.whitespace));

  // One join index and one agency resolver for aggregation and reporting:
  // their indexes are built once.
  const auto joins = k7_reporting::JoinWhitespace::from_records(records, derived.service_dates);
  const agency_attribution::AgencyResolver agency_resolver(records);
  notices = aggregate_feed_level_notices(
                {.notices = std::move(notices), .joins = joins, .resolver = agency_resolver})
                .notices;
  // The fare-zone filter and the disabled-rule removal both run on the aggregated list.
  fare_rule_post_step::drop_zone_findings_without_zone_fares(notices, records);
  // records.is_gtfs_jp decides whether the GTFS-JP list applies. When it is absent, only
  // config.disabled_rule_ids is used.
  disabled_rules::remove_disabled_rules(notices, config.disabled_rule_ids,
                                        config.disabled_rule_ids_gtfs_jp, records.is_gtfs_jp);
  // Coverage is read here, before partial is moved into the result.
  const bool coverage_complete = completeness::coverage_complete(partial);

  ValidationResult result;
  k7_reporting::K7Result k7;
  {
    const auto timer = Timer::start("K7-reporting");
    {
      const auto step = Timer::start("K7::suppress_whitespace_derivatives");
      // Suppression consumes the merged whitespace table and runs before service ids are filled
      // and before dedup.
      notices =
          k7_reporting::suppress_whitespace_derivatives({.notices = std::move(notices),
                                                         .suppressions = std::move(whitespace),
                                                         .records = records,
                                                         .joins = joins,
                                                         .resolver = agency_resolver})
              .notices;
    }
    {
      const auto step = Timer::start("K7::fill_service_ids");
      service_id_fill::fill_service_ids(notices, records.trips, records.trip_intern);
    }
    {
      const auto step = Timer::start("K7::dedup");
      notices = dedup::dedup_notices(std::move(notices));
    }
    whitespace_flags::write_whitespace_flags(notices);
    // The final list keeps this list's order: its attributions serve both passes.
    std::vector<gtfs_core::agency::AgencyAttribution> attributions;
    {
      const auto step = Timer::start("K7::agency_breakdown");
      // count_agencies also fills attributions, one per notice in the current order.
      result.agency_breakdown =
          agency_counter::count_agencies(notices, agency_resolver, &attributions);
    }
    k7 = k7_reporting::prepare_reports({.notices = std::move(notices),
                                        .file_stats = std::move(file_stats),
                                        .records = records,
                                        .derived = derived,
                                        .coverage_complete = coverage_complete});
    // This must follow prepare_reports, because the positions refer to k7.notices, the final list.
    agency_counter::record_agency_notice_positions(result.agency_breakdown, k7.notices,
                                                   agency_resolver, attributions);
  }

  // large_feed is true from name_index::kLargeFeedTrips trips upward.
  if (build_name_index)
    result.name_index = name_index::build_name_index(
        {.records = records,
         .final_notices = k7.notices,
         .large_feed = records.trips.size() >= name_index::kLargeFeedTrips});
  // partial is moved here, after coverage_complete has read it.
  completeness::set_status(result, std::move(partial));
  result.feed_summary = feed_summary_build::build_feed_summary(records.agency, records.feed_info);
  result.notices = std::move(k7.notices);
  result.reports = std::move(k7.reports);
  result.metrics = std::move(k7.metrics);

  // The result owns what it holds: the largest parts of the run are freed
  // side by side rather than one after another on return.
  parallel_release::free_side_by_side(records.stops, records.stop_times_index, records.routes,
                                      records.shapes, records.trips, k3, k5);
  // At this point the freed record parts are moved-from, and records' other members last until
  // return.
  return result;
}

}  // namespace gtfs_pipeline
