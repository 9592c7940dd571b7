// Feed-level aggregation: step order, grouping, placement and the aggregates' fields.
#include "pipeline/k7_reporting/feed_level_aggregation.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lasting_text.hpp"
#include "pipeline/k7_reporting/aggregation_core.hpp"
#include "pipeline/k7_reporting/dedup.hpp"

using gtfs_core::EntityType;
using gtfs_core::Notice;
using gtfs_core::Severity;
using Details = gtfs_core::notice::Details;

namespace {

// Optional member fields for make(); designated initializers let each test set only the fields its
// rule groups or reports on.
struct Fields {
  std::optional<std::string> entity_id{};
  std::optional<std::string> file{};
  std::optional<std::uint64_t> line{};
  std::optional<std::string> field{};
  std::optional<std::string> observed{};
  std::optional<std::string> expected{};
};

// Builds a Row notice of the given rule and id; scope_key and service_id are always set so tests
// can see which of them an aggregate clears.
Notice make(std::string rule, std::string id, Fields f = {}) {
  Notice n;
  n.rule_id = lasting_text(rule);
  n.id = std::move(id);
  n.entity_type = EntityType::Row;
  n.entity_id = std::move(f.entity_id);
  n.file = std::move(f.file);
  n.line = f.line;
  n.field = std::move(f.field);
  n.observed_value = std::move(f.observed);
  n.expected_value = std::move(f.expected);
  n.scope_key = "scope";
  n.service_id = "svc";
  return n;
}

// A notice of rule XXX_001, which no step aggregates, used to fill the positions around members.
Notice other(std::string id) { return make("XXX_001", std::move(id)); }

// Runs the aggregation over empty entity records and service dates; the static join tables and
// agency resolver are built once, shared by every test, and resolve no agency.
std::vector<Notice> aggregate(std::vector<Notice> notices) {
  static const gtfs_pipeline::k2::EntityRecords records;
  static const gtfs_pipeline::k5_derived::ServiceDates dates;
  static const auto joins =
      gtfs_pipeline::k7_reporting::JoinWhitespace::from_records(records, dates);
  static const gtfs_pipeline::agency_attribution::AgencyResolver resolver(records);
  return gtfs_pipeline::aggregate_feed_level_notices(
             {.notices = std::move(notices), .joins = joins, .resolver = resolver})
      .notices;
}

// Reduces a list to its ids, which is how placement and grouping are compared.
std::vector<std::string> ids(const std::vector<Notice>& notices) {
  std::vector<std::string> out;
  for (const auto& n : notices) out.push_back(n.id);
  return out;
}

using Ids = std::vector<std::string>;

}  // namespace

// STP_001 is not aggregated here, so its notice passes through with service_id kept and no
// agency_counts attached.
TEST(FeedLevelAggregation, ListWithoutAggregatedRulesIsUnchanged) {
  std::vector<Notice> in = {other("a"), make("STP_001", "b"), other("c")};
  const auto out = aggregate(in);
  EXPECT_EQ(ids(out), (Ids{"a", "b", "c"}));
  EXPECT_FALSE(out[1].agency_counts);
  EXPECT_EQ(out[1].service_id, "svc");
}

