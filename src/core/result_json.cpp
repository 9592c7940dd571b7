/*
 * Turns a validation outcome into compact JSON through a JsonWriter, either as one returned string
 * (write_validate_result) or handed to a sink in parts, with the notice array's elements written
 * by a callback (write_validate_result_parts). Both paths go through write_outcome, which reserves
 * the buffer, wraps the outcome under an "Ok" or "Fatal" key and flushes at the end. A Streaming
 * value carries the sink, the element writer and the outcome's own notice list down to
 * write_notices. The public section writers put their keys in a fixed order and leave out some
 * optional or empty members, as each one checks.
 */
#include "core/result_json.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "core/agency_json.hpp"
#include "core/notice_json.hpp"
#include "core/reports_json.hpp"

namespace gtfs_core::result {
namespace {

using gtfs_platform::JsonWriter;

// Base reservation for the text around the notices when writing to one string; each notice's bound
// is added to it.
constexpr std::size_t kInitialCapacity = 128;
// Most bytes one byte of text takes in JSON (a control character as \u00XX),
// and a bound on what a notice writes besides its texts (keys, punctuation,
// enum names, numbers).
constexpr std::size_t kMaxEscapedBytes = 6;
constexpr std::size_t kNoticeFrameBytes = 512;
// Size at which the buffered text is handed to the sink, and the room
// reserved for it (a value that crosses it grows the buffer).
constexpr std::size_t kPartBytes = 1 << 20;
// 1,048,576 + 65,536 = 1,114,112 bytes, so there are 64 KiB past the hand-off size before the
// buffer must grow.
constexpr std::size_t kPartRoom = kPartBytes + (64 << 10);

// Absent texts count as zero bytes toward the bound.
std::size_t text_size(const std::optional<std::string>& s) { return s ? s->size() : 0; }
std::size_t text_size(const BoxedText& s) { return s ? s->size() : 0; }

// At least the bytes the notice takes in JSON.
std::size_t notice_json_bound(const Notice& n) {
  std::size_t text = n.id.size() + n.rule_id.size() + text_size(n.entity_id) +
                     text_size(n.scope_key) + text_size(n.file) + text_size(n.field) +
                     text_size(n.observed_value) + text_size(n.expected_value) + n.title.size() +
                     n.message.size() + n.remediation.size() + text_size(n.service_id);
  std::size_t frame = kNoticeFrameBytes;
  for (const auto& b : n.blocks) {
    text += b.size();
    // Three bytes per block and six per detail pair cover the punctuation around those strings,
    // which the fixed frame does not count per item.
    frame += 3;
  }
  if (n.details) {
    for (const auto& [k, v] : *n.details) {
      text += k.size() + v.size();
      frame += 6;
    }
  }
  // Example: 100 bytes of text in all, with two blocks and one detail pair, give 100 * 6 + 512 + 3
  // * 2 + 6 = 1,124.
  return text * kMaxEscapedBytes + frame;
}

// Where writing hands its text and who writes the notice array's elements;
// absent parts leave both to the writer.
struct Streaming {
  std::vector<Notice>* notices = nullptr;  // the outcome's own list
  // When set, write_notices dereferences notices, so notices must then point at a list.
  const NoticeElements* elements = nullptr;
  // When set, write_outcome reserves one part's room and the writer hands its text here.
  const gtfs_platform::JsonWriter::Sink* sink = nullptr;
};

void write_notices(JsonWriter& w, const std::vector<Notice>& notices, const Streaming& streaming) {
  w.begin_array();
  // The callback gets no writer, so it cannot write into w. Everything up to the opening bracket
  // must reach the sink before it runs, and end_array's text follows it, which keeps the parts in
  // order.
  if (streaming.elements != nullptr) {
    // The text before the elements goes first.
    w.flush();
    (*streaming.elements)(*streaming.notices);
  } else {
    // Inline writing is the case the notice_json_bound reservation is sized for.
    for (const auto& n : notices) notice::write_notice(w, n);
  }
  w.end_array();
}

// Declared ahead because its definition comes after the public section writers it calls.
void write_validation_result(JsonWriter& w, const ValidationResult& r, const Streaming& streaming);

// The outcome's text, in a buffer reserved for the notices' largest size (at
// most one part when handing the text on): room that is never written costs
// no memory, and the buffer is not copied as it grows past them.
std::string write_outcome(const ValidateResult& r, const Streaming& streaming) {
  // Without a sink the bound is 128 plus each notice's bound; two notices bounded at 1,124 and 700
  // give 1,952 bytes. A Fatal outcome reserves only 128.
  std::size_t bound = kInitialCapacity;
  if (streaming.sink != nullptr)
    bound = kPartRoom;
  else if (const auto* ok = std::get_if<ValidationResult>(&r))
    for (const auto& n : ok->notices) bound += notice_json_bound(n);
  std::string out;
  out.reserve(bound);
  JsonWriter w(out);
  // Set before the first token, so that every part of the text goes to the sink.
  if (streaming.sink != nullptr) w.hand_parts_to(*streaming.sink, kPartBytes);
  w.begin_object();
  // The key follows the variant's alternative; std::get in the else branch relies on r holding
  // FatalError there.
  if (const auto* ok = std::get_if<ValidationResult>(&r))
    write_validation_result(w.key("Ok"), *ok, streaming);
  else
    write_fatal_error(w.key("Fatal"), std::get<FatalError>(r));
  w.end_object();
  // This flush passes on the text still buffered when a sink is set. write_validate_result_parts
  // discards the returned string, while write_validate_result returns it as the whole text.
  w.flush();
  return out;
}

void write_strings(JsonWriter& w, const std::vector<std::string>& list) {
  w.begin_array();
  for (const auto& s : list) w.string(s);
  w.end_array();
}

void write_coord(JsonWriter& w, const Coord& c) {
  w.begin_array().number(c.first).number(c.second).end_array();
}

// Keys follow the map's sorted order, so equal maps give equal text.
void write_text_map(JsonWriter& w, const std::map<std::string, std::string>& m) {
  w.begin_object();
  for (const auto& [k, v] : m) w.key(k).string(v);
  w.end_object();
}

// An absent value leaves out the key as well; no null is written.
void write_optional_member(JsonWriter& w, std::string_view key,
                           const std::optional<std::string>& v) {
  if (v) w.key(key).string(*v);
}

// agency_name is the only member written unconditionally.
void write_agency_summary(JsonWriter& w, const feed_summary::AgencySummary& a) {
  w.begin_object();
  write_optional_member(w, "agency_id", a.agency_id);
  w.key("agency_name").string(a.agency_name);
  write_optional_member(w, "agency_url", a.agency_url);
  write_optional_member(w, "agency_timezone", a.agency_timezone);
  write_optional_member(w, "agency_lang", a.agency_lang);
  write_optional_member(w, "agency_phone", a.agency_phone);
  write_optional_member(w, "agency_email", a.agency_email);
  write_optional_member(w, "agency_fare_url", a.agency_fare_url);
  w.end_object();
}

void write_feed_info_summary(JsonWriter& w, const feed_summary::FeedInfoSummary& f) {
  w.begin_object();
  write_optional_member(w, "feed_publisher_name", f.feed_publisher_name);
  write_optional_member(w, "feed_publisher_url", f.feed_publisher_url);
  write_optional_member(w, "feed_lang", f.feed_lang);
  write_optional_member(w, "feed_version", f.feed_version);
  write_optional_member(w, "feed_contact_email", f.feed_contact_email);
  write_optional_member(w, "feed_contact_url", f.feed_contact_url);
  w.end_object();
}

std::optional<std::uint64_t> widen(std::optional<std::uint32_t> v) {
  return v ? std::optional<std::uint64_t>(*v) : std::nullopt;
}

}  // namespace

// An empty params map leaves the key out.
void write_fatal_error(JsonWriter& w, const FatalError& e) {
  w.begin_object();
  w.key("code").string(enums::name(e.code));
  w.key("message").string(e.message);
  if (!e.params.empty()) write_text_map(w.key("params"), e.params);
  w.end_object();
}

// The first three lists are written even when empty; skipped_checks only when it has entries.
void write_partial_report(JsonWriter& w, const PartialReport& p) {
  w.begin_object();
  w.key("root_structural_errors");
  write_strings(w, p.root_structural_errors);
  w.key("unavailable_files");
  write_strings(w, p.unavailable_files);
  w.key("skipped_stages");
  write_strings(w, p.skipped_stages);
  if (!p.skipped_checks.empty()) {
    w.key("skipped_checks");
    write_strings(w, p.skipped_checks);
  }
  w.end_object();
}

// These members are nested by hand because their values are coordinates or lists, not plain text.
void write_name_index(JsonWriter& w, const NameIndex& n) {
  w.begin_object();
  write_text_map(w.key("stops"), n.stops);
  write_text_map(w.key("routes"), n.routes);
  write_text_map(w.key("trips"), n.trips);
  write_text_map(w.key("trip_routes"), n.trip_routes);
  write_text_map(w.key("trip_directions"), n.trip_directions);
  w.key("stop_coords").begin_object();
  for (const auto& [k, c] : n.stop_coords) write_coord(w.key(k), c);
  w.end_object();
  write_text_map(w.key("trip_first_dep"), n.trip_first_dep);
  w.key("shape_routes").begin_object();
  for (const auto& [k, pairs] : n.shape_routes) {
    w.key(k).begin_array();
    // Each pair becomes a two-string array in pair order.
    for (const auto& [a, b] : pairs) w.begin_array().string(a).string(b).end_array();
    w.end_array();
  }
  w.end_object();
  w.key("shape_coords").begin_object();
  for (const auto& [k, coords] : n.shape_coords) {
    w.key(k).begin_array();
    for (const auto& c : coords) write_coord(w, c);
    w.end_array();
  }
  w.end_object();
  write_text_map(w.key("trip_shapes"), n.trip_shapes);
  w.key("trip_stops").begin_object();
  for (const auto& [k, stops] : n.trip_stops) write_strings(w.key(k), stops);
  w.end_object();
  write_text_map(w.key("shape_trips"), n.shape_trips);
  w.key("route_shapes").begin_object();
  for (const auto& [k, shapes] : n.route_shapes) write_strings(w.key(k), shapes);
  w.end_object();
  w.key("map_data_deferred").boolean(n.map_data_deferred);
  w.end_object();
}

// The date keys are written before optional_uint, so an absent date still has its key, unlike the
// members write_optional_member skips.
void write_metrics(JsonWriter& w, const metrics::FeedMetrics& m) {
  w.begin_object();
  w.key("stop_count").uint(m.stop_count);
  w.key("route_count").uint(m.route_count);
  w.key("trip_count").uint(m.trip_count);
  w.key("shape_count").uint(m.shape_count);
  w.key("active_service_days").uint(m.active_service_days);
  w.key("avg_daily_trips").number(m.avg_daily_trips);
  w.key("feed_start_date").optional_uint(widen(m.feed_start_date));
  w.key("feed_end_date").optional_uint(widen(m.feed_end_date));
  w.key("service_start_date").optional_uint(widen(m.service_start_date));
  w.key("service_end_date").optional_uint(widen(m.service_end_date));
  w.key("spec_notice_count").uint(m.spec_notice_count);
  w.key("interop_notice_count").uint(m.interop_notice_count);
  w.key("quality_notice_count").uint(m.quality_notice_count);
  w.key("analytics_notice_count").uint(m.analytics_notice_count);
  w.key("overall_score").number(m.overall_score);
  w.key("coverage_complete").boolean(m.coverage_complete);
  w.key("file_stats").begin_array();
  for (const auto& f : m.file_stats) {
    w.begin_object();
    w.key("name").string(f.name);
    w.key("rows").uint(f.rows);
    w.key("bytes").uint(f.bytes);
    w.end_object();
  }
  w.end_array();
  w.key("is_gtfs_jp").boolean(m.is_gtfs_jp);
  w.key("gtfs_jp_profile").optional_string(m.gtfs_jp_profile);
  w.end_object();
}

// agency_count is written even when agencies is empty and left out.
void write_feed_summary(JsonWriter& w, const feed_summary::FeedSummary& s) {
  w.begin_object();
  w.key("agency_count").uint(s.agency_count);
  if (!s.agencies.empty()) {
    w.key("agencies").begin_array();
    for (const auto& a : s.agencies) write_agency_summary(w, a);
    w.end_array();
  }
  if (s.feed_info) write_feed_info_summary(w.key("feed_info"), *s.feed_info);
  w.end_object();
}

namespace {

// notices sits between partial and reports, and write_notices there may hand the elements to the
// streaming callback.
void write_validation_result(JsonWriter& w, const ValidationResult& r, const Streaming& streaming) {
  w.begin_object();
  w.key("validation_status").string(enums::name(r.validation_status));
  if (r.partial) write_partial_report(w.key("partial"), *r.partial);
  write_notices(w.key("notices"), r.notices, streaming);
  reports::write_report_set(w.key("reports"), r.reports);
  write_metrics(w.key("metrics"), r.metrics);
  write_name_index(w.key("name_index"), r.name_index);
  w.key("capped_totals").begin_object();
  for (const auto& [k, v] : r.capped_totals) w.key(k).uint(v);
  w.end_object();
  agency::write_agency_breakdown(w.key("agency_breakdown"), r.agency_breakdown);
  write_feed_summary(w.key("feed_summary"), r.feed_summary);
  w.end_object();
}

}  // namespace

void write_validation_result(JsonWriter& w, const ValidationResult& r) {
  write_validation_result(w, r, Streaming{});
}

// An empty Streaming means no sink, so write_outcome reserves for every notice and returns the
// whole text.
std::string write_validate_result(const ValidateResult& r) { return write_outcome(r, {}); }

void write_validate_result_parts(ValidateResult& r, NoticeElements elements,
                                 const gtfs_platform::JsonWriter::Sink& sink) {
  // notices is set only for an Ok outcome, the only case where write_notices runs. r is non-const
  // so that the callback may take the list.
  Streaming streaming{.elements = &elements, .sink = &sink};
  if (auto* ok = std::get_if<ValidationResult>(&r)) streaming.notices = &ok->notices;
  write_outcome(r, streaming);
}

}  // namespace gtfs_core::result
