// Report preparation: identifiers, symptoms, report sets, scores, the fix list and metrics.
#include "pipeline/k7_reporting/report_preparation.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lasting_text.hpp"
#include "pipeline/k7_reporting/scores.hpp"
#include "rules/registry.hpp"

using gtfs_core::EntityType;
using gtfs_core::Notice;
using gtfs_core::R9Label;
using gtfs_core::RuleClass;
using gtfs_core::Severity;
using gtfs_core::reports::R9Item;

namespace {

// A notice of a registered rule, with the registry's severity and class.
Notice of(std::string_view code, std::optional<std::string> scope = std::nullopt) {
  // Copies severity, class, base effort and blocks from the registry entry, so the notice matches
  // the registered rule. The id's "#1" is replaced by prepare_reports, which renumbers by
  // position.
  const auto* rule = gtfs_rules::registry::get_rule(code);
  EXPECT_NE(rule, nullptr) << code;
  Notice n;
  n.rule_id = rule->code;
  n.id = "k2/" + std::string(n.rule_id) + "#1";
  n.severity = rule->severity;
  n.rule_class = rule->rule_class;
  n.base_effort = rule->base_effort;
  n.blocks = rule->blocks;
  n.scope_key = std::move(scope);
  return n;
}

// A notice of an unregistered rule: its own severity, class and base effort
// count, and its penalty weight is the severity weight. The notice views
// `blocks`, which must outlive it.
Notice custom(std::string_view code, Severity s, RuleClass c, std::uint8_t effort = 1,
              std::span<const std::string_view> blocks = {},
              std::optional<std::string> scope = std::nullopt) {
  Notice n;
  n.rule_id = lasting_text(code);
  n.id = "k6/" + std::string(n.rule_id) + "#1";
  n.severity = s;
  n.rule_class = c;
  n.base_effort = effort;
  // Stores only a view of the caller's array. The tests pass static arrays or empty spans.
  n.blocks = blocks;
  n.scope_key = std::move(scope);
  return n;
}

// The copies share one id until prepare_reports renumbers them by position.
std::vector<Notice> repeat(const Notice& n, std::size_t count) {
  return std::vector<Notice>(count, n);
}

// Empty defaults with static lifetime, so prepare can take them by reference for any call.
const gtfs_pipeline::k2::EntityRecords kNoRecords;
const gtfs_pipeline::k5_derived::DerivedData kNoDerived;

gtfs_pipeline::k7_reporting::K7Result prepare(
    std::vector<Notice> notices, bool coverage = true,
    const gtfs_pipeline::k2::EntityRecords& records = kNoRecords,
    const gtfs_pipeline::k5_derived::DerivedData& derived = kNoDerived,
    std::vector<gtfs_core::metrics::FileInfo> files = {}) {
  // Moves the notices and file statistics into the input. Coverage defaults to complete.
  return gtfs_pipeline::k7_reporting::prepare_reports({.notices = std::move(notices),
                                                       .file_stats = std::move(files),
                                                       .records = records,
                                                       .derived = derived,
                                                       .coverage_complete = coverage});
}

// Searches linearly by rule id. On a miss it records a test failure and returns a static default
// item, so the caller's following EXPECTs still run.
const R9Item& item_of(const gtfs_pipeline::k7_reporting::K7Result& r, std::string_view rule) {
  for (const auto& item : r.reports.r9.items)
    if (item.rule_id == rule) return item;
  ADD_FAILURE() << "no R9 item for " << rule;
  static const R9Item none;
  return none;
}

// The ids the reports name by these positions, as they are written.
std::vector<std::string> ids_of(const gtfs_pipeline::k7_reporting::K7Result& r,
                                const std::vector<std::uint32_t>& positions) {
  std::vector<std::string> ids;
  // The id at a position is rebuilt from the reports' id table, exactly as it would be written.
  for (const auto p : positions) ids.push_back(gtfs_core::notice_ids::id_of(r.reports.ids, p));
  return ids;
}

std::vector<std::string> rules_of(const std::vector<R9Item>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.rule_id);
  return out;
}

}  // namespace

