#include "pipeline/k2/k2.hpp"

#include <cstddef>
#include <deque>
#include <cstdio>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "pipeline/common/notice_factory.hpp"
#include "pipeline/common/timing.hpp"
#include "pipeline/k2/frame/row_limit.hpp"
#include "pipeline/k2/gtfs_jp/gtfs_jp_detect.hpp"
#include "pipeline/k2/gtfs_jp/gtfs_jp_files.hpp"
#include "pipeline/k2/own_thread_reads.hpp"
#include "pipeline/k2/stop_times/stop_times.hpp"

namespace gtfs_pipeline::k2 {
namespace {

using gtfs_core::Notice;
using k1_parse::RawFile;
using k1_parse::RawFileMap;

constexpr std::string_view kCalendarDatesFile = "calendar_dates.txt";
constexpr std::string_view kFareAttributesFile = "fare_attributes.txt";
constexpr std::string_view kBookingRulesFile = "booking_rules.txt";
constexpr std::string_view kNetworksFile = "networks.txt";
constexpr std::string_view kRouteNetworksFile = "route_networks.txt";

// The stage's working state: what it returns, plus the file table it owns.
struct Stage {
  RawFileMap& files;
  std::span<const std::uint8_t> feed;
  EarlyReads& early_reads;
  K2Result out;
  // While a file is read on its own thread, the timer lines after its own
  // wait here, so that every file's line is written in the visit order. A
  // slot stays empty until its file's line is known; `first_queued` numbers
  // the front slot among all slots ever queued.
  std::deque<std::optional<std::string>> queued_lines;
  std::size_t first_queued = 0;
};

// Writes a timer line at once, or queues it behind the line of a file still
// being read.
void place_line(Stage& s, std::string line) {
  if (s.queued_lines.empty()) {
    const std::string lines[] = {std::move(line)};
    timing::write_lines(lines);
    return;
  }
  s.queued_lines.emplace_back(std::move(line));
}

// Times `step` under the file's timer label.
template <class Step>
void timed(Stage& s, std::string_view name, Step&& step) {
  const auto start = timing::Clock::now();
  step();
  place_line(s, timing::timing_line(timer_label(name),
                                    timing::whole_milliseconds(timing::Clock::now() - start)));
}

const RawFile* find_file(const RawFileMap& files, std::string_view name) {
  const auto it = files.find(std::string(name));
  return it == files.end() ? nullptr : &it->second;
}

bool has_file(const RawFileMap& files, std::string_view name) {
  return find_file(files, name) != nullptr;
}

// Takes a file read apart from the visit out of the table; its header names
// go to the records at once.
std::optional<RawFile> take_file(RawFileMap& files, std::string_view name, EntityRecords& r) {
  auto node = files.extract(std::string(name));
  if (node.empty()) return std::nullopt;
  r.headers.insert_or_assign(std::string(name), node.mapped().headers);
  return std::move(node.mapped());
}


// One step of the visit order: nothing when the file is absent, else `step`
// on the file under the file's timer. The file's record table is freed after
// it: its records view the file's text, which they keep alive themselves.
template <class Step>
void visit(Stage& s, std::string_view name, Step&& step) {
  const auto it = s.files.find(std::string(name));
  if (it == s.files.end()) return;
  timed(s, name, [&] { step(std::as_const(it->second)); });
  it->second.rows = k1_parse::RecordTable();
}

// A validator whose records replace `member` and whose notices are appended.
template <class Record, class Validate>
void visit_table(Stage& s, std::string_view name, std::vector<Record>& member,
                 Validate&& validate) {
  visit(s, name, [&](const RawFile& file) {
    auto result = validate(file);
    member = std::move(result.records);
    notice_factory::append_notices(s.out.notices, std::move(result.notices));
  });
}

// A reader that reports nothing: its records replace `member`.
template <class Record, class Read>
void visit_records(Stage& s, std::string_view name, std::vector<Record>& member, Read&& read) {
  visit(s, name, [&](const RawFile& file) { member = read(file); });
}

void validate_translations(Stage& s) {
  visit(s, "translations.txt", [&](const RawFile& file) {
    EntityRecords& r = s.out.records;
    if (translations::has_reading_language_translation(file)) r.is_gtfs_jp = true;
    auto result =
        translations::validate_translations(file, r.is_gtfs_jp.value_or(false), r.gtfs_jp_profile);
    r.translations = std::move(result.records);
    notice_factory::append_notices(s.out.notices, std::move(result.notices));
  });
}

void read_location_group_files(Stage& s) {
  EntityRecords& r = s.out.records;
  visit(s, "location_groups.txt", [&](const RawFile& file) {
    auto result = location_groups::validate_location_groups(file);
    r.location_groups = std::move(result.records);
    r.location_groups_has_group_id = result.has_group_id;
  });
  visit(s, "location_group_stops.txt", [&](const RawFile& file) {
    auto result = location_group_stops::validate_location_group_stops(file);
    r.location_group_stops = std::move(result.records);
    r.location_group_stops_has_group_id = result.has_group_id;
    r.location_group_stops_has_stop_id = result.has_stop_id;
  });
}

void validate_fare_attributes(Stage& s, bool whitespace_root) {
  visit(s, kFareAttributesFile, [&](const RawFile& file) {
    auto result = fare_attributes::validate_fare_attributes_inner(file, whitespace_root);
    s.out.records.fare_attributes = std::move(result.records);
    notice_factory::append_notices(s.out.notices, std::move(result.notices));
    s.out.whitespace.merge(std::move(result.whitespace));
  });
}

void validate_calendar_dates(Stage& s) {
  visit(s, kCalendarDatesFile, [&](const RawFile& file) {
    auto result = calendar_dates::validate_calendar_dates(file, s.feed);
    if (result.unavailable) s.out.unavailable_files.emplace_back(kCalendarDatesFile);
    s.out.records.calendar_dates = std::move(result.index);
    notice_factory::append_notices(s.out.notices, std::move(result.notices));
    s.out.records.row_counts.insert_or_assign(std::string(kCalendarDatesFile),
                                              s.out.records.calendar_dates.row_count);
  });
}

// Writes the queued timer lines from the front up to the first slot still
// empty.
void write_ready_lines(Stage& s) {
  while (!s.queued_lines.empty() && s.queued_lines.front()) {
    const std::string lines[] = {std::move(*s.queued_lines.front())};
    timing::write_lines(lines);
    s.queued_lines.pop_front();
    ++s.first_queued;
  }
}

// A file read on its own thread: nothing else in this stage reads its
// records, so it overlaps the files before and after it (and may have started
// before the stage). Its notices and its timer line keep their place in the
// visit order.
template <class Result>
struct PendingFile {
  std::size_t notices_at = 0;  // where its notices go among the others
  std::size_t line_slot = 0;   // its timer line's slot among the queued ones
  std::optional<OwnThreadRead<Result>> read;
};

// The file's turn in the visit order: its notices will go here, and the
// timer lines after it wait for its own.
template <class Result>
void reach_file(Stage& s, PendingFile<Result>& pending) {
  pending.notices_at = s.out.notices.size();
  if (!pending.read) return;
  pending.line_slot = s.first_queued + s.queued_lines.size();
  s.queued_lines.emplace_back();
}

// Waits for the file, then fills its timer line's slot and writes the lines
// that are ready. Its result is then taken by the caller.
template <class Result>
std::optional<Result> wait_for_file(Stage& s, PendingFile<Result>& pending) {
  if (!pending.read) return std::nullopt;
  TimedResult<Result> timed_result = pending.read->result.get();
  s.queued_lines[pending.line_slot - s.first_queued] = std::move(timed_result.timer_line);
  write_ready_lines(s);
  return std::move(timed_result.result);
}

// Notices of files read on their own threads, each to go at its place.
struct LateNotices {
  std::size_t at = 0;
  std::vector<Notice> notices;
};

// Puts the late notices, given in visit order, in place: the last first, so
// that the earlier places still count from the notices as they were and two
// files at one place keep their order.
void insert_late_notices(Stage& s, std::vector<LateNotices>&& late) {
  std::vector<Notice>& notices = s.out.notices;
  for (auto l = late.rbegin(); l != late.rend(); ++l)
    notices.insert(notices.begin() + static_cast<std::ptrdiff_t>(l->at),
                   std::make_move_iterator(l->notices.begin()),
                   std::make_move_iterator(l->notices.end()));
}

// The read started before the stage from this same file, else one started now.
template <class Result, class Take, class Start>
PendingFile<Result> start_file(std::optional<RawFile>&& file, Take take, Start start) {
  PendingFile<Result> pending;
  if (!file) return pending;
  pending.read = take(*file);
  if (!pending.read) pending.read = start(std::move(*file));
  return pending;
}

PendingFile<shapes::ShapesResult> start_shapes(Stage& s, std::optional<RawFile>&& file) {
  return start_file<shapes::ShapesResult>(
      std::move(file), [&](const RawFile& f) { return s.early_reads.take_shapes(f); },
      [&](RawFile f) { return read_shapes(std::move(f), s.feed); });
}

void finish_shapes(Stage& s, PendingFile<shapes::ShapesResult>& pending,
                   std::vector<LateNotices>& late) {
  auto result = wait_for_file(s, pending);
  if (!result) return;
  if (result->unavailable) s.out.unavailable_files.emplace_back(kShapesFile);
  s.out.records.shapes = std::move(result->points);
  s.out.records.shape_ids = std::move(result->shape_ids);
  late.push_back({pending.notices_at, std::move(result->notices)});
  s.out.records.row_counts.insert_or_assign(std::string(kShapesFile), s.out.records.shapes.size());
}

PendingFile<trips::TripsResult> start_trips(Stage& s, std::optional<RawFile>&& file) {
  return start_file<trips::TripsResult>(
      std::move(file), [&](const RawFile& f) { return s.early_reads.take_trips(f); },
      [&](RawFile f) { return read_trips(std::move(f), s.feed); });
}

void finish_trips(Stage& s, PendingFile<trips::TripsResult>& pending,
                  std::vector<LateNotices>& late) {
  auto result = wait_for_file(s, pending);
  if (!result) return;
  if (result->unavailable) s.out.unavailable_files.emplace_back(kTripsFile);
  s.out.records.trips = std::move(result->records);
  s.out.records.trip_intern = std::move(result->intern);
  late.push_back({pending.notices_at, std::move(result->notices)});
  s.out.records.row_counts.insert_or_assign(std::string(kTripsFile), s.out.records.trips.size());
}

bool has_booking_rules(const RawFileMap& files) {
  const RawFile* file = find_file(files, kBookingRulesFile);
  return file != nullptr && !file->rows.empty();
}

// stop_times.txt, read on its own thread: it needs only to know whether
// booking_rules.txt has records. Its step timers' lines are held until its
// turn.
PendingFile<stop_times::StopTimesResult> start_stop_times(Stage& s, std::optional<RawFile>&& file) {
  const bool booking = has_booking_rules(s.files);
  return start_file<stop_times::StopTimesResult>(
      std::move(file), [&](const RawFile& f) { return s.early_reads.take_stop_times(f, booking); },
      [&](RawFile f) { return read_stop_times(std::move(f), s.feed, booking); });
}

PendingFile<fare_rules::FareRules> start_fare_rules(std::optional<RawFile>&& file) {
  PendingFile<fare_rules::FareRules> pending;
  if (file) pending.read = read_fare_rules(std::move(*file));
  return pending;
}

void finish_fare_rules(Stage& s, PendingFile<fare_rules::FareRules>& pending) {
  auto read = wait_for_file(s, pending);
  if (!read) return;
  s.out.records.fare_rules = std::move(read->records);
  s.out.records.fare_rule_texts = std::move(read->texts);
}

// Its turn, once every other file is done: its step lines, then its own line.
std::optional<stop_times::StopTimesResult> finish_stop_times(
    Stage& s, PendingFile<stop_times::StopTimesResult>& pending) {
  if (!pending.read) return std::nullopt;
  TimedResult<stop_times::StopTimesResult> done = pending.read->result.get();
  timing::write_lines(pending.read->step_lines->take());
  place_line(s, std::move(done.timer_line));
  return std::move(done.result);
}

void apply_stop_times(Stage& s, stop_times::StopTimesResult&& result) {
  if (result.unavailable) s.out.unavailable_files.emplace_back(kStopTimesFile);
  s.out.records.stop_times_index = std::move(result.index);
  notice_factory::append_notices(s.out.notices, std::move(result.notices));
  s.out.records.row_counts.insert_or_assign(std::string(kStopTimesFile),
                                            s.out.records.stop_times_index.record_count);
}

// The GTFS-JP extension files, read right after agency.txt.
void read_gtfs_jp_files(Stage& s) {
  EntityRecords& r = s.out.records;
  visit(s, "agency_jp.txt", [&](const RawFile& f) { r.agency_jp = gtfs_jp::read_agency_jp(f); });
  visit(s, "office_jp.txt", [&](const RawFile& f) { r.office_jp = gtfs_jp::read_office_jp(f); });
  visit(s, "pattern_jp.txt", [&](const RawFile& f) {
    r.pattern_jp_present = true;
    r.pattern_jp = gtfs_jp::read_pattern_jp(f);
  });
  visit(s, "routes_jp.txt", [&](const RawFile& f) { r.routes_jp = gtfs_jp::read_routes_jp(f); });
}

}  // namespace

K2Result validate_files(K2Input in) {
  RawFileMap& files = in.files;
  const gtfs_config::ValidatorConfig& config = in.config;
  const bool jp_signal = in.jp_signal;
  EarlyReads none_started(in.feed);
  Stage s{files, in.feed, in.early_reads ? *in.early_reads : none_started, {}, {}, 0};
  EntityRecords& r = s.out.records;
  r.jp_signal = jp_signal;
  r.gtfs_jp_profile = config.gtfs_jp_profile;

  auto pending_stop_times = start_stop_times(s, take_file(files, kStopTimesFile, r));
  auto pending_shapes = start_shapes(s, take_file(files, kShapesFile, r));
  auto pending_trips = start_trips(s, take_file(files, kTripsFile, r));
  auto pending_fare_rules = start_fare_rules(take_file(files, kFareRulesFile, r));

  visit_table(s, "agency.txt", r.agency, agency::validate_agency);
  read_gtfs_jp_files(s);
  visit_table(s, "attributions.txt", r.attributions, attributions::validate_attributions);
  visit_table(s, "calendar.txt", r.calendar, calendar::validate_calendar);
  validate_calendar_dates(s);
  visit_table(s, "feed_info.txt", r.feed_info, feed_info::validate_feed_info);
  validate_fare_attributes(s, in.whitespace_roots.contains(kFareAttributesFile));
  reach_file(s, pending_fare_rules);
  visit_table(s, "frequencies.txt", r.frequencies, frequencies::validate_frequencies);
  visit_table(s, "levels.txt", r.levels, levels::validate_levels);
  visit_table(s, "pathways.txt", r.pathways, pathways::validate_pathways);
  visit_table(s, "routes.txt", r.routes, routes::validate_routes);
  reach_file(s, pending_shapes);
  visit_table(s, "stops.txt", r.stops, stops::validate_stops);
  r.is_gtfs_jp = detect_gtfs_jp(r, jp_signal);
  visit_table(s, "transfers.txt", r.transfers, transfers::validate_transfers);
  validate_translations(s);
  reach_file(s, pending_trips);
  visit_records(s, "areas.txt", r.areas, areas::validate_areas);
  visit_table(s, kBookingRulesFile, r.booking_rules, booking_rules::validate_booking_rules);
  visit_records(s, "stop_areas.txt", r.stop_areas, stop_areas::validate_stop_areas);
  read_location_group_files(s);
  visit_records(s, "networks.txt", r.networks, networks::validate_networks);
  visit_table(s, "rider_categories.txt", r.rider_categories,
              rider_categories::validate_rider_categories);
  visit_table(s, "fare_media.txt", r.fare_media, fare_media::validate_fare_media);
  visit_table(s, "fare_products.txt", r.fare_products, fare_products::validate_fare_products);
  visit_table(s, "fare_leg_rules.txt", r.fare_leg_rules, fare_leg_rules::validate_fare_leg_rules);
  visit_table(s, "fare_transfer_rules.txt", r.fare_transfer_rules,
              fare_transfer_rules::validate_fare_transfer_rules);
  visit_table(s, "timeframes.txt", r.timeframes, timeframes::validate_timeframes);
  r.route_networks_present = has_file(files, kRouteNetworksFile);
  r.networks_present = has_file(files, kNetworksFile);
  visit_records(s, "fare_leg_join_rules.txt", r.fare_leg_join_rules,
                fare_leg_join_rules::parse_fare_leg_join_rules);
  visit_records(s, "route_networks.txt", r.route_networks, route_networks::validate_route_networks);

  // The header names move to the records once the files are done with, so
  // that they are not held twice while the files are validated.
  for (auto& [name, file] : files) r.headers.insert_or_assign(name, std::move(file.headers));
  RawFileMap().swap(files);
  // The files read on their own threads are waited for in visit order;
  // stop_times last, whose step lines follow the lines written so far.
  std::vector<LateNotices> late;
  finish_fare_rules(s, pending_fare_rules);
  finish_shapes(s, pending_shapes, late);
  std::optional<stop_times::StopTimesResult> stop_times_result =
      finish_stop_times(s, pending_stop_times);
  finish_trips(s, pending_trips, late);
  insert_late_notices(s, std::move(late));
  if (stop_times_result) apply_stop_times(s, std::move(*stop_times_result));

  notice_factory::append_notices(s.out.notices,
                                 row_limit_notices(r.row_counts, config.max_file_rows));
  return std::move(s.out);
}

}  // namespace gtfs_pipeline::k2
