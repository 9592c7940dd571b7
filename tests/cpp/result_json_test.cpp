/*
 * Checks the JSON writers for notices, fatal errors, whole validation results, report sets,
 * metrics, the name index and the feed summary by comparing their text with exact expected strings
 * or substrings. Each writer takes a JsonWriter bound to an output string, and `written` wraps
 * that so a single part can be tested alone. The last two tests cover the chunked path.
 * outcome_chunks splits a result into chunks whose summed TextShape must equal a measure of the
 * whole text. place_and_free then hands each chunk to a callback at its character offset, empties
 * the chunks and the notices' texts, and returns false when a callback takes a length other than
 * its room or refuses.
 */
#include "core/result_json.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/notice_json.hpp"
#include "core/reports_json.hpp"
#include "core/result_chunks.hpp"
#include "core/result_text.hpp"
#include "core/text_chunks.hpp"

using namespace gtfs_core;
using namespace gtfs_core::result;
using gtfs_platform::JsonWriter;

namespace {

// Builds a JsonWriter over a fresh string, runs one writer on the value and returns the text it
// appended, so sub-writers can be checked without a whole result around them.
template <typename T, typename F>
std::string written(const T& value, F write) {
  std::string out;
  JsonWriter w(out);
  write(w, value);
  return out;
}

// Fills the members that are written and also some that must not appear: whitespace_derived,
// whitespace_candidate and agency_counts. entity_id holds a quote and message a newline to test
// escaping. The non-ASCII title and remediation test that such bytes pass through as they are.
Notice sample_notice() {
  // static constexpr, so the array's storage lasts for the whole run, beyond this function's
  // return.
  static constexpr std::string_view kBlocks[] = {"STP_010", "STP_011"};
  Notice n;
  n.id = "k2/STP_003#4";
  n.rule_id = "STP_003";
  n.severity = Severity::High;
  n.rule_class = RuleClass::Interop;
  n.entity_type = EntityType::Stop;
  n.entity_id = "S\"1";
  n.line = 7;
  n.observed_value = "91.5";
  n.title = "Başlık";
  n.message = "stop_lat 91.5\n";
  n.remediation = "düzeltin";
  n.blocks = kBlocks;
  n.base_effort = 2;
  n.whitespace_derived = true;
  n.whitespace_candidate = true;
  n.agency_counts = agency::AgencyCounts{{agency::AgencyAttribution::unsupported(), 3}};
  return n;
}

}  // namespace

TEST(NoticeJson, AllMembersInOrderAndHiddenFieldsOmitted) {
  // Shows the fixed member order. Unset optionals (scope_key, file, field, expected_value,
  // details) are written as null, while service_id is left out entirely when unset.
  EXPECT_EQ(written(sample_notice(), notice::write_notice),
            R"({"id":"k2/STP_003#4","rule_id":"STP_003","severity":"HIGH","rule_class":"INTEROP",)"
            R"("entity_type":"Stop","entity_id":"S\"1","scope_key":null,"file":null,"line":7,)"
            R"("field":null,"observed_value":"91.5","expected_value":null,"details":null,)"
            R"("title":"Başlık","message":"stop_lat 91.5\n","remediation":"düzeltin",)"
            R"("blocks":["STP_010","STP_011"],"base_effort":2})");
}

// An empty details map is written as {}, not null, and a set service_id comes last, after
// base_effort, whose default here is 1.
TEST(NoticeJson, DetailsEmptyVersusAbsentAndServiceId) {
  Notice n;
  n.details = notice::Details{};
  n.service_id = "WK";
  const auto empty = written(n, notice::write_notice);
  EXPECT_NE(empty.find(R"("details":{},)"), std::string::npos);
  EXPECT_NE(empty.find(R"("blocks":[],"base_effort":1,"service_id":"WK"})"), std::string::npos);

  // Keys come out in byte order, not insertion order: affected_rows precedes whitespace_derived.
  n.details = notice::Details{{"whitespace_derived", "true"}, {"affected_rows", "1"}};
  EXPECT_NE(written(n, notice::write_notice)
                .find(R"("details":{"affected_rows":"1","whitespace_derived":"true"})"),
            std::string::npos);

  // As a map: a name is held once, an added name keeps the first value,
  // insert_or_assign and [] replace it, and the names stay in byte order.
  notice::Details d{{"b", "1"}, {"a", "2"}, {"b", "3"}};
  // The brace list keeps the first "b" (value "1"), and emplace on the existing "a" is refused, so
  // "a" stays "2".
  EXPECT_FALSE(d.emplace("a", "4").second);
  d.insert_or_assign("c", "5");
  d.insert_or_assign("b", "6");
  // "B" (0x42) sorts before the lowercase keys (0x61 and up), which is why it leads the written
  // object.
  d["B"] = "7";
  EXPECT_EQ(d.erase("zz"), 0u);
  n.details = d;
  EXPECT_NE(written(n, notice::write_notice)
                .find(R"("details":{"B":"7","a":"2","b":"6","c":"5"})"),
            std::string::npos);
  EXPECT_EQ(d.at("a"), "2");
  EXPECT_THROW(d.at("x"), std::out_of_range);
}