TEST(ReportPreparation, EmptyList) {
  for (const bool coverage : {true, false}) {
    const auto r = prepare({}, coverage);
    // Publishability follows the coverage flag when there are no notices. Every score is 100, and
    // no service dates are set.
    EXPECT_EQ(r.reports.r1.publishable, coverage);
    EXPECT_EQ(r.reports.r1.coverage_complete, coverage);
    EXPECT_TRUE(r.reports.r1.blocker_notices.empty());
    EXPECT_TRUE(r.reports.r2.items.empty() && r.reports.r4.items.empty() &&
                r.reports.r9.items.empty());
    const auto& s = r.reports.r5;
    for (const double v :
         {s.score, s.pub_score, s.spec_score, s.interop_score, s.quality_score, s.analytics_score})
      EXPECT_EQ(v, 100.0);
    EXPECT_EQ(r.metrics.overall_score, 100.0);
    EXPECT_EQ(r.metrics.spec_notice_count + r.metrics.analytics_notice_count, 0u);
    EXPECT_EQ(r.metrics.avg_daily_trips, 0.0);
    EXPECT_FALSE(r.metrics.service_start_date || r.metrics.service_end_date);
  }
}

TEST(ReportPreparation, RenumbersByPositionKeepingTheTag) {
  std::vector<Notice> in = {of("STP_001"), of("STP_001"), of("ARC_001")};
  in[0].id = "k2/STP_001#7";
  in[1].id = "x";
  in[2].id = "k1/ARC_001#3/extra";
  // The tag is the text before the first slash, or the whole id when there is none. The number
  // after '#' is the 1-based position. For example, "x" at position 2 becomes "x/STP_001#2", and
  // "k1/ARC_001#3/extra" at position 3 loses its tail.
  const auto r = prepare(std::move(in));
  EXPECT_EQ(r.notices[0].id, "k2/STP_001#1");
  EXPECT_EQ(r.notices[1].id, "x/STP_001#2");
  EXPECT_EQ(r.notices[2].id, "k1/ARC_001#3");
  EXPECT_EQ(ids_of(r, {r.reports.r2.items[2].notice}), (std::vector<std::string>{"k1/ARC_001#3"}));
  EXPECT_EQ(ids_of(r, r.reports.r1.blocker_notices),
            (std::vector<std::string>{"k2/STP_001#1", "x/STP_001#2", "k1/ARC_001#3"}));
}

TEST(ReportPreparation, ListReports) {
  const auto r = prepare({of("SHP_014"), of("ARC_015"), of("PTH_012"), of("OPR_011")});
  // A CRITICAL INTEROP finding does not block publication.
  EXPECT_TRUE(r.reports.r1.publishable);
  ASSERT_EQ(r.reports.r4.items.size(), 1u);
  // The one R4 item is labelled GEO_010, a code among none of the input notices, so display labels
  // need not equal rule ids.
  EXPECT_EQ(r.reports.r4.items[0].display_label, "GEO_010");
  EXPECT_EQ(r.reports.r4.items[0].report_id, gtfs_core::ReportId::R4);
  EXPECT_EQ(r.reports.r2.items[0].display_label, "SHP_014");
  EXPECT_TRUE(r.reports.r2.items[0].is_primary);
  ASSERT_EQ(r.reports.r3.items.size(), 2u);
  // Positions stored in report items map back to the renumbered ids. OPR_011 was fourth in the
  // input, so it gets "#4".
  EXPECT_EQ(ids_of(r, {r.reports.r3.items[1].notice}), (std::vector<std::string>{"k2/OPR_011#4"}));
  ASSERT_EQ(r.reports.r7.items.size(), 1u);
  EXPECT_EQ(r.reports.r7.items[0].display_label, "PTH_012");
  ASSERT_EQ(r.reports.r8.items.size(), 1u);
  EXPECT_EQ(r.reports.r8.items[0].display_label, "ARC_015");
  // The notice counts per class follow the registry: two ANALYTICS, one INTEROP and one SPEC.
  EXPECT_EQ(r.metrics.analytics_notice_count, 2u);
  EXPECT_EQ(r.metrics.interop_notice_count, 1u);
  EXPECT_EQ(r.metrics.spec_notice_count, 1u);
  EXPECT_EQ(r.metrics.quality_notice_count, 0u);
}

