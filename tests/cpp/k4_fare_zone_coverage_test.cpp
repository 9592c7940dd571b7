// Origin-destination zone pairs that trips serve and no priced fare rule covers.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "k4_records_support.hpp"
#include "pipeline/k4_cross_ref/fares/fare_rules_checks.hpp"

using namespace k4_records_support;
using gtfs_pipeline::k4_cross_ref::check_fare_origin_destination_coverage;
using gtfs_pipeline::k4_cross_ref::FaresInput;

namespace {

// Route R1 with one trip through zones Z1, Z2, Z3 and a priced rule for (R1, Z1, Z2).
k2::EntityRecords base_feed() {
  k2::EntityRecords r;
  fare(r, "A", 2.5);
  route(r, "R1");
  stop(r, "S1", "Z1");
  stop(r, "S2", "Z2");
  stop(r, "S3", "Z3");
  trip(r, "T1", "R1");
  stop_times(r, "T1", {{"S1"}, {"S2"}, {"S3"}});
  // This rule covers only (Z1, Z2), leaving (Z1, Z3) and (Z2, Z3) as served pairs without a price.
  rule(r, "A", "R1", "Z1", "Z2");
  return r;
}

// Runs the coverage check alone, with its own counter starting at 0.
Notices run(const k2::EntityRecords& records) {
  const auto map = entity_map_for(records);
  Notices out;
  std::uint32_t counter = 0;
  check_fare_origin_destination_coverage(FaresInput{records, map, availability}, out, counter);
  return out;
}

// Folds the first notice into "count: examples" so each case compares one string; any later notice
// is ignored and no notice reads "none".
std::string missing(const Notices& out) {
  if (out.empty()) return "none";
  return out.front().observed_value.value_or("?") + ": " + detail(out.front(), "example_pairs");
}

}  // namespace

TEST(K4FareZoneCoverage, ReportsServedPairsNoPricedRuleCovers) {
  const auto out = run(base_feed());
  ASSERT_EQ(out.size(), 1u);
  const auto& n = out[0];
  EXPECT_EQ(n.rule_id, "FRL_009");
  // Two of the three forward pairs of Z1→Z2→Z3 lack a rule; the expected count of uncovered pairs
  // is 0.
  EXPECT_EQ(n.observed_value, "2");
  EXPECT_EQ(n.expected_value, "0");
  EXPECT_EQ(n.field, "route_id|origin_id|destination_id");
  const std::string examples =
      "route_id=R1, origin_id=Z1, destination_id=Z3; route_id=R1, origin_id=Z2, destination_id=Z3";
  EXPECT_EQ(detail(n, "example_pairs"), examples);
  EXPECT_EQ(detail(n, "missing_pairs"), "2");
  // Only the two details are attached.
  EXPECT_EQ(n.details->size(), 2u);
  EXPECT_EQ(n.message,
            "Seferlerin gerçekten bağladığı 2 kalkış-varış bölge çifti için ücret kuralı yok "
            "(örnekler: " +
                examples + ").");
}

