// The agency breakdown: per-rule counts by attribution, trip counts, the
// agencies of shared attributions, and each agency's notice positions.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "k4_support.hpp"
#include "lasting_text.hpp"
#include "pipeline/k7_reporting/agency_counter.hpp"

namespace {

using gtfs_core::EntityType;
using gtfs_core::Notice;
using gtfs_core::agency::AgencyAttribution;
using gtfs_core::agency::AgencyCounts;
using gtfs_core::agency::Resolution;
using gtfs_core::agency::SharedKind;
using gtfs_core::agency::UnattributedReason;
using gtfs_pipeline::agency_attribution::AgencyResolver;
using gtfs_pipeline::agency_counter::count_agencies;
using gtfs_pipeline::agency_counter::record_agency_notice_positions;
using k4_support::Feed;

// Agencies A0, A1, A2 (A1 named with padding), routes R0..R2 and trips:
// T0 on R0, T2 on R2, T1 on " R1"; trips T0 and T2 share the service WK.
Feed feed() {
  Feed f;
  for (int i = 0; i < 3; ++i) {
    gtfs_pipeline::k2::agency::AgencyRecord a{.agency_id = "A" + std::to_string(i),
                                              .agency_name = "Agency " + std::to_string(i)};
    // Agency 1 keeps a padded name in row_map while its parsed agency_name stays plain. The
    // name-list check below expects " Agency 1 ", so the breakdown reports the name as written in
    // the row.
    a.row_map["agency_name"] = i == 1 ? " Agency 1 " : a.agency_name;
    f.records.agency.push_back(std::move(a));
    // Route Ri belongs to agency Ai, so route and agency indexes line up in every expectation.
    f.records.routes.push_back(
        {.route_id = "R" + std::to_string(i), .agency_id = "A" + std::to_string(i)});
  }
  f.trip("T0", "R0", "WK");
  f.trip("T2", "R2", "WK");
  // The padded route reaches R1 only by trimming. T1 still adds one to agency 1's trip count,
  // which gives the {1, 1, 1} below.
  f.trip("T1", " R1", "SA");
  // TX names a route with no record. Its notices end up UnknownRoute, and it adds to no trip
  // count.
  f.trip("TX", "R9", "SA");
  f.records.calendar.push_back({.service_id = "WK"});
  return f;
}

// Builds a member notice. agency_counts is left unset, so the counter attributes the notice by
// rule and entity instead of adding counts it carries.
Notice notice(std::string rule, EntityType type, std::optional<std::string> entity) {
  Notice n;
  n.rule_id = lasting_text(rule);
  n.entity_type = type;
  n.entity_id = std::move(entity);
  return n;
}

// Rule codes without an attribution field, so the entity decides.
constexpr const char* kTripRule = "ARC_001";
constexpr const char* kOtherRule = "ARC_002";

TEST(AgencyCounter, CountsEachNoticeOnceAndAggregatesByTheirMembers) {
  const Feed f = feed();
  Notice aggregate = notice(kTripRule, EntityType::Feed, std::nullopt);
  aggregate.agency_counts = AgencyCounts{{AgencyAttribution::derived(0, Resolution::Exact), 30},
                                         {AgencyAttribution::derived(1, Resolution::Trimmed), 10}};
  // An aggregate with an empty count map is still a finding of ARC_002 but adds no entities.
  // ARC_002 therefore has 3 findings and 2 affected entities.
  Notice empty_aggregate = notice(kOtherRule, EntityType::Feed, std::nullopt);
  empty_aggregate.agency_counts = AgencyCounts{};
  const std::vector<Notice> notices = {
      aggregate,
      notice(kTripRule, EntityType::Trip, "T1"),
      notice(kTripRule, EntityType::Service, "WK"),
      notice(kOtherRule, EntityType::Trip, "TX"),
      empty_aggregate,
      notice(kOtherRule, EntityType::Transfer, "X"),
  };
  const auto b = count_agencies(notices, AgencyResolver(f.records));

  EXPECT_TRUE(b.complete);
  EXPECT_EQ(b.agency_id_list, (std::vector<std::string>{"A0", "A1", "A2"}));
  EXPECT_EQ(b.agency_name_list, (std::vector<std::string>{"Agency 0", " Agency 1 ", "Agency 2"}));
  EXPECT_EQ(b.trip_count_list, (std::vector<std::uint64_t>{1, 1, 1}));
  // Positions are filled only by record_agency_notice_positions, which this test does not call.
  EXPECT_TRUE(b.notice_index_lists.empty());

  const auto& trips = b.rules.at(kTripRule);
  // Trace for ARC_001: the aggregate adds 30 to agency 0 and 10 to trimmed agency 1. T1 adds 1
  // more to that trimmed key, making 11. Service WK becomes shared set 0 with 1. Affected entities
  // are 30 + 10 + 1 + 1 = 42, while findings count notices: 3.
  EXPECT_EQ(trips.finding_count, 3u);
  EXPECT_EQ(trips.displayed_sample_count, 3u);
  EXPECT_EQ(trips.affected_entity_count, 42u);
  EXPECT_EQ(trips.counts, (AgencyCounts{{AgencyAttribution::derived(0, Resolution::Exact), 30},
                                        {AgencyAttribution::derived(1, Resolution::Trimmed), 11},
                                        {AgencyAttribution::shared(SharedKind::Service, 0), 1}}));
  const auto& other = b.rules.at(kOtherRule);
  EXPECT_EQ(other.finding_count, 3u);
  EXPECT_EQ(other.affected_entity_count, 2u);
  // TX gives UnknownRoute, and the transfer notice, whose entity has no agency, gives
  // not_applicable.
  EXPECT_EQ(other.counts,
            (AgencyCounts{{AgencyAttribution::unattributed(UnattributedReason::UnknownRoute), 1},
                          {AgencyAttribution::not_applicable(), 1}}));
  // The one shared set met, service set 0, maps to agencies 0 and 2, the agencies of T0 and T2
  // that use WK.
  EXPECT_EQ(b.shared_agency_lists.size(), 1u);
  EXPECT_EQ(b.shared_agency_lists.at({SharedKind::Service, 0}), (std::vector<std::uint32_t>{0, 2}));
}

TEST(AgencyCounter, PositionsListEachAgencysNoticesOnceInOrder) {
  const Feed f = feed();
  // Agency 2 appears under two resolutions, and service set 0 reaches agencies already met, yet
  // each agency lists this notice once. Service set 7 and unsupported add no position.
  Notice aggregate = notice(kTripRule, EntityType::Feed, std::nullopt);
  aggregate.agency_counts = AgencyCounts{{AgencyAttribution::derived(2, Resolution::Exact), 3},
                                         {AgencyAttribution::derived(2, Resolution::Trimmed), 1},
                                         {AgencyAttribution::shared(SharedKind::Service, 0), 2},
                                         {AgencyAttribution::shared(SharedKind::Service, 7), 2},
                                         {AgencyAttribution::unsupported(), 5}};
  const std::vector<Notice> notices = {
      notice(kTripRule, EntityType::Service, "WK"),  // agencies 0 and 2
      notice(kTripRule, EntityType::Trip, "TX"),     // none
      aggregate,                                     // 0 and 2, once each
      notice(kTripRule, EntityType::Agency, " A1"),  // agency 1 after trimming
  };
  // One list per agency index: agency 0 at notices 0 and 2, agency 1 at notice 3 (the trimmed "
  // A1"), agency 2 at notices 0 and 2. Notice 1 names no agency.
  const std::vector<std::vector<std::uint32_t>> expected = {{0, 2}, {3}, {0, 2}};
  auto b = count_agencies(notices, AgencyResolver(f.records));
  record_agency_notice_positions(b, notices, AgencyResolver(f.records));
  EXPECT_EQ(b.notice_index_lists, expected);
  // The attributions of the count, handed on, give the same positions.
  std::vector<AgencyAttribution> counted;
  const AgencyResolver resolver(f.records);
  // Passing a vector makes count_agencies record an attribution for each notice, in notice order.
  auto again = count_agencies(notices, resolver, &counted);
  ASSERT_EQ(counted.size(), notices.size());
  // The overload taking the recorded attributions must give the same lists as resolving the
  // notices afresh.
  record_agency_notice_positions(again, notices, resolver, counted);
  EXPECT_EQ(again.notice_index_lists, expected);
}

TEST(AgencyCounter, LongListsAreAttributedInPartsAsOneByOne) {
  // Enough notices for several parts, with trimmed and unknown identifiers
  // and aggregates between them.
  const Feed f = feed();
  // Six members cycle: a trimmed trip, a shared service, an unknown route, a trimmed agency, a
  // trimmed route and an unknown service.
  const std::vector<std::pair<EntityType, std::string>> members = {
      {EntityType::Trip, " T1"}, {EntityType::Service, "WK"}, {EntityType::Trip, "TX"},
      {EntityType::Agency, " A1"}, {EntityType::Route, "R2 "}, {EntityType::Service, "NONE"}};
  std::vector<Notice> notices;
  // 12295 notices in all. Notices 0 to 5999 use ARC_001 and the rest ARC_002.
  for (std::size_t i = 0; i < 3 * 4096 + 7; ++i) {
    const auto& [type, id] = members[i % members.size()];
    notices.push_back(notice(i < 6000 ? kTripRule : kOtherRule, type, id));
    // Every thousandth notice becomes an empty aggregate, so aggregates fall inside several parts.
    if (i % 1000 == 0) notices.back().agency_counts = AgencyCounts{};
  }
  std::vector<AgencyAttribution> counted;
  const auto b = count_agencies(notices, AgencyResolver(f.records), &counted);
  const AgencyResolver one_by_one(f.records);
  ASSERT_EQ(counted.size(), notices.size());
  // Aggregates must record a default-constructed attribution. Every other notice must equal
  // attribute_member on a separate resolver, so splitting the work into parts cannot change any
  // result.
  for (std::size_t i = 0; i < notices.size(); ++i)
    ASSERT_EQ(counted[i], notices[i].agency_counts ? AgencyAttribution()
                                                    : one_by_one.attribute_member(notices[i]))
        << i;
  // The finding count includes the aggregates among the first 6000 notices.
  EXPECT_EQ(b.rules.at(kTripRule).finding_count, 6000u);
  // " T1" is every sixth of the first 6000; two of those (0 and 3000) are aggregates.
  EXPECT_EQ(b.rules.at(kTripRule).counts.at(AgencyAttribution::derived(1, Resolution::Trimmed)),
            998u);
}

TEST(AgencyCounter, NoAgenciesLeaveEveryListEmpty) {
  Feed f;
  // With no agency rows, the route has no agency_id and no one-agency default applies.
  f.records.routes.push_back({.route_id = "R0"});
  f.trip("T0", "R0");
  auto b = count_agencies({notice(kTripRule, EntityType::Trip, "T0")}, AgencyResolver(f.records));
  record_agency_notice_positions(b, {notice(kTripRule, EntityType::Trip, "T0")},
                                 AgencyResolver(f.records));
  // Per-agency lists stay empty even after positions are recorded, since there is no agency to
  // index them by.
  EXPECT_TRUE(b.agency_id_list.empty());
  EXPECT_TRUE(b.trip_count_list.empty());
  EXPECT_TRUE(b.notice_index_lists.empty());
  // The only trip's route names no agency, so its single notice counts as RouteWithoutAgency.
  EXPECT_EQ(
      b.rules.at(kTripRule).counts,
      (AgencyCounts{{AgencyAttribution::unattributed(UnattributedReason::RouteWithoutAgency), 1}}));
}

}  // namespace