TEST(ReportPreparation, Scores) {
  const Notice high = custom("AAA_001", Severity::High, RuleClass::Quality);
  const Notice low = custom("AAA_002", Severity::Low, RuleClass::Interop);
  struct Case {
    std::string what;
    std::vector<Notice> notices;
    double score, pub, spec, interop, quality, analytics;
  };
  // Each case lists score, publication, SPEC, INTEROP, QUALITY and ANALYTICS scores. EXPECT_EQ
  // demands exact equality with these one-decimal literals. The case names give the stepwise count
  // factor: five HIGH at x1, six at x1.5, fifty-one LOW at x2.
  const std::vector<Case> cases = {
      {"one CRITICAL SPEC notice", {of("ARC_001")}, 97.0, 92.6, 92.6, 100.0, 100.0, 100.0},
      {"six HIGH notices: 3 x 1.5", repeat(high, 6), 98.3, 100.0, 100.0, 100.0, 91.7, 100.0},
      {"five HIGH notices: 3 x 1", repeat(high, 5), 98.9, 100.0, 100.0, 100.0, 94.3, 100.0},
      {"fifty-one LOW notices: 1 x 2", repeat(low, 51), 98.8, 100.0, 100.0, 96.2, 100.0, 100.0},
      {"two CRITICAL SPEC rules",
       {of("ARC_001"), of("ARC_008")},
       94.5,
       86.2,
       86.2,
       100.0,
       100.0,
       100.0},
      {"INFO and weight 0.0",
       {of("ARC_009"), of("ARC_010"), of("CAL_015")},
       100.0,
       100.0,
       100.0,
       100.0,
       100.0,
       100.0},
      {"TRP_026 counts alone", {of("TRP_026")}, 99.6, 100.0, 100.0, 100.0, 100.0, 96.2},
      {"TRP_026 covered by OPR_011",
       {of("TRP_026"), of("OPR_011")},
       99.4,
       100.0,
       100.0,
       100.0,
       100.0,
       94.3},
      {"OPR_006 covered by STM_033",
       {of("OPR_006"), of("STM_033")},
       98.3,
       100.0,
       100.0,
       94.3,
       100.0,
       100.0},
  };
  for (const auto& c : cases) {
    const auto r = prepare(c.notices).reports.r5;
    EXPECT_EQ(r.score, c.score) << c.what;
    EXPECT_EQ(r.pub_score, c.pub) << c.what;
    EXPECT_EQ(r.spec_score, c.spec) << c.what;
    EXPECT_EQ(r.interop_score, c.interop) << c.what;
    EXPECT_EQ(r.quality_score, c.quality) << c.what;
    EXPECT_EQ(r.analytics_score, c.analytics) << c.what;
  }
}

TEST(ReportPreparation, FixListSingleBlocker) {
  // The deltas match the Scores case for one ARC_001: 100 - 97.0 = 3.0 and 100 - 92.6 = 7.4.
  const auto r = prepare({of("ARC_001")});
  ASSERT_EQ(r.reports.r9.items.size(), 1u);
  const R9Item& item = r.reports.r9.items[0];
  // Labels come in a fixed order, with Blocker first.
  EXPECT_EQ(item.labels, (std::vector<R9Label>{R9Label::Blocker, R9Label::QuickWin, R9Label::Single,
                                               R9Label::HighImpact}));
  EXPECT_EQ(item.priority_score, 4.0);
  EXPECT_EQ(item.score_delta, 3.0);
  EXPECT_EQ(item.pub_score_delta, 7.4);
  EXPECT_EQ(item.fix_effort, 1.0);
  EXPECT_EQ(item.base_effort, 1u);
  EXPECT_EQ(item.affected_instance_count, 1u);
  EXPECT_EQ(ids_of(r, item.notices), (std::vector<std::string>{"k2/ARC_001#1"}));
}