// With no params the member is absent. Passing the error through variant stores it as a param
// named "variant", which then sorts after "detail".
TEST(ResultJson, FatalParamsOnlyWhenPresent) {
  FatalError e(FatalCode::ZipUnreadable, "ZIP okunamadı: \"x\"");
  EXPECT_EQ(write_validate_result(ValidateResult(e)),
            R"({"Fatal":{"code":"ZipUnreadable","message":"ZIP okunamadı: \"x\""}})");
  e = param(variant(std::move(e), "open"), "detail", "bad");
  EXPECT_EQ(write_validate_result(ValidateResult(e)),
            R"({"Fatal":{"code":"ZipUnreadable","message":"ZIP okunamadı: \"x\"",)"
            R"("params":{"detail":"bad","variant":"open"}}})");
}

// A default result is COMPLETE, has no partial member and writes every report section with empty
// lists. Zero doubles print as 0.0, unset dates as null, and the feed summary holds only
// agency_count.
TEST(ResultJson, EmptyCompleteResult) {
  EXPECT_EQ(write_validate_result(ValidateResult(ValidationResult{})),
            R"({"Ok":{"validation_status":"COMPLETE","notices":[],"reports":{)"
            R"("r1":{"publishable":false,"coverage_complete":false,"blocker_notice_ids":[]},)"
            R"("r2":{"items":[]},"r3":{"items":[]},"r4":{"items":[]},)"
            R"("r5":{"score":0.0,"pub_score":0.0,"spec_score":0.0,"interop_score":0.0,)"
            R"("quality_score":0.0,"analytics_score":0.0},)"
            R"("r7":{"items":[]},"r8":{"items":[]},"r9":{"items":[]}},)"
            R"("metrics":{"stop_count":0,"route_count":0,"trip_count":0,"shape_count":0,)"
            R"("active_service_days":0,"avg_daily_trips":0.0,"feed_start_date":null,)"
            R"("feed_end_date":null,"service_start_date":null,"service_end_date":null,)"
            R"("spec_notice_count":0,"interop_notice_count":0,"quality_notice_count":0,)"
            R"("analytics_notice_count":0,"overall_score":0.0,"coverage_complete":false,)"
            R"("file_stats":[],"is_gtfs_jp":false,"gtfs_jp_profile":null},)"
            R"("name_index":{"stops":{},"routes":{},"trips":{},"trip_routes":{},)"
            R"("trip_directions":{},"stop_coords":{},"trip_first_dep":{},"shape_routes":{},)"
            R"("shape_coords":{},"trip_shapes":{},"trip_stops":{},"shape_trips":{},)"
            R"("route_shapes":{},"map_data_deferred":false},"capped_totals":{},)"
            R"("agency_breakdown":{"complete":false,"agencies":[],"rules":{}},)"
            R"("feed_summary":{"agency_count":0}}})");
}

TEST(ResultJson, PartialMemberAndSkippedChecks) {
  ValidationResult r;
  r.validation_status = ValidationStatus::Partial;
  // The partial member appears only once the optional is engaged, right after validation_status.
  // skipped_checks stays out while empty.
  r.partial.emplace().unavailable_files = {"shapes.txt"};
  const auto without_checks = write_validate_result(ValidateResult(r));
  EXPECT_NE(without_checks.find(
                R"("validation_status":"PARTIAL","partial":{"root_structural_errors":[],)"
                R"("unavailable_files":["shapes.txt"],"skipped_stages":[]},"notices":[])"),
            std::string::npos);
  // Once non-empty, skipped_checks is appended after skipped_stages.
  r.partial->skipped_checks = {"K4::shapes", "K6::DQ_005"};
  EXPECT_NE(write_validate_result(ValidateResult(r))
                .find(R"("skipped_stages":[],"skipped_checks":["K4::shapes","K6::DQ_005"]},)"),
            std::string::npos);
}