// A single STM_036 member still becomes a feed-level aggregate that keeps the member's id and its
// position 7, while row-level fields are cleared.
TEST(FeedLevelAggregation, SingleMemberBecomesAggregateInItsPlace) {
  std::vector<Notice> in;
  for (int i = 0; i < 7; ++i) in.push_back(other("o" + std::to_string(i)));
  in.push_back(
      make("STM_036", "k2/STM_036#4", {.entity_id = "T1", .file = "stop_times.txt", .line = 9}));
  in.push_back(other("o8"));
  const auto out = aggregate(in);
  ASSERT_EQ(out.size(), 9u);
  const Notice& a = out[7];
  EXPECT_EQ(a.id, "k2/STM_036#4");
  EXPECT_EQ(a.entity_type, EntityType::Feed);
  EXPECT_FALSE(a.entity_id);
  EXPECT_FALSE(a.scope_key);
  EXPECT_FALSE(a.line);
  EXPECT_FALSE(a.service_id);
  EXPECT_EQ(a.file, "stop_times.txt");
  // field is set to trip_id although the member had none, and observed_value holds the member
  // count, 1.
  EXPECT_EQ(a.field, "trip_id");
  EXPECT_EQ(a.observed_value, "1");
  EXPECT_EQ(a.expected_value, "feed-level aggregate");
  EXPECT_EQ(a.details, (Details{{"affected_trips", "1"}, {"example_trips", "T1"}}));
  EXPECT_EQ(a.message,
            "stop_times.txt içinde 1 seferin satırları trip_id + stop_sequence düzeninde değil.");
  // Aggregates carry their member counts even while no agency is resolved.
  EXPECT_TRUE(a.agency_counts);
}

TEST(FeedLevelAggregation, PlacementOrders) {
  // Merge by position: each aggregate takes its first member's index.
  {
    // Remaining others are o0 o1 o4 o6 o7; P, first member at 2, goes in at index 2, then Q, first
    // member at 5, at index 5 of the grown list, ahead of o7.
    std::vector<Notice> in = {other("o0"),
                              other("o1"),
                              make("PTH_007", "P", {.entity_id = "P"}),
                              make("PTH_007", "P2", {.entity_id = "P"}),
                              other("o4"),
                              make("PTH_007", "Q", {.entity_id = "Q"}),
                              other("o6"),
                              other("o7")};
    EXPECT_EQ(ids(aggregate(in)), (Ids{"o0", "o1", "P", "o4", "o6", "Q", "o7"}));
  }
  // Descending key: the B aggregate lands behind x5, which followed its member.
  {
    std::vector<Notice> in = {other("x0"),
                              make("DQ_021", "A", {.file = "A"}),
                              other("x2"),
                              make("DQ_021", "B", {.file = "B"}),
                              make("DQ_021", "A2", {.file = "A"}),
                              other("x5")};
    // Trace: others are x0 x2 x5; B, the higher key, goes in first at min(3, 3) = 3, then A at 1,
    // giving x0 A x2 x5 B.
    EXPECT_EQ(ids(aggregate(in)), (Ids{"x0", "A", "x2", "x5", "B"}));
  }
  {
    std::vector<Notice> in = {other("x0"),
                              other("x1"),
                              other("x2"),
                              make("ARC_012", "R", {.file = "routes.txt"}),
                              other("x4"),
                              other("x5"),
                              make("ARC_012", "A", {.file = "agency.txt"}),
                              other("x7")};
    // Keys order agency.txt < routes.txt: R goes in first at 3 among the six others, then A at 6,
    // so here both land where their members stood.
    EXPECT_EQ(ids(aggregate(in)), (Ids{"x0", "x1", "x2", "R", "x4", "x5", "A", "x7"}));
  }
  // End dates d1 < d2 < d3 with members at 0 (d3), 1 (d1), 2 (d2).
  {
    std::vector<Notice> in = {make("CAL_008", "d3", {.observed = "20250303", .expected = "e3"}),
                              make("CAL_008", "d1", {.observed = "20250101", .expected = "e1"}),
                              make("CAL_008", "d2", {.observed = "20250202", .expected = "e2"}),
                              other("A")};
    const auto out = aggregate(in);
    // Groups are keyed by end date: d3 goes in at 0 before A, d2 at min(2, 2) = 2 at the end, then
    // d1 at 1, giving d3 d1 A d2.
    EXPECT_EQ(ids(out), (Ids{"d3", "d1", "A", "d2"}));
    // This aggregate keeps its member's end date and expected value in place of a count.
    EXPECT_EQ(out[0].observed_value, "20250303");
    EXPECT_EQ(out[0].expected_value, "e3");
    EXPECT_EQ(out[0].message,
              "calendar.txt içinde 1 servisinin end_date değeri 20250303 tarihinde sona eriyor.");
  }
}