TEST(ReportPreparation, FixListEffortAndCountLabels) {
  struct Case {
    std::size_t n;
    std::uint8_t effort;
    Severity severity;
    double fix_effort;
    std::vector<R9Label> labels;
  };
  // The fix_effort values fit base effort times a count factor. For example, 1 x 1.5 for 20 to 50
  // notices, 1 x 2 at 51, 2 x 2 = 4 at 51, and 3 x 1.5 = 4.5 at six. QuickWin is gone once the
  // effort reaches 2.0, and Widespread starts at 21 notices.
  const std::vector<Case> cases = {
      {20, 1, Severity::Low, 1.5, {R9Label::QuickWin}},
      {21, 1, Severity::Low, 1.5, {R9Label::QuickWin, R9Label::Widespread}},
      {50, 1, Severity::Low, 1.5, {R9Label::QuickWin, R9Label::Widespread}},
      {51, 1, Severity::Low, 2.0, {R9Label::Widespread}},
      {51, 2, Severity::Low, 4.0, {R9Label::Widespread, R9Label::Hard}},
      {6, 3, Severity::Low, 4.5, {R9Label::Hard}},
      {1, 1, Severity::Info, 1.0, {R9Label::Single}},
  };
  // A large penalty of another rule keeps the score gains below "high-impact".
  const auto background = repeat(custom("ZZZ_001", Severity::Low, RuleClass::Spec), 1000);
  for (const auto& c : cases) {
    auto notices = repeat(custom("AAA_001", c.severity, RuleClass::Spec, c.effort), c.n);
    notices.insert(notices.end(), background.begin(), background.end());
    const auto r = prepare(std::move(notices));
    // The background rule has an item of its own, so the item is looked up by rule id.
    const R9Item& item = item_of(r, "AAA_001");
    EXPECT_EQ(item.fix_effort, c.fix_effort) << c.n;
    EXPECT_EQ(item.labels, c.labels) << c.n << " effort " << int(c.effort);
  }
  // log2(4) x (0 + 1) x 2 / 1.
  const auto medium = prepare(repeat(custom("AAA_001", Severity::Medium, RuleClass::Quality), 3));
  EXPECT_EQ(item_of(medium, "AAA_001").priority_score, 4.0);
  // A Quality tier label follows QuickWin for a QUALITY rule.
  EXPECT_EQ(item_of(medium, "AAA_001").labels,
            (std::vector<R9Label>{R9Label::QuickWin, R9Label::Quality}));
}

