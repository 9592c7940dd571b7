/*
 * Checks the static rule table from all_rules() against catalogue totals counted independently,
 * the shape of rule codes, report membership derived from severity and class with named
 * exceptions, blocks lists and titles. It also covers exact lookup through get_rule and whether
 * threads making the first lookups of a fresh process at once all get the same records. Failures
 * are reported per rule code through the streamed messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <latch>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rules/registry.hpp"
#include "rules/rule_titles.hpp"

namespace {

using namespace gtfs_rules::registry;
using gtfs_core::ReportId;
using gtfs_core::RuleClass;
using gtfs_core::Severity;

bool lists(const RuleMeta& rule, ReportId id) {
  return std::ranges::find(rule.report_ids, id) != rule.report_ids.end();
}

// The prefix before the first underscore: "DQ_005b" gives "DQ". For a code with no underscore,
// find returns npos and the whole code is kept.
std::string family(std::string_view code) { return std::string(code.substr(0, code.find('_'))); }

// Throws rather than returning null, so a missing code fails with its name instead of crashing the
// test.
const RuleMeta& rule(std::string_view code) {
  const RuleMeta* found = get_rule(code);
  if (found == nullptr) throw std::runtime_error("not registered: " + std::string(code));
  return *found;
}

// Counted afresh from the table and compared with the catalogue's own totals,
// which were written independently of the per-rule rows.
TEST(RuleTable, TotalsMatchTheCatalogue) {
  std::map<std::string, int> families;
  // Array sizes are the value ranges expected for each attribute. .at() throws on any value
  // outside them, which makes the test fail.
  std::array<int, 5> by_severity{};
  std::array<int, 4> by_class{};
  std::array<int, 4> by_effort{};
  std::array<int, 5> by_dedup{};
  std::map<std::string, int> by_attribution;
  int zero_weight = 0;
  int without_attribution = 0;
  int with_blocks = 0;
  std::set<std::string_view> codes;
  for (const RuleMeta& r : all_rules()) {
    codes.insert(r.code);
    ++families[family(r.code)];
    ++by_severity.at(static_cast<std::size_t>(r.severity));
    ++by_class.at(static_cast<std::size_t>(r.rule_class));
    ++by_effort.at(r.base_effort);
    ++by_dedup.at(r.dedup_mode);
    // Weights are only 0 or 1, so counting the zeros fully describes them.
    EXPECT_TRUE(r.weight == 0.0 || r.weight == 1.0) << r.code;
    if (r.weight == 0.0) ++zero_weight;
    // A multi-field attribution such as "from_stop_id|to_stop_id" is counted as one string.
    if (r.attribution_field)
      ++by_attribution[std::string(*r.attribution_field)];
    else
      ++without_attribution;
    if (!r.blocks.empty()) ++with_blocks;
  }
  EXPECT_EQ(all_rules().size(), 616u);
  // Equal to the row count only if no code appears twice.
  EXPECT_EQ(codes.size(), 616u);
  const std::map<std::string, int> expected_families{
      {"ARC", 34}, {"BKR", 24}, {"AGN", 16}, {"STP", 42}, {"RTS", 28}, {"TRP", 27}, {"STM", 55},
      {"PDW", 1},  {"LOC", 12}, {"CAL", 24}, {"CLD", 7},  {"SHP", 26}, {"FRQ", 12}, {"TRF", 23},
      {"GGL", 2},  {"FAR", 11}, {"FRL", 9},  {"RCT", 8},  {"FMD", 4},  {"FPD", 6},  {"FLG", 8},
      {"FLJ", 4},  {"FTR", 11}, {"ARS", 2},  {"SAR", 4},  {"NET", 4},  {"TFR", 8},  {"PTH", 31},
      {"LVL", 8},  {"FIN", 19}, {"TRN", 16}, {"ATR", 12}, {"XFL", 22}, {"OPR", 23}, {"GEO", 15},
      {"DQ", 18},  {"VAT", 7},  {"JPN", 33}};
  EXPECT_EQ(families, expected_families);
  // Each array sums to 616, for example 195+114+125+91+91, so every rule is counted once per
  // attribute. No rule has effort 0.
  EXPECT_EQ(by_severity, (std::array{195, 114, 125, 91, 91}));
  EXPECT_EQ(by_class, (std::array{313, 42, 178, 83}));
  EXPECT_EQ(by_effort, (std::array{0, 437, 143, 36}));
  EXPECT_EQ(by_dedup, (std::array{94, 45, 286, 174, 17}));
  EXPECT_EQ(zero_weight, 30);
  // The 168 rules without an attribution field plus the 448 counted in the map below make 616.
  EXPECT_EQ(without_attribution, 168);
  EXPECT_EQ(with_blocks, 51);
  const std::map<std::string, int> expected_attribution{
      {"agency_id", 18},
      {"agency_phone", 1},
      {"agency_url", 1},
      {"area_id", 4},
      {"attribution_id", 12},
      {"block_id", 1},
      {"booking_rule_id", 22},
      {"drop_off_booking_rule_id", 1},
      {"fare_id", 16},
      {"fare_media_id", 4},
      {"fare_product_id", 5},
      {"fare_product_id|rider_category_id|fare_media_id", 1},
      {"file", 2},
      {"from_leg_group_id", 10},
      {"from_network_id", 1},
      {"from_route_id", 1},
      {"from_stop_id", 1},
      {"from_stop_id|to_stop_id", 6},
      {"from_trip_id", 1},
      {"jp_pattern_id", 1},
      {"leg_group_id", 8},
      {"level_id", 7},
      {"location_group_id", 5},
      {"location_id", 1},
      {"network_id", 2},
      {"office_id", 3},
      {"pathway_id", 24},
      {"pickup_booking_rule_id", 1},
      {"record_id", 10},
      {"rider_category_id", 7},
      {"route_id", 60},
      {"service_id", 25},
      {"shape_id", 30},
      {"stop_code", 1},
      {"stop_id", 57},
      {"timeframe_group_id", 8},
      {"to_leg_group_id", 1},
      {"to_network_id", 1},
      {"to_route_id", 1},
      {"to_stop_id", 1},
      {"to_trip_id", 1},
      {"trip_id", 85}};
  EXPECT_EQ(by_attribution, expected_attribution);
}

TEST(RuleTable, CodesHaveTheRegisteredShape) {
  // Two or three capital letters, an underscore, three digits and an optional lowercase letter.
  const std::regex shape("[A-Z]{2,3}_[0-9]{3}[a-z]?");
  std::vector<std::string_view> with_letter;
  for (const RuleMeta& r : all_rules()) {
    EXPECT_TRUE(std::regex_match(r.code.begin(), r.code.end(), shape)) << r.code;
    if (r.code.back() >= 'a' && r.code.back() <= 'z') with_letter.push_back(r.code);
  }
  // In table order. Only these two codes carry the lowercase suffix.
  EXPECT_EQ(with_letter, (std::vector<std::string_view>{"DQ_005b", "DQ_005c"}));
}

// R1, R3 and R8 follow from severity and class (with named exceptions); R4 and
// R7 are lists of their own.
TEST(RuleTable, ReportMembership) {
  const std::set<std::string_view> r3_not_analytics{"CAL_023", "GEO_016", "GEO_017", "GEO_020",
                                                    "GEO_022"};
  const std::set<std::string_view> analytics_not_r3{"STM_035", "CAL_024"};
  std::set<std::string_view> r4;
  std::set<std::string_view> r7;
  for (const RuleMeta& r : all_rules()) {
    // Report ids must be strictly ascending, meaning sorted with no repeats.
    EXPECT_TRUE(std::ranges::is_sorted(r.report_ids) &&
                std::ranges::adjacent_find(r.report_ids) == r.report_ids.end())
        << r.code;
    // Every rule belongs to R2, R5 and R9.
    EXPECT_TRUE(lists(r, ReportId::R2) && lists(r, ReportId::R5) && lists(r, ReportId::R9))
        << r.code;
    // R1 holds the critical spec rules plus DQ_021.
    const bool r1 =
        (r.severity == Severity::Critical && r.rule_class == RuleClass::Spec) || r.code == "DQ_021";
    EXPECT_EQ(lists(r, ReportId::R1), r1) << r.code;
    const bool r3 = (r.rule_class == RuleClass::Analytics && !analytics_not_r3.contains(r.code)) ||
                    r3_not_analytics.contains(r.code);
    EXPECT_EQ(lists(r, ReportId::R3), r3) << r.code;
    // R8 holds exactly the interop rules, with no exceptions.
    EXPECT_EQ(lists(r, ReportId::R8), r.rule_class == RuleClass::Interop) << r.code;
    if (lists(r, ReportId::R4)) r4.insert(r.code);
    if (lists(r, ReportId::R7)) r7.insert(r.code);
  }
  EXPECT_EQ(r4, (std::set<std::string_view>{"GEO_002", "GEO_006", "GEO_007", "GEO_009", "GEO_012",
                                            "GEO_013", "GEO_014", "GEO_016", "GEO_017", "GEO_018",
                                            "GEO_020", "GEO_021", "GEO_022", "SHP_014", "SHP_016",
                                            "SHP_017", "SHP_026", "VAT_008"}));
  EXPECT_EQ(r7, (std::set<std::string_view>{"PTH_012", "PTH_013", "STP_013", "STP_026", "STP_037",
                                            "STP_038"}));
}

// The exceptions above rest on these rules having the attributes they have.
TEST(RuleTable, ExceptionsToTheMembershipRules) {
  struct Case {
    std::string_view code;
    Severity severity;
    RuleClass rule_class;
    bool r1;
    bool r3;
    double weight;
  };
  const Case cases[] = {
      {"DQ_021", Severity::High, RuleClass::Spec, true, false, 1.0},
      {"GEO_016", Severity::High, RuleClass::Quality, false, true, 1.0},
      {"STM_035", Severity::Info, RuleClass::Analytics, false, false, 0.0},
      {"CAL_024", Severity::Info, RuleClass::Analytics, false, false, 0.0},
  };
  for (const Case& c : cases) {
    const RuleMeta& r = rule(c.code);
    EXPECT_EQ(r.severity, c.severity) << c.code;
    EXPECT_EQ(r.rule_class, c.rule_class) << c.code;
    EXPECT_EQ(lists(r, ReportId::R1), c.r1) << c.code;
    EXPECT_EQ(lists(r, ReportId::R3), c.r3) << c.code;
    EXPECT_EQ(r.weight, c.weight) << c.code;
  }
  // DQ_021 is the only R1 rule that is not critical, so the count must be exactly one.
  int r1_not_critical = 0;
  for (const RuleMeta& r : all_rules()) {
    if (lists(r, ReportId::R1) && r.severity != Severity::Critical) ++r1_not_critical;
  }
  EXPECT_EQ(r1_not_critical, 1);
}

// Each blocked code must be registered, must differ from the blocking rule and must appear only
// once. The vector comparisons below also fix the order.
TEST(RuleTable, BlockedRulesAreRegisteredAndKeepTheirOrder) {
  for (const RuleMeta& r : all_rules()) {
    std::set<std::string_view> seen;
    for (std::string_view blocked : r.blocks) {
      EXPECT_NE(get_rule(blocked), nullptr) << r.code << " -> " << blocked;
      EXPECT_NE(blocked, r.code);
      EXPECT_TRUE(seen.insert(blocked).second) << r.code << " -> " << blocked;
    }
  }
  auto blocks_of = [](std::string_view code) {
    const RuleMeta& r = rule(code);
    return std::vector<std::string_view>(r.blocks.begin(), r.blocks.end());
  };
  EXPECT_EQ(blocks_of("ARC_002"),
            (std::vector<std::string_view>{"ARC_010", "AGN_003", "AGN_009", "FIN_008", "ATR_010",
                                           "STP_022", "DQ_016"}));
  EXPECT_EQ(blocks_of("STP_003"), (std::vector<std::string_view>{"STP_021", "GEO_002", "GEO_009",
                                                                 "GEO_012", "STP_016", "STP_017"}));
  EXPECT_EQ(blocks_of("DQ_005b"), (std::vector<std::string_view>{"DQ_009"}));
  EXPECT_TRUE(rule("ARC_001").blocks.empty());
}

TEST(RuleTable, TitlesComeFromTheSortedTitleTable) {
  const auto titles = rule_titles();
  ASSERT_EQ(titles.size(), kRuleCount);
  for (std::size_t i = 1; i < titles.size(); ++i) {
    // Strict less-than proves both sorting and uniqueness of the title codes.
    EXPECT_LT(titles[i - 1].code, titles[i].code);
  }
  for (const RuleTitle& t : titles) {
    const RuleMeta* r = get_rule(t.code);
    ASSERT_NE(r, nullptr) << t.code;
    EXPECT_EQ(r->title, t.title) << t.code;
  }
  const std::pair<std::string_view, std::string_view> exact[] = {
      {"ARC_001", "ZIP arşivi açılamadı"},
      {"ARC_022", "Dosya satır sayısı 1.000.000 sınırını aşıyor"},
      {"STM_036", "stop_times trip_id + stop_sequence'a göre sıralı değil (unsorted_stop_times)"},
      {"DQ_021",
       "Birincil anahtar yineleniyor — genel ikincil sinyal (STP_001/RTS_001 gibi entity-level "
       "kurallarla örtüşebilir)"},
      {"JPN_008",
       "GTFS-JP: hat adının (route_short_name/route_long_name) kana (ja-Hrkt) okuması eksik"},
      {"FRQ_001", "trip_id bulunamadı"},
  };
  for (const auto& [code, title] : exact) EXPECT_EQ(rule(code).title, title) << code;
  // An unknown code gets an empty title rather than a failure.
  EXPECT_EQ(rule_title("ARC_006b"), "");
}

TEST(RuleRegistry, LookupIsExact) {
  const RuleMeta& arc = rule("ARC_001");
  EXPECT_EQ(arc.code, "ARC_001");
  EXPECT_EQ(arc.title, "ZIP arşivi açılamadı");
  EXPECT_EQ(arc.severity, Severity::Critical);
  EXPECT_EQ(arc.rule_class, RuleClass::Spec);
  EXPECT_EQ(arc.base_effort, 1);
  EXPECT_EQ(arc.dedup_mode, 0);
  EXPECT_FALSE(arc.attribution_field.has_value());

  // Each entry misses the registered code by case, surrounding spaces, a missing digit, an unknown
  // suffix, an uppercase suffix or a trailing NUL counted in the view's length of 8.
  const std::string_view misses[] = {
      "arc_001", " ARC_001", "ARC_001 ", "ARC_006b",
      "ARC_00",  "",         "DQ_005B",  std::string_view("ARC_001\0", 8),
  };
  for (std::string_view code : misses) {
    EXPECT_EQ(get_rule(code), nullptr) << '"' << code << '"';
  }

  // Codes built at run time: the lookup compares bytes, not addresses.
  for (const std::string& code :
       {std::string("DQ_") + "005b", std::string("DQ_") + "005c", std::string("STM_") + "001"}) {
    // Keys assembled at run time still match, so lookup compares contents.
    const RuleMeta* r = get_rule(code);
    ASSERT_NE(r, nullptr) << code;
    EXPECT_EQ(r->code, code);
  }

  // The lookup returns the very record held in the table, not a copy.
  for (const RuleMeta& r : all_rules()) EXPECT_EQ(get_rule(r.code), &r) << r.code;
}

// Several threads make the first lookups of a fresh process at the same time.
bool concurrent_first_lookups_agree() {
  constexpr int kThreads = 8;
  // Taken first, so the threads' calls to get_rule are the process's first registry lookups.
  const auto titles = rule_titles();  // the codes, without touching the registry
  std::vector<std::vector<const RuleMeta*>> seen(kThreads);
  // Each thread waits at the latch until all eight have arrived, so their lookups start together.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (const RuleTitle& title : titles) seen[t].push_back(get_rule(title.code));
    });
  }
  for (std::thread& th : threads) th.join();
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const RuleMeta* first = seen[0][i];
    // Thread 0 must find every code, and every other thread must get the same pointer for it.
    if (first == nullptr || first->code != titles[i].code) return false;
    for (const auto& other : seen) {
      if (other[i] != first) return false;
    }
  }
  return true;
}

TEST(RuleRegistryDeathTest, ConcurrentFirstLookupsSeeTheSameRecords) {
  // "threadsafe" runs the statement in a newly started process, where no
  // lookup has happened yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The "threadsafe" style runs the statement in a fresh process. The exit code carries the
  // result, and the empty pattern accepts any stderr output.
  EXPECT_EXIT(std::exit(concurrent_first_lookups_agree() ? 0 : 1), ::testing::ExitedWithCode(0),
              "");
}

}  // namespace