// Compares place_by_descending_key with inserting each aggregate, highest key first, at its
// position clamped to the current list length; the fixed seed makes the 200 random rounds
// repeatable.
TEST(FeedLevelAggregation, OfflinePlacementMatchesInsertionOneByOne) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const std::size_t others = rng() % 8, groups = 1 + rng() % 6;
    // Positions come from 0..length-1, which can lie past the end of the others list, so the clamp
    // is exercised.
    const std::size_t length = others + groups + rng() % 5;  // received list, members included
    std::vector<std::uint32_t> other_slots;
    for (std::uint32_t i = 0; i < others; ++i) other_slots.push_back(i);
    std::vector<std::uint32_t> positions(length);
    for (std::uint32_t i = 0; i < length; ++i) positions[i] = i;
    std::shuffle(positions.begin(), positions.end(), rng);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> aggregates;  // ascending key order
    // Ascending g is ascending key order; values 100+g cannot clash with other slots, which stay
    // below 8.
    for (std::uint32_t g = 0; g < groups; ++g) aggregates.emplace_back(positions[g], 100 + g);

    std::vector<std::uint32_t> naive = other_slots;
    for (auto it = aggregates.rbegin(); it != aggregates.rend(); ++it)
      naive.insert(naive.begin() + std::min<std::size_t>(it->first, naive.size()), it->second);
    EXPECT_EQ(gtfs_pipeline::aggregation::place_by_descending_key(other_slots, aggregates), naive);
  }
}

// DQ_021 groups per file; the order of the three aggregates is not what is tested, so they are
// sorted by file before comparing.
TEST(FeedLevelAggregation, PerFileGroupsAndExamples) {
  std::vector<Notice> in = {
      make("DQ_021", "s1", {.file = "stops.txt", .observed = "K1"}),
      make("DQ_021", "r1", {.file = "routes.txt", .observed = "R"}),
      make("DQ_021", "s2", {.file = "stops.txt", .observed = "K2"}),
      make("DQ_021", "u1", {}),
      make("DQ_021", "s3", {.file = "stops.txt", .observed = "K1"}),
  };
  const auto out = aggregate(in);
  ASSERT_EQ(out.size(), 3u);
  const Notice* by_file[3] = {&out[0], &out[1], &out[2]};
  std::sort(std::begin(by_file), std::end(by_file),
            [](const Notice* a, const Notice* b) { return *a->file < *b->file; });
  EXPECT_EQ(by_file[0]->file, "routes.txt");
  // The stops.txt group counts three duplicates, and its example keys are the distinct observed
  // values K1 and K2 joined by " | ".
  EXPECT_EQ(by_file[1]->details,
            (Details{{"affected_duplicates", "3"}, {"example_keys", "K1 | K2"}}));
  const Notice& unknown = *by_file[2];
  // The member with no file forms a file-level group named unknown file, used as both file and
  // entity id.
  EXPECT_EQ(unknown.file, "unknown file");
  EXPECT_EQ(unknown.entity_id, "unknown file");
  EXPECT_EQ(unknown.entity_type, EntityType::File);
  EXPECT_FALSE(unknown.field);
  EXPECT_EQ(unknown.expected_value, "file-level aggregate");
  EXPECT_EQ(unknown.message, "unknown file içinde 1 birincil anahtar yinelenmesi tespit edildi.");
  EXPECT_EQ(unknown.details, (Details{{"affected_duplicates", "1"}}));

  // All CLD_003 members join one calendar_dates.txt group, even the one without a file.
  std::vector<Notice> cld;
  for (std::uint64_t line : {12, 5, 40, 5, 9, 100, 7})
    cld.push_back(
        make("CLD_003", "c" + std::to_string(line), {.file = "calendar_dates.txt", .line = line}));
  cld.push_back(make("CLD_003", "nofile", {.line = 3}));
  const auto c = aggregate(cld);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].details, (Details{{"affected_rows", "8"}, {"example_lines", "3, 5, 7, 9, 12"}}));
  EXPECT_EQ(c[0].field, "exception_type");
  EXPECT_EQ(c[0].message,
            "calendar_dates.txt içinde 8 satırda exception_type eksik veya geçersiz.");
}