TEST(ReportPreparation, SymptomsAndDependents) {
  // A (no scope) blocks B; S (scope "x") blocks C; B blocks D.
  static constexpr std::string_view kBlockedByA[] = {"BBB_001", "ZZZ_404"};
  static constexpr std::string_view kBlockedByB[] = {"DDD_001"};
  static constexpr std::string_view kBlocksC[] = {"CCC_001"};
  std::vector<Notice> in = {
      custom("AAA_001", Severity::High, RuleClass::Quality, 1, kBlockedByA),
      custom("BBB_001", Severity::High, RuleClass::Quality, 1, kBlockedByB, "x"),
      custom("BBB_001", Severity::High, RuleClass::Quality, 1, {}, std::nullopt),
      custom("SSS_001", Severity::High, RuleClass::Quality, 1, kBlocksC, "x"),
      custom("CCC_001", Severity::High, RuleClass::Quality, 1, {}, "x"),
      custom("CCC_001", Severity::High, RuleClass::Quality, 1, {}, "y"),
      custom("CCC_001", Severity::High, RuleClass::Quality, 1, {}, std::nullopt),
      custom("DDD_001", Severity::High, RuleClass::Quality, 1, {}, "x"),
      custom("CAL_015", Severity::Info, RuleClass::Analytics),
      // Scope "z": no notice of C has it (C's notice without scope does not count).
      custom("TTT_001", Severity::Low, RuleClass::Quality, 1, kBlocksC, "z"),
  };
  // Renumbering is positional over the whole list. The two CCC_001 notices left as an item are the
  // sixth and seventh inputs.
  const auto r = prepare(in);
  // TTT_001 reaches no dependent, yet it keeps an item of its own, placed last.
  EXPECT_EQ(item_of(r, "TTT_001").realized_dependent_count, 0u);
  // B and D are symptoms; C only where its scope matches, so C keeps an item
  // with its two other notices. All three items are quick wins: A and S score
  // log2(2) x 2 x 3 = 6, C log2(3) x 3.
  EXPECT_EQ(rules_of(r.reports.r9.items),
            (std::vector<std::string>{"AAA_001", "SSS_001", "CCC_001", "TTT_001"}));
  EXPECT_EQ(ids_of(r, item_of(r, "CCC_001").notices),
            (std::vector<std::string>{"k6/CCC_001#6", "k6/CCC_001#7"}));
  // A reaches B (any scope); ZZZ_404 has no notice.
  EXPECT_EQ(item_of(r, "AAA_001").realized_dependent_count, 1u);
  EXPECT_EQ(item_of(r, "SSS_001").realized_dependent_count, 1u);
  // Fixing A removes A, both B and D (through B's scope x): 4 of 8 HIGH notices
  // and one LOW notice of QUALITY (total 25, removed 12): 0.2 x (5000/63 - 5000/75).
  EXPECT_EQ(item_of(r, "AAA_001").score_delta, 2.5);
  // Symptoms still count everywhere else.
  EXPECT_EQ(r.reports.r2.items.size(), in.size());
}

TEST(ReportPreparation, FixListOrder) {
  const auto r = prepare({
      custom("QQQ_001", Severity::High, RuleClass::Quality, 3),   // quality
      custom("III_001", Severity::Low, RuleClass::Interop, 3),    // interop
      custom("BBB_002", Severity::Critical, RuleClass::Spec, 3),  // blocker
      custom("NNN_001", Severity::Low, RuleClass::Spec, 3),       // no tier label
      custom("QQQ_000", Severity::High, RuleClass::Quality, 3),   // same score as QQQ_001
      custom("WWW_001", Severity::Info, RuleClass::Quality, 1),   // quick-win? INFO: no
      custom("KKK_001", Severity::Low, RuleClass::Quality, 1),    // quick-win
      custom("BBB_001", Severity::Critical, RuleClass::Spec, 1),  // blocker, higher score
  });
  // The blockers come first, the higher-scoring BBB_001 ahead. Equal scores fall back to rule id,
  // so QQQ_000 precedes QQQ_001 although it was added after it. WWW_001, at INFO, comes last.
  EXPECT_EQ(rules_of(r.reports.r9.items),
            (std::vector<std::string>{"BBB_001", "BBB_002", "III_001", "KKK_001", "QQQ_000",
                                      "QQQ_001", "NNN_001", "WWW_001"}));
}