TEST(K4FareZoneCoverage, CasesThatChangeWhatIsServedOrCovered) {
  const std::string z13 = "route_id=R1, origin_id=Z1, destination_id=Z3";
  const std::string z23 = "route_id=R1, origin_id=Z2, destination_id=Z3";
  struct Case {
    const char* name;
    std::function<void(k2::EntityRecords&)> change;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no boarding at Z1",
       [](auto& r) {
         // The first call becomes closed to boarding, so Z1 is no origin and only (Z2, Z3) remains
         // uncovered.
         r.stop_times_index.no_service[r.stop_times_index.rows[0].row] = k2::stop_times::kNoPickup;
       },
       "1: " + z23},
      {"no alighting at Z3",
       [](auto& r) {
         // Closing Z3 to alighting leaves only the pairs (Z1, Z2) and (Z1, Z3)… and the covered
         // (Z1, Z2) as the sole pair ending before Z3, so nothing is missing.
         r.stop_times_index.no_service[r.stop_times_index.rows[2].row] = k2::stop_times::kNoDropOff;
       },
       "none"},
      {"zero price counts", [](auto& r) { r.fare_attributes[0].price = 0.0; },
       "2: " + z13 + "; " + z23},
      {"negative price is not priced", [](auto& r) { r.fare_attributes[0].price = -1.0; }, "none"},
      {"unknown currency is not priced",
       [](auto& r) { r.fare_attributes[0].currency_type = "XXX"; }, "none"},
      {"a second row prices the fare",
       [](auto& r) {
         // The first row loses its price but a second row for the same fare id is priced, which is
         // enough.
         r.fare_attributes[0].price.reset();
         fare(r, "A", 1.0);
       },
       "2: " + z13 + "; " + z23},
      {"catch-all rule", [](auto& r) { rule(r, "A", {}); }, "none"},
      {"containment rule without route", [](auto& r) { rule(r, "A", {}, {}, {}, "Z1"); }, "none"},
      {"containment rule on the route", [](auto& r) { rule(r, "A", "R1", {}, {}, "Z1"); }, "none"},
      {"origin-only rule on every route", [](auto& r) { rule(r, "A", {}, "Z2"); }, "1: " + z13},
      {"pair rule on every route", [](auto& r) { rule(r, "A", {}, "Z1", "Z3"); }, "1: " + z23},
      {"pair rule of another route covers nothing",
       [](auto& r) {
         route(r, "R2");
         rule(r, "A", "R2", "Z1", "Z3");
       },
       "2: " + z13 + "; " + z23},
      {"padded origin covers nothing", [](auto& r) { rule(r, "A", {}, " Z2"); },
       "2: " + z13 + "; " + z23},
      {"stop without zone makes the route zone-less",
       [](auto& r) {
         // One trip of R1 calling a stop with an empty zone makes R1 skipped entirely, so no
         // finding is made.
         stop(r, "S4", "");
         trip(r, "T2", "R1");
         stop_times(r, "T2", {{"S1"}, {"S4"}});
       },
       "none"},
      {"trip of an unknown route", [](auto& r) { r.trip_intern.route_id_pool[1] = "R9"; }, "none"},
      {"unpriced rules only", [](auto& r) { r.fare_rules[0].fare_id = "B"; }, "none"},
  };
  for (const auto& c : cases) {
    auto r = base_feed();
    c.change(r);
    // The check reads the interned rule texts, so they are rebuilt after each edit to match the
    // edited rows.
    r.fare_rule_texts = k2::fare_rules::intern_fare_rule_texts(r.fare_rules);  // rows edited
    EXPECT_EQ(missing(run(r)), c.expected) << c.name;
  }
}

TEST(K4FareZoneCoverage, SameZoneTwiceIsAPairAndExamplesAreTheFiveSmallest) {
  k2::EntityRecords r;
  fare(r, "A", 1.0);
  route(r, "R1");
  route(r, "R2");
  stop(r, "S1", "Z1");
  stop(r, "S1b", "Z1");
  stop(r, "S2", "Z2");
  stop(r, "S3", "Z3");
  rule(r, "A", "R1", "Q");  // names R1 by origin, so R1 is examined
  rule(r, "A", "R2", "Q");
  trip(r, "T1", "R1");
  stop_times(r, "T1", {{"S1"}, {"S1b"}});
  trip(r, "T2", "R2");
  stop_times(r, "T2", {{"S1"}, {"S2"}, {"S3"}});
  trip(r, "T3", "R2");
  stop_times(r, "T3", {{"S3"}, {"S2"}, {"S1"}});
  const auto out = run(r);
  ASSERT_EQ(out.size(), 1u);
  // T1 gives (Z1, Z1) for R1 through two stops of one zone; T2 and T3 run Z1→Z2→Z3 both ways,
  // giving six pairs for R2: 1 + 6 = 7.
  EXPECT_EQ(out[0].observed_value, "7");
  EXPECT_EQ(
      detail(out[0], "example_pairs"),
      "route_id=R1, origin_id=Z1, destination_id=Z1; route_id=R2, origin_id=Z1, destination_id=Z2; "
      "route_id=R2, origin_id=Z1, destination_id=Z3; route_id=R2, origin_id=Z2, destination_id=Z1; "
      "route_id=R2, origin_id=Z2, destination_id=Z3");
}

