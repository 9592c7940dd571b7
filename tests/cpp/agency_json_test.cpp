/*
 * Checks the JSON form of an agency breakdown. write_agency_breakdown emits complete, an agencies
 * array with one entry per agency id, and a rules object keyed by rule code in sorted order. Name,
 * trip-count and position lists shorter than the id list are padded with an empty name, zero and
 * an empty array. build_rule_json folds a rule's direct, derived and shared counts into agency
 * sets keyed by sorted agency index lists, counting trimmed matches as trim fallbacks.
 * Unattributed, unsupported and not-applicable counts get their own fields.
 */
#include "core/agency_json.hpp"

#include <gtest/gtest.h>

using namespace gtfs_core::agency;
using gtfs_platform::JsonWriter;

namespace {

// Writes the breakdown into a fresh string through JsonWriter and returns the text for exact
// comparison.
std::string written(const AgencyBreakdown& b) {
  std::string out;
  JsonWriter w(out);
  write_agency_breakdown(w, b);
  return out;
}

AgencyBreakdown three_agencies() {
  AgencyBreakdown b;
  b.agency_id_list = {"A0", "A1", "A2"};
  // Names cover two of the three ids, trip counts one, and positions one, so each padding rule is
  // exercised.
  b.agency_name_list = {"Zero", "One"};  // shorter than the id list
  b.trip_count_list = {5};
  b.notice_index_lists = {{0, 3}};
  b.complete = true;
  return b;
}

}  // namespace

TEST(AgencyJson, AgenciesFillShortListsWithEmptyValues) {
  EXPECT_EQ(written(three_agencies()),
            R"({"complete":true,"agencies":[)"
            R"({"agency_id":"A0","agency_name":"Zero","trip_count":5,"notice_indices":[0,3]},)"
            R"({"agency_id":"A1","agency_name":"One","trip_count":0,"notice_indices":[]},)"
            R"({"agency_id":"A2","agency_name":"","trip_count":0,"notice_indices":[]}],)"
            R"("rules":{}})");
  // A default breakdown is written as incomplete, with an empty agencies array and an empty rules
  // object.
  EXPECT_EQ(written(AgencyBreakdown{}), R"({"complete":false,"agencies":[],"rules":{}})");
}

TEST(AgencyJson, UnattributedOnlyRule) {
  AgencyBreakdown b;
  RuleAgencyCounts c;
  c.finding_count = c.displayed_sample_count = 2;
  // The count is written as stored: the output shows affected_entity_count 5 although the counts
  // below total 9.
  c.affected_entity_count = 5;
  c.counts = {{AgencyAttribution::unattributed(UnattributedReason::UnknownRoute), 3},
              {AgencyAttribution::unattributed(UnattributedReason::AmbiguousPaddedId), 1},
              {AgencyAttribution::unsupported(), 1},
              {AgencyAttribution::not_applicable(), 4}};
  b.rules["TRP_004"] = c;
  // With no agency-backed counts, agency_sets stays an empty array. Reasons are written by name,
  // AmbiguousPaddedId before UnknownRoute.
  EXPECT_EQ(written(b), R"({"complete":false,"agencies":[],"rules":{"TRP_004":{"finding_count":2,)"
                        R"("affected_entity_count":5,"displayed_sample_count":2,"agency_sets":[],)"
                        R"("unattributed":{"AmbiguousPaddedId":1,"UnknownRoute":3},)"
                        R"("unsupported":1,"not_applicable":4}}})");
}

TEST(AgencyJson, AgencySetsMergeDirectDerivedAndSharedInKeyOrder) {
  AgencyBreakdown b = three_agencies();
  b.shared_agency_lists = {{{SharedKind::Stop, 7}, {0, 2}},
                           {{SharedKind::Shape, 1}, {0, 1}},
                           {{SharedKind::Service, 4}, {0, 9}}};  // 9 is beyond the id list
  RuleAgencyCounts c;
  c.counts = {{AgencyAttribution::direct(0, Resolution::Exact), 2},
              {AgencyAttribution::derived(0, Resolution::Trimmed), 1},
              {AgencyAttribution::derived(1, Resolution::Trimmed), 4},
              {AgencyAttribution::shared(SharedKind::Stop, 7), 6},
              {AgencyAttribution::shared(SharedKind::Shape, 1), 8},
              {AgencyAttribution::shared(SharedKind::Service, 4), 1},
              {AgencyAttribution::shared(SharedKind::Stop, 99), 1}};  // not listed: no agencies
  b.rules["STP_001"] = c;
  b.rules["AGN_002"] = RuleAgencyCounts{};

  const RuleJson r = build_rule_json(c, b);
  std::vector<std::vector<std::uint32_t>> keys;
  for (const auto& [k, v] : r.agency_sets) keys.push_back(k);
  // Set keys sort as index vectors: the empty set from stop set 99 first, then {0}, {0,1}, {0,2},
  // {0,9} and {1}.
  EXPECT_EQ(keys, (std::vector<std::vector<std::uint32_t>>{{}, {0}, {0, 1}, {0, 2}, {0, 9}, {1}}));

  const auto out = written(b);
  EXPECT_LT(out.find(R"("AGN_002")"), out.find(R"("STP_001")"));
  // Trace: {0} sums direct 2 and trimmed derived 1 to 3, with 1 trim fallback. {1} has 4, all
  // trimmed. Shape set 1 gives {0,1} 8 and stop set 7 gives {0,2} 6. Service set 4 gives {0,9} 1,
  // with index 9 written as an empty id. Stop set 99 gives the empty set 1.
  EXPECT_NE(
      out.find(R"("agency_sets":[)"
               R"({"agency_ids":[],"affected_entity_count":1,"trim_fallback_count":0},)"
               R"({"agency_ids":["A0"],"affected_entity_count":3,"trim_fallback_count":1},)"
               R"({"agency_ids":["A0","A1"],"affected_entity_count":8,"trim_fallback_count":0},)"
               R"({"agency_ids":["A0","A2"],"affected_entity_count":6,"trim_fallback_count":0},)"
               R"({"agency_ids":["A0",""],"affected_entity_count":1,"trim_fallback_count":0},)"
               R"({"agency_ids":["A1"],"affected_entity_count":4,"trim_fallback_count":4}],)"
               R"("unattributed":{},"unsupported":0,"not_applicable":0})"),
      std::string::npos)
      << out;
}