TEST(ReportPreparation, TripAndServiceMetrics) {
  using gtfs_pipeline::k2::common::GtfsTime;
  gtfs_pipeline::k2::EntityRecords records;
  records.trip_intern.service_id_pool = {"", "WEEK", "NONE"};
  auto trip = [](std::string id, std::uint32_t service) {
    gtfs_pipeline::k2::trips::TripRecord t;
    t.trip_id = std::move(id);
    t.service_id_idx = service;
    return t;
  };
  // The repeated id "F" keeps its first record's WEEK service. The empty id is not counted. "NONE"
  // has no service dates.
  records.trips = {trip("F", 1), trip("F", 2), trip("G", 1),
                   trip("H", 2), trip("", 1),  trip("Z", 1)};
  auto freq = [](std::string trip, GtfsTime start, GtfsTime end,
                 std::optional<std::uint32_t> headway) {
    gtfs_pipeline::k2::frequencies::FrequencyRecord f;
    f.trip_id = std::move(trip);
    f.start_time = start;
    f.end_time = end;
    f.headway_secs = headway;
    return f;
  };
  // A frequency's trips are its span over its headway, with one when the span is shorter than a
  // headway. F gives 3600 / 600 = 6, and G's five minutes give 1.
  records.frequencies = {
      freq("F", {6, 0, 0}, {7, 0, 0}, 600),  // 6 trips
      freq("F", {8, 0, 0}, {9, 0, 0}, 0),    // no headway: ignored
      freq("F", {9, 0, 0}, {8, 0, 0}, 60),   // end before start: ignored
      freq("G", {6, 0, 0}, {6, 5, 0}, 600),  // shorter than one headway: counts once
      freq("X", {6, 0, 0}, {7, 0, 0}, 60),   // no such trip
  };
  gtfs_pipeline::k5_derived::DerivedData derived;
  for (const std::uint32_t d : {20250102u, 20250103u}) derived.service_dates["WEEK"].insert(d);
  // Active days are the union over all services, whether or not any trip uses them. WEEK and SUN
  // give the three dates 0102, 0103 and 0105.
  for (const std::uint32_t d : {20250105u, 20250102u}) derived.service_dates["SUN"].insert(d);
  auto m = prepare({}, true, records, derived).metrics;
  // F (first record, WEEK) x 6, G x 1, H, Z: trips 6 + 1 + 1 + 1.
  EXPECT_EQ(m.trip_count, 9u);
  EXPECT_EQ(m.active_service_days, 3u);
  EXPECT_EQ(m.service_start_date, 20250102u);
  EXPECT_EQ(m.service_end_date, 20250105u);
  // Trip-days: F 6 x 2, G 1 x 2, Z 1 x 2, H none.
  EXPECT_DOUBLE_EQ(m.avg_daily_trips, 16.0 / 3.0);

  // One-second headways over very long spans: summed in 64 bits, saturated
  // only where the 32-bit count is written.
  records.frequencies = {freq("F", {0, 0, 0}, {1000000, 0, 0}, 1),
                         freq("G", {0, 0, 0}, {1000000, 0, 0}, 1)};
  // Each record gives 3.6e9 trips, which fits in 32 bits. F plus G is 7.2e9, so only the total
  // saturates. The average keeps the full sum, with Z's one trip on two days adding 2.
  m = prepare({}, true, records, derived).metrics;
  EXPECT_EQ(m.trip_count, std::numeric_limits<std::uint32_t>::max());
  EXPECT_DOUBLE_EQ(m.avg_daily_trips, (2 * 2 * 3600000000.0 + 2) / 3.0);
}

TEST(ReportPreparation, TripMetricsOfManyTripsCountEachIdOnce) {
  // Many trips, one id repeated and one expanded by two frequency records.
  using gtfs_pipeline::k2::common::GtfsTime;
  constexpr std::uint32_t kTrips = 20000;
  gtfs_pipeline::k2::EntityRecords records;
  records.trip_intern.service_id_pool = {"", "WEEK", "NONE"};
  for (std::uint32_t i = 0; i < kTrips; ++i) {
    gtfs_pipeline::k2::trips::TripRecord t;
    t.trip_id = "T" + std::to_string(i);
    t.service_id_idx = 1;
    records.trips.push_back(std::move(t));
  }
  // T5 is repeated under NONE. Only its first record counts, so its trip is neither counted twice
  // nor moved to the dateless service.
  records.trips.push_back(records.trips[5]);  // a repeated id: not counted again
  records.trips.back().service_id_idx = 2;
  gtfs_pipeline::k2::frequencies::FrequencyRecord f;
  f.trip_id = "T7";
  f.start_time = GtfsTime{6, 0, 0};
  f.end_time = GtfsTime{7, 0, 0};
  f.headway_secs = 600;  // 6 trips in place of 1
  records.frequencies = {f, f};
  gtfs_pipeline::k5_derived::DerivedData derived;
  for (const std::uint32_t d : {20250102u, 20250103u}) derived.service_dates["WEEK"].insert(d);
  const auto m = prepare({}, true, records, derived).metrics;
  // T7's two identical frequency records add 6 + 6 in place of its one trip. Every trip runs on
  // both WEEK days, so trip-days over two days equal the count.
  EXPECT_EQ(m.trip_count, kTrips - 1 + 12);
  EXPECT_DOUBLE_EQ(m.avg_daily_trips, kTrips - 1 + 12);
}