TEST(FeedLevelAggregation, ArcKeepsRowKindsApart) {
  // Builds an ARC_012 member with a chosen severity, since groups are split by file and severity
  // and each kind gets its own message.
  auto arc = [](std::string id, Severity s, std::optional<std::string> file, std::uint64_t line) {
    Notice n = make("ARC_012", std::move(id), {.file = std::move(file), .line = line});
    n.severity = s;
    return n;
  };
  const auto out = aggregate(
      {arc("c5", Severity::Critical, "stops.txt", 5), arc("i7", Severity::Info, "stops.txt", 7),
       arc("c9", Severity::Critical, "stops.txt", 9), arc("c3", Severity::Critical, "stops.txt", 3),
       arc("u", Severity::Critical, std::nullopt, 2)});
  // Keys (stops.txt, CRITICAL) < (stops.txt, INFO) < (unknown file, CRITICAL) are put
  // back highest first at their first positions 4, 1 and 0 of a list without
  // other notices.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(ids(out), (Ids{"c5", "u", "i7"}));
  EXPECT_EQ(out[0].severity, Severity::Critical);
  EXPECT_EQ(out[0].details, (Details{{"affected_rows", "3"}, {"example_lines", "3, 5, 9"}}));
  EXPECT_EQ(out[0].message, "stops.txt içinde 3 satırın sütun sayısı başlıkla uyuşmuyor.");
  EXPECT_EQ(out[2].severity, Severity::Info);
  EXPECT_EQ(out[2].details, (Details{{"affected_rows", "1"}, {"example_lines", "7"}}));
  EXPECT_EQ(out[2].message, "stops.txt içinde 1 satırda sondaki isteğe bağlı sütunlar eksik.");
  EXPECT_EQ(out[1].entity_id, "unknown file");
  EXPECT_EQ(out[1].message, "unknown file içinde 1 satırın sütun sayısı başlıkla uyuşmuyor.");
}