TEST(ResultJson, ReportsAndScores) {
  reports::ReportSet s;
  // Ids by position: k1/ARC_001#1, k2/X#2, k2/TRP_004#3.
  s.ids = {.stems = {"k1/ARC_001#", "k2/X#", "k2/TRP_004#"}, .stem_of = {0, 1, 2}};
  s.r1.publishable = true;
  s.r1.blocker_notices = {0};
  s.r4.items.push_back({1, ReportId::R4, "lbl", true});
  s.r5.score = 87.3;
  s.r5.pub_score = 100.0;
  // NaN is written as null, as the r5 expectation below shows.
  s.r5.spec_score = std::numeric_limits<double>::quiet_NaN();
  // The r9 item exercises number formats: -0.0 keeps its sign, 2.5e-7 stays in exponent form, and
  // 1e16 becomes 1e+16. Labels are written in lowercase hyphenated form.
  s.r9.items.push_back({"TRP_004",
                        {R9Label::QuickWin, R9Label::HighImpact},
                        1.5,
                        -0.0,
                        2.5e-7,
                        12,
                        0,
                        3,
                        1e16,
                        {2}});
  const auto out = written(s, reports::write_report_set);
  EXPECT_NE(out.find(R"("r1":{"publishable":true,"coverage_complete":false,)"
                     R"("blocker_notice_ids":["k1/ARC_001#1"]})"),
            std::string::npos);
  EXPECT_NE(out.find(R"("r4":{"items":[{"notice_id":"k2/X#2","report_id":"R4",)"
                     R"("display_label":"lbl","is_primary":true}]})"),
            std::string::npos);
  EXPECT_NE(out.find(R"("r5":{"score":87.3,"pub_score":100.0,"spec_score":null,)"),
            std::string::npos);
  EXPECT_NE(out.find(R"("r9":{"items":[{"rule_id":"TRP_004","labels":["quick-win","high-impact"],)"
                     R"("priority_score":1.5,"score_delta":-0.0,"pub_score_delta":2.5e-7,)"
                     R"("affected_instance_count":12,"realized_dependent_count":0,)"
                     R"("base_effort":3,"fix_effort":1e+16,"notice_ids":["k2/TRP_004#3"]}]}})"),
            std::string::npos);
}

TEST(ResultJson, MetricsDatesAndFileStats) {
  metrics::FeedMetrics m;
  // Dates are yyyymmdd integers written as plain numbers, and unset dates are written as null.
  m.feed_start_date = 20240101;
  m.service_end_date = 20241231;
  m.avg_daily_trips = 12.5;
  // 4294967295 is the largest 32-bit unsigned value and must be written in full.
  m.file_stats = {{"stop_times.txt", 4294967295u, 10}, {"stops.txt", 2, 30}};
  // Setting a profile does not turn is_gtfs_jp true, because the writer prints each member as
  // stored.
  m.gtfs_jp_profile = "v4";
  const auto out = written(m, write_metrics);
  EXPECT_NE(out.find(R"("avg_daily_trips":12.5,"feed_start_date":20240101,"feed_end_date":null,)"
                     R"("service_start_date":null,"service_end_date":20241231,)"),
            std::string::npos);
  EXPECT_NE(out.find(R"("file_stats":[{"name":"stop_times.txt","rows":4294967295,"bytes":10},)"
                     R"({"name":"stops.txt","rows":2,"bytes":30}],"is_gtfs_jp":false,)"
                     R"("gtfs_jp_profile":"v4"})"),
            std::string::npos);
}

TEST(ResultJson, NameIndexShapes) {
  NameIndex n;
  // Inserted out of order, yet written with S1 first: the maps are written sorted by key.
  n.stops = {{"S2", "B"}, {"S1", "A"}};
  n.stop_coords = {{"S1", {35.5, 139.25}}};
  n.shape_routes = {{"SH", {{"R1", "Bus 1"}}}};
  n.shape_coords = {{"SH", {{1.0, 2.0}, {3.0, -4.5}}}};
  n.trip_stops = {{"T1", {"S1", "S2"}}};
  // A key with an empty list is still written, as [].
  n.route_shapes = {{"R1", {}}};
  n.map_data_deferred = true;
  EXPECT_EQ(
      written(n, write_name_index),
      R"({"stops":{"S1":"A","S2":"B"},"routes":{},"trips":{},"trip_routes":{},)"
      R"("trip_directions":{},"stop_coords":{"S1":[35.5,139.25]},"trip_first_dep":{},)"
      R"("shape_routes":{"SH":[["R1","Bus 1"]]},"shape_coords":{"SH":[[1.0,2.0],[3.0,-4.5]]},)"
      R"("trip_shapes":{},"trip_stops":{"T1":["S1","S2"]},"shape_trips":{},)"
      R"("route_shapes":{"R1":[]},"map_data_deferred":true})");
}

TEST(ResultJson, FeedSummaryLeavesOutAbsentMembers) {
  feed_summary::FeedSummary s;
  s.agency_count = 150;
  EXPECT_EQ(written(s, write_feed_summary), R"({"agency_count":150})");

  feed_summary::AgencySummary a;
  // An empty string is present, not absent, so agency_name is written as "".
  a.agency_name = "";
  a.agency_timezone = "Asia/Tokyo";
  s.agencies = {a};
  // An engaged but empty feed_info is written as {}, and its unset members are left out.
  s.feed_info = feed_summary::FeedInfoSummary{};
  EXPECT_EQ(written(s, write_feed_summary),
            R"({"agency_count":150,"agencies":[{"agency_name":"","agency_timezone":"Asia/Tokyo"}],)"
            R"("feed_info":{}})");

  // Clearing the vector drops the agencies key entirely, not as [].
  s.agencies.clear();
  s.feed_info->feed_lang = "ja";
  EXPECT_EQ(written(s, write_feed_summary),
            R"({"agency_count":150,"feed_info":{"feed_lang":"ja"}})");
}

TEST(ResultJson, CappedTotalsAndNoticesInResult) {
  ValidationResult r;
  r.notices = {sample_notice(), sample_notice()};
  // Written as {"a":1,"b":2}, in key order, whatever order the list gives.
  r.capped_totals = {{"b", 2}, {"a", 1}};
  const auto out = write_validate_result(ValidateResult(r));
  EXPECT_NE(out.find(R"("base_effort":2},{"id":"k2/STP_003#4")"), std::string::npos);
  EXPECT_NE(out.find(R"("capped_totals":{"a":1,"b":2},)"), std::string::npos);
}

// For each case, the chunks laid end to end at their offsets must rebuild exactly the text that
// write_validate_result produces in one piece.
TEST(ResultJson, OutcomeChunksPlacedAtTheirOffsetsMakeTheWholeText) {
  ValidationResult many;
  // More than one block of notices, and text enough to make several chunks.
  for (int i = 0; i < 20000; ++i) many.notices.push_back(sample_notice());
  // A four-byte UTF-8 character near the end must still raise the widest lead seen by the chunk
  // totals.
  many.notices.back().message = "last \xf0\x9f\x98\x80";
  // A short list is still shared out as a few small blocks.
  ValidationResult few;
  for (int i = 0; i < 100; ++i) few.notices.push_back(sample_notice());
  const std::vector<ValidateResult> cases = {ValidateResult(ValidationResult{}),
                                             ValidateResult(FatalError(FatalCode::ZipUnreadable, "x")),
                                             ValidateResult(few), ValidateResult(many)};
  for (const auto& c : cases) {
    const std::string whole = write_validate_result(c);
    // A copy, because the chunking pass empties the notices' texts in the result it is given.
    ValidateResult r = c;
    text_chunks::Chunks chunks = outcome_chunks(r, nullptr);
    result_text::TextShape expected;
    result_text::measure(whole, expected);
    const result_text::TextShape shape = text_chunks::total(chunks);
    // The lengths are counted in characters, not bytes, so a multi-byte character counts once.
    EXPECT_EQ(shape.length, expected.length);
    EXPECT_EQ(shape.widest_lead, expected.widest_lead);

    // Placed parts by character offset, joined in offset order.
    std::map<std::size_t, std::string> placed;
    std::mutex guard;
    // Checks that each part fits its room in characters. It records the part under a lock in case
    // callbacks run concurrently, then reports the length it took back to place_and_free.
    const auto place = [&](std::size_t offset, std::size_t room, std::string_view part) {
      result_text::TextShape s;
      result_text::measure(part, s);
      EXPECT_LE(s.length, room);
      const std::lock_guard lock(guard);
      placed.emplace(offset, part);
      return std::optional<std::size_t>(s.length);
    };
    EXPECT_TRUE(text_chunks::place_and_free(chunks, place));
    std::string joined;
    // std::map iterates by ascending offset, so concatenation gives the parts in text order.
    for (const auto& [offset, part] : placed) joined += part;
    EXPECT_EQ(joined, whole);
    // The notices' texts are freed once written, each chunk once placed.
    if (const auto* ok = std::get_if<ValidationResult>(&r)) {
      for (const auto& n : ok->notices)
        ASSERT_TRUE(n.id.empty() && n.message.empty() && !n.entity_id && !n.scope_key);
    }
    // Each chunk's text is released after placement.
    for (const auto& p : chunks) EXPECT_TRUE(p.text.empty());
  }
}

// place_and_free fails when a callback takes one character less than its room, or returns no
// length at all.
TEST(ResultJson, ChunkThatDoesNotTakeItsLengthIsReported) {
  text_chunks::Chunks chunks;
  text_chunks::add(chunks, "abc");
  text_chunks::add(chunks, "def");
  const auto short_by_one = [](std::size_t, std::size_t room, std::string_view) {
    return std::optional<std::size_t>(room - 1);
  };
  EXPECT_FALSE(text_chunks::place_and_free(chunks, short_by_one));
  // The same Chunks object is reused after a failed placement.
  text_chunks::add(chunks, "x");
  const auto refused = [](std::size_t, std::size_t, std::string_view) {
    return std::optional<std::size_t>();
  };
  EXPECT_FALSE(text_chunks::place_and_free(chunks, refused));
}