TEST(ReportPreparation, FeedMetricsFromRecords) {
  gtfs_pipeline::k2::EntityRecords records;
  records.stops.resize(3);
  records.routes.resize(2);
  records.shape_ids = {"", "S1", "S2"};
  records.shapes.resize(5);
  records.shapes[0].shape_index = 1;
  records.shapes[1].shape_index = 1;
  records.shapes[2].shape_index = 2;
  records.shapes[3].shape_index = 0;
  // Both index 0 and the out-of-range 99 count as the one empty identifier. With S1 and S2, that
  // gives three shapes.
  records.shapes[4].shape_index = 99;  // unresolved: the empty identifier, like index 0
  records.feed_info.resize(2);
  records.feed_info[0].feed_start_date = gtfs_pipeline::k2::common::ServiceDate{2025, 3, 1};
  records.feed_info[1].feed_end_date = gtfs_pipeline::k2::common::ServiceDate{2025, 12, 31};
  // The start date comes from the first feed_info row. The end date set only on the second row is
  // not used.
  auto m = prepare({}, false, records).metrics;
  EXPECT_EQ(m.stop_count, 3u);
  EXPECT_EQ(m.route_count, 2u);
  EXPECT_EQ(m.shape_count, 3u);
  EXPECT_EQ(m.feed_start_date, 20250301u);
  EXPECT_FALSE(m.feed_end_date);
  EXPECT_FALSE(m.coverage_complete);
  EXPECT_FALSE(m.is_gtfs_jp);
  EXPECT_FALSE(m.gtfs_jp_profile);

  records.gtfs_jp_profile = gtfs_config::GtfsJpProfile::V3;
  EXPECT_EQ(prepare({}, true, records).metrics.gtfs_jp_profile, "v3");
  records.gtfs_jp_profile = gtfs_config::GtfsJpProfile::Auto;
  // Under the Auto profile, a file statistic named routes_jp.txt marks the feed as GTFS-JP, and
  // the profile is written as "auto".
  m = prepare({}, true, records, kNoDerived, {{.name = "routes_jp.txt", .rows = 1, .bytes = 9}})
          .metrics;
  EXPECT_TRUE(m.is_gtfs_jp);
  EXPECT_EQ(m.gtfs_jp_profile, "auto");
  ASSERT_EQ(m.file_stats.size(), 1u);
  EXPECT_EQ(m.file_stats[0].name, "routes_jp.txt");
  records.is_gtfs_jp = false;  // a decision of the per-file stage holds
  EXPECT_FALSE(
      prepare({}, true, records, kNoDerived, {{.name = "routes_jp.txt"}}).metrics.is_gtfs_jp);
}

TEST(ReportPreparation, ShapesAreCountedOnceAcrossPartsOfManyPoints) {
  // Enough points to be read in parts where several processors are at hand:
  // S1 throughout, S2 only in the last point, S3 in the first and the last.
  gtfs_pipeline::k2::EntityRecords records;
  records.shape_ids = {"", "S1", "S2", "S3", "S4"};
  // This is 3 x 65536 points. S3 appears at both ends and S2 only last, so a shape met in several
  // parts must still count once. S4 has no points and is not counted.
  records.shapes.resize(3 * (1 << 16));
  for (auto& p : records.shapes) p.shape_index = 1;
  records.shapes.front().shape_index = 3;
  records.shapes.back().shape_index = 2;
  records.shapes[records.shapes.size() - 2].shape_index = 3;
  EXPECT_EQ(prepare({}, false, records).metrics.shape_count, 3u);
}