// STM_008 groups per trip: T1's members at 0, 2 and 3 and T2's at 1 give two Trip aggregates that
// take their first member's id, line and field, with the trip id as scope_key.
TEST(FeedLevelAggregation, PerTripAndPathwayAggregates) {
  std::vector<Notice> in = {
      make("STM_008", "t1a",
           {.entity_id = "T1", .file = "stop_times.txt", .line = 4, .field = "arrival_time"}),
      make("STM_008", "t2", {.entity_id = "T2", .line = 8}),
      make("STM_008", "t1b", {.entity_id = "T1", .line = 5}),
      make("STM_008", "t1c", {.entity_id = "T1", .line = 6}),
  };
  // The first member's details are kept and merged with the affected_segments count.
  in[0].details = Details{{"route", "R1"}, {"whitespace_join_file", "trips.txt"}};
  const auto out = aggregate(in);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, "t1a");
  EXPECT_EQ(out[0].entity_type, EntityType::Trip);
  EXPECT_EQ(out[0].scope_key, "T1");
  EXPECT_EQ(out[0].line, 4u);
  EXPECT_EQ(out[0].field, "arrival_time");
  EXPECT_EQ(out[0].observed_value, "3");
  EXPECT_EQ(out[0].details, (Details{{"affected_segments", "3"},
                                     {"route", "R1"},
                                     {"whitespace_join_file", "trips.txt"}}));
  EXPECT_EQ(out[0].message, "3 zaman geriye gidişi bu seferin kronolojisini bozuyor.");
  EXPECT_EQ(out[1].line, 8u);
  EXPECT_EQ(out[1].details, (Details{{"affected_segments", "1"}}));

  // STM_047 also groups by entity id; the field becomes the distinct |-separated parts of all
  // members' fields, sorted, so A|B, B, an empty field and A give |A|B with the empty part first.
  const auto stm047 =
      aggregate({make("STM_047", "a", {.entity_id = "T", .field = "A|B"}),
                 make("STM_047", "b", {.entity_id = "T", .field = "B"}),
                 make("STM_047", "c", {.entity_id = "T", .field = ""}),
                 make("STM_047", "d", {.entity_id = "T", .field = "A"}), make("STM_047", "e", {})});
  ASSERT_EQ(stm047.size(), 2u);
  EXPECT_EQ(stm047[0].entity_id, "T");
  EXPECT_EQ(stm047[0].field, "|A|B");
  EXPECT_FALSE(stm047[0].line);
  EXPECT_EQ(stm047[0].message, "trip_id 'T' için 4 kesin zaman noktası satırında saat eksik.");
  EXPECT_EQ(stm047[0].details, (Details{{"affected_rows", "4"}}));
  // The member without an entity id forms its own group with empty entity_id and scope_key, and
  // having no field it gives the aggregate none.
  EXPECT_EQ(stm047[1].entity_id, "");
  EXPECT_EQ(stm047[1].scope_key, "");
  EXPECT_FALSE(stm047[1].field);

  // Findings folded into a member where they were made count as members.
  auto folded = make("STM_047", "f", {.entity_id = "T", .field = "A"});
  // Member f counts itself plus its two folded findings: 1 + 2 + 1 for g = 4, and the aggregate
  // carries no folded block of its own.
  folded.folded.emplace(gtfs_core::notice::FoldedFindings{.count = 2, .smallest_lines = {4, 9}});
  const auto with_folded =
      aggregate({std::move(folded), make("STM_047", "g", {.entity_id = "T", .field = "B"})});
  ASSERT_EQ(with_folded.size(), 1u);
  EXPECT_EQ(with_folded[0].field, "A|B");
  EXPECT_EQ(with_folded[0].observed_value, "4");
  EXPECT_EQ(with_folded[0].details, (Details{{"affected_rows", "4"}}));
  EXPECT_FALSE(with_folded[0].folded);

  // PTH_007 aggregates per pathway and is typed as a Pathway entity.
  const auto pth = aggregate({make("PTH_007", "p", {.entity_id = "P", .line = 3})});
  EXPECT_EQ(pth[0].entity_type, EntityType::Pathway);
  EXPECT_EQ(pth[0].message, "pathway_id 'P' için 1 satırda traversal_time geçersiz.");
}