// Zones met first on a trip get the lower ids; the examples still follow the
// zones' texts.
TEST(K4FareZoneCoverage, ExamplesFollowZoneTextsNotTheOrderZonesAreMet) {
  k2::EntityRecords r;
  fare(r, "A", 1.0);
  route(r, "R1");
  stop(r, "S1", "Z9");
  stop(r, "S2", "Z10");
  stop(r, "S3", "Y");
  rule(r, "A", "R1", "Q");
  trip(r, "T1", "R1");
  stop_times(r, "T1", {{"S1"}, {"S2"}, {"S3"}});
  // Sorted as text "Z10" comes before "Z9", so (Z10, Y) leads even though Z9 was met first.
  EXPECT_EQ(missing(run(r)),
            "3: route_id=R1, origin_id=Z10, destination_id=Y; "
            "route_id=R1, origin_id=Z9, destination_id=Y; "
            "route_id=R1, origin_id=Z9, destination_id=Z10");
}

// A route through few zones marks its pairs in a table of its zones, one
// through many gathers them in a hash set: both give the pairs counted here
// one by one, with stops closed to boarding or alighting and zones met twice.
TEST(K4FareZoneCoverage, FewAndManyZonesServeTheSamePairs) {
  for (const int zone_count : {30, 1100}) {
    k2::EntityRecords r;
    fare(r, "A", 1.0);
    route(r, "R1");
    rule(r, "A", "R1", "Q");
    std::vector<Call> long_trip;
    for (int i = 0; i < zone_count; ++i) {
      const std::string id = std::to_string(i);
      stop(r, "S" + id, "Z" + id);
      // Stop i lies in zone Zi; stop 1 is closed to boarding and stop 2 to alighting.
      long_trip.push_back({"S" + id, i == 1, i == 2});
    }
    // Returning to S0 meets Z0 a second time, adding (Z0, Z0) and pairs that end in Z0.
    long_trip.push_back({"S0"});
    // S3 occurs twice, first open and then closed to boarding, with S4 closed to alighting
    // between.
    std::vector<Call> short_trip = {{"S3"}, {"S4", false, true}, {"S3", true}, {"S5"}};
    trip(r, "T1", "R1");
    stop_times(r, "T1", long_trip);
    trip(r, "T2", "R1");
    stop_times(r, "T2", short_trip);

    // Builds the expected pairs by brute force: every later call j after call i, when i allows
    // boarding and j allows alighting; zone ids come from stop ids by swapping the S for Z.
    std::set<std::pair<std::string, std::string>> served;
    for (const auto* calls : {&long_trip, &short_trip})
      for (std::size_t i = 0; i < calls->size(); ++i)
        for (std::size_t j = i + 1; j < calls->size(); ++j)
          if (!(*calls)[i].no_pickup && !(*calls)[j].no_drop_off)
            served.emplace("Z" + (*calls)[i].stop_id.substr(1),
                           "Z" + (*calls)[j].stop_id.substr(1));
    std::string examples;
    int shown = 0;
    for (const auto& [origin, destination] : served) {
      // The std::set holds pairs in text order, so its first five match the examples the check
      // shows.
      if (shown++ == 5) break;
      if (!examples.empty()) examples += "; ";
      examples += "route_id=R1, origin_id=" + origin + ", destination_id=" + destination;
    }
    EXPECT_EQ(missing(run(r)), std::to_string(served.size()) + ": " + examples) << zone_count;
  }
}

// The coverage finding is made beside the rule references but numbered and
// placed after them, as if made once they were done.
TEST(K4FareZoneCoverage, FollowsTheRuleReferencesInOrderAndNumber) {
  auto r = base_feed();
  rule(r, "A", "R9", "Z1", "Z2");  // a route routes.txt does not declare
  r.fare_rule_texts = k2::fare_rules::intern_fare_rule_texts(r.fare_rules);
  const auto map = entity_map_for(r);
  Notices out;
  std::uint32_t counter = 10;
  // check_fare_rules also makes the coverage finding, so both notices appear here.
  gtfs_pipeline::k4_cross_ref::check_fare_rules(FaresInput{r, map, availability}, out, counter);
  std::vector<std::string> ids;
  for (const auto& n : out) ids.push_back(n.id);
  // Ids continue from counter 10; the coverage finding (#12) follows the rule reference (#11), and
  // the R9 rule covers nothing on R1.
  EXPECT_EQ(ids, (std::vector<std::string>{"k4/FRL_002#11", "k4/FRL_009#12"}));
  // The counter ends on the last issued number.
  EXPECT_EQ(counter, 12u);
}
