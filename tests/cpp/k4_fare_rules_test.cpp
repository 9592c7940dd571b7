// fare_rules.txt against fare_attributes, routes and zones; conflicting rules.
#include <gtest/gtest.h>

#include "k4_records_support.hpp"
#include "pipeline/k4_cross_ref/fares/fare_rules_checks.hpp"

using namespace k4_records_support;
using gtfs_pipeline::k4_cross_ref::check_fare_rules;
using gtfs_pipeline::k4_cross_ref::FaresInput;
using Strings = std::vector<std::string>;

namespace {

// Numbers the notices from one past the given counter, so with the default 0 the first notice id
// ends in "#1"; availability comes from the support namespace.
Notices run(const k2::EntityRecords& records, std::uint32_t counter = 0) {
  const auto map = entity_map_for(records);
  Notices out;
  check_fare_rules(FaresInput{records, map, availability}, out, counter);
  return out;
}

}  // namespace

TEST(K4FareRules, FaresWithoutRulesGiveOnlyTheMissingRulesFinding) {
  k2::EntityRecords r;
  fare(r, "A", 1.0);
  fare(r, "B", 2.0);
  fare(r, "C", 3.0);
  // Three fares and no rule rows give a single FRL_006 that counts the fares, not one per fare.
  const auto out = run(r);
  ASSERT_EQ(codes(out), Strings{"FRL_006"});
  EXPECT_EQ(out[0].message,
            "fare_attributes.txt'te 3 ücret tarifesi tanımlı ama fare_rules.txt kaydı yok.");
  EXPECT_EQ(out[0].file, "fare_rules.txt");
  EXPECT_EQ(out[0].id, "k4/FRL_006#1");

  // With no fares there is nothing to price, so even FRL_006 stays silent.
  EXPECT_TRUE(run(k2::EntityRecords{}).empty());
}

TEST(K4FareRules, EveryKindInItsOrder) {
  k2::EntityRecords r;
  fare(r, "A", 1.0);
  route(r, "R1");
  route(r, "R2");
  route(r, "R3");
  stop(r, "S1", "Z1");
  rule(r, "A", "R2", {}, {}, {}, 2);
  rule(r, "X", "R9", {}, {}, {}, 5);   // undefined fare, undefined route
  rule(r, "A", {}, {}, {}, {}, 6);     // no selector
  rule(r, "X", {}, "Q", {}, {}, 9);    // undefined origin zone
  rule(r, "B", {}, "Q", "Q", {}, 12);  // zone used as origin and destination
  rule(r, "A", {}, {}, {}, {}, 13);    // no selector again, same fare: no conflict
  rule(r, "B", {}, {}, {}, {}, 14);    // no selector, other fare: conflict
  const auto out = run(r);
  ASSERT_EQ(codes(out), (Strings{"FRL_002", "FRL_007", "FRL_007", "FRL_007", "FRL_001", "FRL_001",
                                 "FRL_003", "FRL_004", "FRL_008", "FAR_010"}));

  // A route reference names the row's fare as entity, and the unknown route as both scope and
  // observed value.
  EXPECT_EQ(out[0].entity_id, "X");
  EXPECT_EQ(out[0].scope_key, "R9");
  EXPECT_EQ(out[0].observed_value, "R9");
  EXPECT_EQ(out[0].line, 5u);
  EXPECT_EQ(out[0].message, "'R9' hattı routes.txt'te tanımlı değil.");

  // The selector-less finding points at all four selector columns joined by '|'.
  EXPECT_EQ(out[1].field, "route_id|origin_id|destination_id|contains_id");
  EXPECT_EQ(out[1].line, 6u);

  // Undefined fares in byte order: B (line 12, 2 rows), then X (lines 5 and 9).
  EXPECT_EQ(out[4].entity_id, "B");
  EXPECT_EQ(out[4].line, 12u);
  EXPECT_EQ(out[5].entity_id, "X");
  EXPECT_EQ(out[5].line, 5u);
  EXPECT_EQ(detail(out[5], "affected_rows"), "2");
  EXPECT_EQ(out[5].message,
            "'X' ücret tarifesi fare_attributes.txt'te tanımlı değil (2 fare_rules satırında "
            "kullanılıyor).");

  // The zone tally keeps its first row's fare and line.
  EXPECT_EQ(out[6].entity_id, "X");
  EXPECT_EQ(out[6].line, 9u);
  EXPECT_EQ(out[6].field, "origin_id");
  EXPECT_EQ(detail(out[6], "affected_rows"), "2");
  EXPECT_EQ(out[6].message,
            "origin_id 'Q' stops.txt'te tanımlı bir zone_id değil (2 fare_rules satırında "
            "kullanılıyor).");
  EXPECT_EQ(out[7].entity_id, "B");
  EXPECT_EQ(detail(out[7], "affected_rows"), "1");

  EXPECT_EQ(out[8].observed_value, "R1, R3");
  EXPECT_EQ(out[8].entity_id, std::nullopt);
  EXPECT_EQ(out[8].message, "Şu hatlar için fare_rules.txt'te ücret kuralı tanımlı değil: R1, R3.");

  EXPECT_EQ(out[9].entity_id, "B");
  EXPECT_EQ(out[9].expected_value, "A");
  EXPECT_EQ(out[9].line, 14u);
  // Ids run 1..n in output order whatever the kind.
  for (std::size_t i = 0; i < out.size(); ++i)
    EXPECT_EQ(out[i].id.substr(out[i].id.find('#')), "#" + std::to_string(i + 1));
}