TEST(FeedLevelAggregation, GatesKeepMembersApartAtTheEnd) {
  std::vector<Notice> in;
  for (int i = 0; i < 5; ++i)
    in.push_back(make("TRP_003", "t" + std::to_string(i), {.entity_id = "T" + std::to_string(i)}));
  // The list is now t0 o t1 t2 t3 t4.
  in.insert(in.begin() + 1, other("o"));
  {
    auto marked = in;
    // One member joined through calendar.txt whitespace stops the group from aggregating: the five
    // members come back unchanged, after the other notice and in their own order.
    marked[3].details = Details{{"whitespace_join_file", "calendar.txt"}};
    const auto out = aggregate(marked);
    EXPECT_EQ(ids(out), (Ids{"o", "t0", "t1", "t2", "t3", "t4"}));
    EXPECT_FALSE(out[1].agency_counts);
    EXPECT_EQ(out[1].entity_id, "T0");
  }
  {
    // Unmarked, the five form one aggregate at t0's place; only t1 has an observed service id, so
    // S9 is the sole example.
    in[2].observed_value = "S9";
    const auto out = aggregate(in);
    EXPECT_EQ(ids(out), (Ids{"t0", "o"}));
    EXPECT_EQ(out[0].details, (Details{{"affected_trips", "5"},
                                       {"example_service_ids", "S9"},
                                       {"example_trips", "T0, T1, T2, T3, T4"}}));
  }
  // STP_004: mixed whitespace flags keep the members apart; equal ones are kept.
  {
    std::vector<Notice> stp = {make("STP_004", "a", {.entity_id = "S"}), other("o"),
                               make("STP_004", "b", {.entity_id = "S"})};
    stp[0].whitespace_derived = stp[2].whitespace_derived = true;
    auto out = aggregate(stp);
    // Both members are derived, so they aggregate and the flag is kept.
    EXPECT_EQ(ids(out), (Ids{"a", "o"}));
    EXPECT_TRUE(out[0].whitespace_derived);
    EXPECT_EQ(out[0].details, (Details{{"affected_stops", "2"}, {"example_stop_ids", "S"}}));
    stp[2].whitespace_candidate = true;
    // With b also a candidate the flags differ, so a and b stay separate and move behind o.
    EXPECT_EQ(ids(aggregate(stp)), (Ids{"o", "a", "b"}));
  }
  // Other steps keep a flag only when every member has it.
  {
    std::vector<Notice> trp = {make("TRP_005", "a"), make("TRP_005", "b")};
    trp[0].whitespace_candidate = true;
    EXPECT_FALSE(aggregate(trp)[0].whitespace_candidate);
    trp[1].whitespace_candidate = true;
    EXPECT_TRUE(aggregate(trp)[0].whitespace_candidate);
  }
}

// Each case builds members of one rule and checks the count and examples its single aggregate
// lists.
TEST(FeedLevelAggregation, FeedWideExamples) {
  struct Case {
    std::string rule;
    std::vector<Fields> members;
    Details details;
  };
  // STP_005 examples are distinct ids in string order capped at five, so s10 sorts before s2 and
  // s9 is dropped; STP_042 writes no example key when no member has an id but lists an empty id,
  // sorted first; GGL_001 lists all six transfer types and keeps the key when empty; FAR_010 lists
  // distinct observed ↔ expected pairs in both directions and skips a member without an expected
  // value.
  const std::vector<Case> cases = {
      {"STP_005",
       {{.entity_id = "s9"},
        {.entity_id = "s10"},
        {.entity_id = "s2"},
        {.entity_id = "s2"},
        {.entity_id = "s1"},
        {.entity_id = "s3"},
        {.entity_id = "s4"}},
       {{"affected_stops", "7"}, {"example_stop_ids", "s1, s10, s2, s3, s4"}}},
      {"STP_042", {{}, {}}, {{"affected_stops", "2"}}},
      {"STP_042", {{.entity_id = ""}}, {{"affected_stops", "1"}, {"example_stop_ids", ""}}},
      {"STP_042",
       {{.entity_id = "b"}, {.entity_id = ""}},
       {{"affected_stops", "2"}, {"example_stop_ids", ", b"}}},
      {"TRN_001",
       {{.observed = "Y"}, {.observed = "X"}, {.observed = "Y"}},
       {{"affected_rows", "3"}, {"example_table_names", "X, Y"}}},
      {"TRF_019",
       {{.entity_id = "t", .observed = "3"}, {.entity_id = "u", .observed = "0"}},
       {{"affected_transfers", "2"}, {"example_route_types", "0, 3"}}},
      {"GGL_001",
       {{.observed = "5"}, {.observed = "4"}, {.observed = "5"}},
       {{"affected_transfers", "3"}, {"transfer_types", "4, 5"}}},
      {"GGL_001",
       {{.observed = "1"},
        {.observed = "2"},
        {.observed = "3"},
        {.observed = "4"},
        {.observed = "5"},
        {.observed = "6"}},
       {{"affected_transfers", "6"}, {"transfer_types", "1, 2, 3, 4, 5, 6"}}},
      {"GGL_001", {{}}, {{"affected_transfers", "1"}, {"transfer_types", ""}}},
      {"FAR_010",
       {{.observed = "F1", .expected = "F2"},
        {.observed = "F2", .expected = "F1"},
        {.observed = "F1"}},
       {{"affected_rows", "3"}, {"example_fares", "F1 ↔ F2, F2 ↔ F1"}}},
  };
  for (const auto& c : cases) {
    std::vector<Notice> in;
    for (const auto& f : c.members) in.push_back(make(c.rule, "x", f));
    const auto out = aggregate(in);
    ASSERT_EQ(out.size(), 1u) << c.rule;
    EXPECT_EQ(out[0].details, c.details) << c.rule;
  }

  // One STP_042 member after four others: the aggregate stays at index 4 as a Feed notice with
  // file stops.txt and the member's field.
  const auto stp = aggregate({other("o0"), other("o1"), other("o2"), other("o3"),
                              make("STP_042", "s", {.entity_id = "S1", .field = "stop_url"})});
  const Notice& a = stp[4];
  EXPECT_EQ(a.id, "s");
  EXPECT_EQ(a.observed_value, "1");
  // observed_value holds the count and expected_value a fixed text for this rule.
  EXPECT_EQ(a.expected_value, "valid http/https URL");
  EXPECT_EQ(a.file, "stops.txt");
  EXPECT_EQ(a.field, "stop_url");
  EXPECT_EQ(a.entity_type, EntityType::Feed);
  EXPECT_FALSE(a.entity_id || a.scope_key || a.line || a.service_id);
  EXPECT_EQ(a.message, "stops.txt içinde 1 stop için stop_url geçersiz.");

  // A FAR_010 aggregate carries no expected value and reports fare_id as its field, although its
  // members use expected for the paired fare.
  const auto far = aggregate({make("FAR_010", "f", {.observed = "F1", .expected = "F2"})});
  EXPECT_FALSE(far[0].expected_value);
  EXPECT_EQ(far[0].field, "fare_id");
}

// A feed-wide SHP_005 aggregate replaces the member's details, whitespace_join_file included, with
// only its count and examples.
TEST(FeedLevelAggregation, FeedWideAggregateDropsMemberDetails) {
  std::vector<Notice> in = {make("SHP_005", "a", {.entity_id = "SH"})};
  in[0].details = Details{{"whitespace_join_file", "shapes.txt"}, {"x", "y"}};
  EXPECT_EQ(aggregate(in)[0].details,
            (Details{{"affected_shapes", "1"}, {"example_shapes", "SH"}}));
}

TEST(FeedLevelAggregation, EveryEndDateAggregateSurvivesDedup) {
  // CAL_008 keeps one notice per feed in dedup; its aggregates, one per end
  // date, are equal in every sort key and must all stay.
  std::vector<Notice> in;
  // The two 20250301 members share a group, leaving four groups: three dates and the member with
  // no date.
  for (const char* date : {"20250301", "20250101", "20250301", "20250201"})
    in.push_back(make("CAL_008", std::string("c") + date, {.entity_id = "S", .observed = date}));
  in.push_back(make("CAL_008", "no-date"));  // the group of the empty end date
  auto aggregated = aggregate(in);
  ASSERT_EQ(aggregated.size(), 4u);
  const auto kept = gtfs_pipeline::dedup::dedup_notices(std::move(aggregated));
  std::vector<std::string> dates;
  for (const auto& n : kept) dates.push_back(*n.observed_value);
  // Placement trace: 20250301 at 0, 20250201 at min(3, 1) = 1, 20250101 at 1, then the empty date,
  // lowest key, at min(4, 3) = 3; dedup keeps all four in that order.
  EXPECT_EQ(dates, (std::vector<std::string>{"20250301", "20250101", "20250201", ""}));
}