TEST(K4FareRules, UndefinedZonesBySelectorThenByteOrder) {
  k2::EntityRecords r;
  fare(r, "A", 1.0);
  stop(r, "S1", "Z1");
  rule(r, "A", {}, {}, "P", {}, 2);
  rule(r, "A", {}, "Z", {}, {}, 3);
  rule(r, "A", {}, "M", "Z1", {}, 4);
  rule(r, "A", {}, {}, {}, "C", 5);
  rule(r, "A", {}, "Z", "P", {}, 6);
  const auto out = run(r);
  ASSERT_EQ(codes(out), (Strings{"FRL_003", "FRL_003", "FRL_004", "FRL_005"}));
  std::vector<std::pair<std::string, std::uint64_t>> got;
  for (const auto& n : out) got.emplace_back(n.observed_value.value_or("?"), *n.line);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint64_t>>{
                     {"M", 4}, {"Z", 3}, {"P", 2}, {"C", 5}}));
  EXPECT_EQ(detail(out[1], "affected_rows"), "2");
}

TEST(K4FareRules, LaterConflictsAreReportedAgainstTheFirstFare) {
  k2::EntityRecords r;
  for (const auto* f : {"A", "B", "C"}) fare(r, f, 1.0);
  route(r, "R1");
  for (const auto* f : {"A", "B", "A", "C"}) rule(r, f, "R1");
  rule(r, "", "R1");  // an empty fare_id takes no part
  const auto out = run(r);
  ASSERT_EQ(codes(out), (Strings{"FAR_010", "FAR_010"}));
  EXPECT_EQ(out[0].line, 3u);
  EXPECT_EQ(out[1].line, 5u);
  EXPECT_EQ(out[1].observed_value, "C");
  EXPECT_EQ(out[1].expected_value, "A");
  EXPECT_EQ(
      out[1].message,
      "Ücret tarifesi 'C' için tanımlanan kural, 'A' ile çakışıyor — aynı koşul kümesine birden "
      "fazla tarife uygulanıyor.");
}

TEST(K4FareRules, PaddedReferencesAreReportedAsWhitespaceCandidates) {
  k2::EntityRecords r;
  fare(r, "A", 1.0);
  route(r, "R1");
  rule(r, "", " R1");
  const auto out = run(r);
  // The padded id names no route of routes.txt, so R1 counts as unpriced too.
  ASSERT_EQ(codes(out), (Strings{"FRL_002", "FRL_008"}));
  EXPECT_EQ(out[0].observed_value, " R1");
  // The entity is the row's empty fare_id, not the route.
  EXPECT_EQ(out[0].entity_id, "");
  EXPECT_TRUE(out[0].whitespace_candidate);
}

TEST(K4FareRules, ZonalModelsNeedNoRoutes) {
  k2::EntityRecords r;
  fare(r, "A", 1.0);
  route(r, "R1");
  stop(r, "S1", "Z1");
  rule(r, "A", {}, "Z1");
  // A rule priced by origin zone alone leaves R1 in no rule, yet no FRL_008 is raised.
  EXPECT_TRUE(run(r).empty());
}
