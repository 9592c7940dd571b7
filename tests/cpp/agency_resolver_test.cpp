// Attribution of findings to agencies: the resolver and its shared stop, shape
// and service indexes.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "k4_support.hpp"
#include "lasting_text.hpp"
#include "pipeline/k7_reporting/agency_resolver.hpp"

namespace {

using gtfs_core::EntityType;
using gtfs_core::Notice;
using gtfs_core::agency::AgencyAttribution;
using gtfs_core::agency::Resolution;
using gtfs_core::agency::SharedKind;
using gtfs_core::agency::UnattributedReason;
using gtfs_pipeline::agency_attribution::AgencyResolver;
using gtfs_pipeline::agency_attribution::Owner;
using k4_support::Feed;

constexpr auto kExact = Resolution::Exact;
constexpr auto kTrimmed = Resolution::Trimmed;

// Appends an agency row carrying only its optional agency_id. Row order gives the agency index
// used in every expectation.
void agency(Feed& f, std::optional<std::string> id) {
  f.records.agency.push_back({.agency_id = id});
}

// Appends a route. An absent agency_id lets the one-agency default or the RouteWithoutAgency case
// apply.
void route(Feed& f, const std::string& id, std::optional<std::string> agency_id = std::nullopt) {
  f.records.routes.push_back({.route_id = id, .agency_id = agency_id});
}

// Appends a stop row. A parent, when given, goes only into row_map as parent_station.
void stop(Feed& f, const std::string& id, const std::string& parent = "") {
  gtfs_pipeline::k2::stops::StopRecord s{.stop_id = id};
  if (!parent.empty()) s.row_map["parent_station"] = parent;
  f.records.stops.push_back(std::move(s));
}

// Builds a fresh resolver for each lookup, so every call sees the feed as it stands. The entity
// type defaults to Row, leaving the column to choose the lookup.
AgencyAttribution by(const Feed& f, std::string_view column, std::string id,
                     EntityType type = EntityType::Row) {
  const AgencyResolver resolver(f.records);
  return resolver.attribute_scoped(type, column, id);
}

AgencyAttribution unattributed(UnattributedReason r) { return AgencyAttribution::unattributed(r); }

TEST(AgencyResolver, IdIndexFindsOneIdentifierThatTrimsAlikeAndNamesSeveralAmbiguous) {
  using gtfs_pipeline::agency_attribution::IdIndex;
  using Kind = gtfs_pipeline::agency_attribution::Lookup<int>::Kind;
  // Each case inserts its keys with values 1, 2 and so on in order, so an expected value of 0
  // means no value was returned.
  struct Case {
    std::vector<std::string> keys;  // valued 1, 2, ... in order
    std::string id;
    Kind kind;
    int value;
    Resolution resolution;
  };
  // As the cases show, an exact key wins outright. Otherwise both sides are trimmed, including the
  // ideographic space U+3000: one match gives Found with Trimmed, and two give Ambiguous. An id
  // that trims to nothing finds nothing.
  const std::vector<Case> cases = {
      {{"A", " B"}, "A", Kind::Found, 1, kExact},
      {{"A", " B"}, " A ", Kind::Found, 1, kTrimmed},     // the key as written is trimmed
      {{"A", " B"}, "B", Kind::Found, 2, kTrimmed},       // the key is padded, the id is not
      {{"A", " B"}, "B\u3000", Kind::Found, 2, kTrimmed},  // both padded, differently
      {{" B", "B "}, "B", Kind::Ambiguous, 0, kExact},    // two padded keys
      {{"B", "B "}, " B", Kind::Ambiguous, 0, kExact},    // a plain and a padded key
      {{"B", "B "}, "B", Kind::Found, 1, kExact},         // an exact match wins
      {{"A", " B"}, "C", Kind::NotFound, 0, kExact},
      {{"A", " B"}, " ", Kind::NotFound, 0, kExact},
  };
  // A fresh index per case keeps keys from leaking between cases.
  for (const auto& c : cases) {
    IdIndex<int> index;
    for (std::size_t i = 0; i < c.keys.size(); ++i) index.insert(c.keys[i], static_cast<int>(i) + 1);
    const auto got = index.get(c.id);
    EXPECT_EQ(got.kind, c.kind) << c.id;
    EXPECT_EQ(got.value, c.value) << c.id;
    EXPECT_EQ(got.resolution, c.resolution) << c.id;
  }
}

TEST(AgencyResolver, RoutesReachTheirAgencyExactlyByTrimmingOrNotAtAll) {
  struct Case {
    std::vector<std::optional<std::string>> agencies;
    std::optional<std::string> route_agency;
    AgencyAttribution expected;
  };
  // With keys "A" and "A ", " A" matches neither exactly and both after trimming, hence
  // AmbiguousPaddedId, while plain "A" takes its exact key at index 0.
  const std::vector<Case> cases = {
      // The one-agency default, and its absence with a second agency.
      {{std::nullopt}, std::nullopt, AgencyAttribution::derived(0, kExact)},
      {{std::nullopt}, " ", AgencyAttribution::derived(0, kExact)},
      {{std::nullopt, "B"}, std::nullopt, unattributed(UnattributedReason::RouteWithoutAgency)},
      {{"B", "A"}, " A", AgencyAttribution::derived(1, kTrimmed)},
      {{"A", "A "}, " A", unattributed(UnattributedReason::AmbiguousPaddedId)},
      {{"A", "A "}, "A", AgencyAttribution::derived(0, kExact)},
      // A repeated agency_id keeps the first row's index.
      {{"B", "A", "A"}, "A", AgencyAttribution::derived(1, kExact)},
      {{"A"}, "Z", unattributed(UnattributedReason::UnknownAgency)},
      {{}, "A", unattributed(UnattributedReason::UnknownAgency)},
  };
  // Each case is a fresh feed whose only route, R1, is looked up by route_id. The failure message
  // prints the route's agency_id, or (none).
  for (const auto& c : cases) {
    Feed f;
    for (const auto& a : c.agencies) agency(f, a);
    route(f, "R1", c.route_agency);
    EXPECT_EQ(by(f, "route_id", "R1"), c.expected) << c.route_agency.value_or("(none)");
  }
}

TEST(AgencyResolver, TripsFaresAndAgenciesFollowTheirIdentifiers) {
  Feed f;
  agency(f, "A");
  agency(f, "B");
  route(f, "R1", "B");
  route(f, "R1", "A");  // a repeated route_id: the first row decides
  // R2 names an agency with no row, so T4 fails at the agency step with UnknownAgency rather than
  // UnknownRoute.
  route(f, "R2", "Z");
  f.trip("T1", "R1");
  f.trip("T2", " R1");
  f.trip("T3", "R9");
  f.trip("T4", "R2");
  f.records.fare_attributes.push_back({.fare_id = "F1", .agency_id = "A"});
  // F2 has no agency_id and, with two agencies, no default applies, so it gives FareWithoutAgency.
  f.records.fare_attributes.push_back({.fare_id = "F2"});

  EXPECT_EQ(by(f, "trip_id", "T1"), AgencyAttribution::derived(1, kExact));
  EXPECT_EQ(by(f, "trip_id", " T1 "), AgencyAttribution::derived(1, kTrimmed));
  // Lookups chain from trip to route to agency. A trim at any step marks the result Trimmed, as T2
  // shows by reaching its route only through " R1".
  EXPECT_EQ(by(f, "trip_id", "T2"), AgencyAttribution::derived(1, kTrimmed));
  EXPECT_EQ(by(f, "trip_id", "T3"), unattributed(UnattributedReason::UnknownRoute));
  EXPECT_EQ(by(f, "trip_id", "T4"), unattributed(UnattributedReason::UnknownAgency));
  EXPECT_EQ(by(f, "trip_id", "T9"), unattributed(UnattributedReason::UnknownTrip));
  EXPECT_EQ(by(f, "fare_id", "F1 "), AgencyAttribution::derived(0, kTrimmed));
  EXPECT_EQ(by(f, "fare_id", "F2"), unattributed(UnattributedReason::FareWithoutAgency));
  EXPECT_EQ(by(f, "fare_id", "F9"), unattributed(UnattributedReason::UnknownFare));
  // The agency_id column yields direct attributions, while trip and fare lookups yield derived
  // ones.
  EXPECT_EQ(by(f, "agency_id", "B"), AgencyAttribution::direct(1, kExact));
  EXPECT_EQ(by(f, "agency_id", "\u3000A"), AgencyAttribution::direct(0, kTrimmed));
}

TEST(AgencyResolver, ManyTripsKeepTheRouteOfTheFirstRecordOfAnId) {
  // Enough trips for their index to be split into shards where several
  // processors are at hand.
  constexpr int kTrips = 40000;
  Feed f;
  agency(f, "A");
  agency(f, "B");
  route(f, "RA", "A");
  route(f, "RB", "B");
  // Trips 0 to 39999 all run on RB, so agency 1 owns each of them.
  for (int i = 0; i < kTrips; ++i) f.trip("T" + std::to_string(i), "RB");
  f.trip("T39998", "RA");  // a repeated trip_id: the first record decides
  // A padded trip id that can be found only after trimming.
  f.trip(" TP ", "RA");
  const AgencyResolver resolver(f.records);
  // The indexes are built up front here; other tests look up without this call and get their
  // results all the same.
  resolver.build_indexes();
  auto owner = [&](std::string id) {
    return resolver.attribute_scoped(EntityType::Trip, "trip_id", id);
  };
  EXPECT_EQ(owner("T0"), AgencyAttribution::derived(1, kExact));
  // The first T39998 record, on RB, decides: agency 1, not agency 0 of the later RA record.
  EXPECT_EQ(owner("T39998"), AgencyAttribution::derived(1, kExact));
  EXPECT_EQ(owner("TP"), AgencyAttribution::derived(0, kTrimmed));
  // T40000 lies just past the loop's range, so it is unknown.
  EXPECT_EQ(owner("T40000"), unattributed(UnattributedReason::UnknownTrip));
}

TEST(AgencyResolver, ColumnAndScopeKeyDecideBeforeAnyLookup) {
  Feed f;
  agency(f, "A");
  // Composite and pathway columns are unsupported even with an empty id, so the column decides
  // first. For stop_id, an empty or absent id is MissingScopeKey, except on a Feed notice, where
  // it is FeedLevelSummary.
  EXPECT_EQ(by(f, "from_stop_id|to_stop_id", "S1"), AgencyAttribution::unsupported());
  EXPECT_EQ(by(f, "pathway_id", ""), AgencyAttribution::unsupported());
  EXPECT_EQ(by(f, "stop_id", "", EntityType::Stop),
            unattributed(UnattributedReason::MissingScopeKey));
  EXPECT_EQ(by(f, "stop_id", "", EntityType::Feed),
            unattributed(UnattributedReason::FeedLevelSummary));
  const AgencyResolver resolver(f.records);
  EXPECT_EQ(resolver.attribute_scoped(EntityType::Stop, "stop_id", std::nullopt),
            unattributed(UnattributedReason::MissingScopeKey));
}

TEST(AgencyResolver, MembersUseTheRuleFieldElseTheirEntity) {
  Feed f;
  agency(f, "A");
  agency(f, "B");
  route(f, "R1", "B");
  f.trip("T1", "R1");
  const AgencyResolver resolver(f.records);
  // Builds a notice with a rule, an entity and an optional scope key, the field that scope-based
  // rules read.
  auto notice = [](std::string rule, EntityType type, std::optional<std::string> entity,
                   std::optional<std::string> scope) {
    Notice n;
    n.rule_id = lasting_text(rule);
    n.entity_type = type;
    n.entity_id = std::move(entity);
    n.scope_key = std::move(scope);
    return n;
  };
  // TRP_001 is attributed by its scope key; the entity id plays no part.
  EXPECT_EQ(resolver.attribute_member(notice("TRP_001", EntityType::Trip, "T1", std::nullopt)),
            unattributed(UnattributedReason::MissingScopeKey));
  // With scope key T1, the Route type and the unrelated entity id play no part.
  EXPECT_EQ(resolver.attribute_member(notice("TRP_001", EntityType::Route, "zz", "T1")),
            AgencyAttribution::derived(1, kExact));
  // ARC_001 has no attribution field: the entity decides.
  EXPECT_EQ(resolver.attribute_member(notice("ARC_001", EntityType::Trip, " T1", std::nullopt)),
            AgencyAttribution::derived(1, kTrimmed));
  // A transfer entity and an empty trip id both leave nothing to attribute, so both give
  // not_applicable.
  EXPECT_EQ(resolver.attribute_member(notice("ARC_001", EntityType::Transfer, "X", std::nullopt)),
            AgencyAttribution::not_applicable());
  EXPECT_EQ(resolver.attribute_member(notice("ARC_001", EntityType::Trip, "", std::nullopt)),
            AgencyAttribution::not_applicable());
  // An unknown rule code falls back to the entity, here an agency, which gives a direct
  // attribution.
  EXPECT_EQ(resolver.attribute_member(notice("NOT_999", EntityType::Agency, "A", std::nullopt)),
            AgencyAttribution::direct(0, kExact));
  // A pathway rule stays unsupported even when its scope key is set.
  EXPECT_EQ(resolver.attribute_member(notice("PTH_001", EntityType::Pathway, "P1", "P1")),
            AgencyAttribution::unsupported());
}

// Agencies 0, 1 and 2 with routes R0, R1 and R2; trips T0..T2 on them.
Feed three_agencies() {
  Feed f;
  for (const char* id : {"A0", "A1", "A2"}) agency(f, id);
  // Only agencies and routes are added, with Ai owning Ri; each test adds its own trips.
  for (int i = 0; i < 3; ++i) route(f, "R" + std::to_string(i), "A" + std::to_string(i));
  return f;
}

// stop_times rows of one trip, with their stops interned in the index's pool
// (an empty stop id leaves the row without a stop).
void serve(Feed& f, const std::string& trip_id, const std::vector<std::string>& stops,
           std::uint32_t first_line) {
  // Rows are appended to the stop_times index. Stop ids are interned on first sight, so repeated
  // stops share one slot in stop_intern.
  auto& index = f.records.stop_times_index;
  const auto start = static_cast<std::uint32_t>(index.rows.size());
  for (std::size_t i = 0; i < stops.size(); ++i) {
    gtfs_pipeline::k2::stop_times::CompactStopTime row{
        .stop_sequence = static_cast<std::uint32_t>(i + 1),
        .row = static_cast<std::uint32_t>(first_line + i)};
    // An empty id leaves stop_idx at its default, giving a row with no stop.
    if (!stops[i].empty()) {
      const auto [it, fresh] = index.stop_index.try_emplace(
          lasting_text(stops[i]), static_cast<std::uint32_t>(index.stop_intern.size()));
      if (fresh) index.stop_intern.push_back(stops[i]);
      row.stop_idx = it->second;
    }
    index.rows.push_back(row);
  }
  // The trip's rows form the half-open range [start, end) in the index.
  index.trip_ranges[lasting_text(trip_id)] = {start, static_cast<std::uint32_t>(index.rows.size())};
  index.trip_id_set.insert(lasting_text(trip_id));
}

TEST(SharedEntityIndex, StopsCollectAgenciesThroughStopTimesGroupsAndParents) {
  Feed f = three_agencies();
  f.trip("T0", "R0");
  f.trip("T0b", "R0");
  f.trip("T2", "R2");
  f.trip("T1", " R1");  // reaches R1 only after trimming, still counted
  f.trip("TX", "R9");   // no agency
  serve(f, "T0", {"P1", "P2"}, 2);
  serve(f, "T2", {"P1", "P2", ""}, 10);
  serve(f, "T1", {"Q1"}, 20);
  serve(f, " T0", {"Q2"}, 30);  // matches a trip only after trimming: nothing
  serve(f, "TX", {"Q2"}, 40);
  serve(f, "T0b", {"BOARD"}, 50);
  // The flex entry at row 12 falls among T2's rows 10 to 12. Through group G1 it gives FLEX agency
  // 2, as the FLEX check shows.
  f.flex(12, {.location_group_id = "G1"});
  f.records.location_group_stops.push_back({.location_group_id = "G1", .stop_id = "FLEX"});
  // The boarding area comes after its platform: its agency reaches the
  // station only in the second pass.
  stop(f, "STATION");
  stop(f, "Q1", "STATION");
  stop(f, "BOARD", "Q1");
  stop(f, "P1");
  stop(f, "P2");
  stop(f, "Q2");
  stop(f, "FLEX");

  const AgencyResolver resolver(f.records);
  // P1 and P2 are served by A0 and A2. Q1 is served by A1 directly and by A0 through its child
  // BOARD, and STATION inherits Q1's pair. Two distinct sets result, numbered {0,1} then {0,2}.
  EXPECT_EQ(resolver.shared(SharedKind::Stop).sets,
            (std::vector<std::vector<std::uint32_t>>{{0, 1}, {0, 2}}));
  auto owner = [&](std::string id) {
    return resolver.attribute_scoped(EntityType::Stop, "stop_id", id);
  };
  EXPECT_EQ(owner("P1"), AgencyAttribution::shared(SharedKind::Stop, 1));
  EXPECT_EQ(owner("P2"), AgencyAttribution::shared(SharedKind::Stop, 1));
  EXPECT_EQ(owner("Q1"), AgencyAttribution::shared(SharedKind::Stop, 0));
  EXPECT_EQ(owner("STATION"), AgencyAttribution::shared(SharedKind::Stop, 0));
  // BOARD is served only by T0b and gains nothing from its parents, so it stays with agency 0.
  EXPECT_EQ(owner("BOARD"), AgencyAttribution::derived(0, kExact));
  EXPECT_EQ(owner("FLEX"), AgencyAttribution::derived(2, kExact));
  // Q2 is declared, but it is served only under the unmatched " T0" and by the agency-less TX, so
  // it is unused.
  EXPECT_EQ(owner("Q2"), unattributed(UnattributedReason::UnusedEntity));
  // G1 names a location group, not a stop.
  EXPECT_EQ(owner("G1"), unattributed(UnattributedReason::UnknownStop));
}

TEST(SharedEntityIndex, StopsKeepEveryAgencyOfTheLastTripOfAnIdAndOfUndeclaredStops) {
  Feed f = three_agencies();
  agency(f, "A3");
  route(f, "R3", "A3");
  f.trip("T0", "R0");
  f.trip("T1", "R1");
  f.trip("T2", "R2");
  f.trip("T3", "R9");  // no agency: the first T3 below speaks for the id
  f.trip("DUP", "R1");
  f.trip("DUP", "R3");  // the last trip of an id with an agency
  f.trip("DUP", "R9");
  // FOUR is called at by every agency; GHOST, by two, is in no stops.txt
  // record but its set is numbered all the same.
  serve(f, "T0", {"FOUR", "GHOST"}, 2);
  // Repeat calls at FOUR within one trip add agency 1 only once.
  serve(f, "T1", {"FOUR", "FOUR", "GHOST"}, 10);
  serve(f, "T2", {"FOUR"}, 20);
  // DUP's stops take only agency 3, from R3, its last trip with an agency. The ONE check shows
  // that R1's agency 1 is not added.
  serve(f, "DUP", {"FOUR", "ONE"}, 30);
  stop(f, "FOUR");
  stop(f, "ONE");
  const AgencyResolver resolver(f.records);
  // GHOST's set {0,1} takes number 0 ahead of FOUR's, yet looking GHOST up gives UnknownStop,
  // since it has no stops.txt row.
  EXPECT_EQ(resolver.shared(SharedKind::Stop).sets,
            (std::vector<std::vector<std::uint32_t>>{{0, 1}, {0, 1, 2, 3}}));
  EXPECT_EQ(resolver.attribute_scoped(EntityType::Stop, "stop_id", "FOUR"),
            AgencyAttribution::shared(SharedKind::Stop, 1));
  EXPECT_EQ(resolver.attribute_scoped(EntityType::Stop, "stop_id", "ONE"),
            AgencyAttribution::derived(3, kExact));
  EXPECT_EQ(resolver.attribute_scoped(EntityType::Stop, "stop_id", "GHOST"),
            unattributed(UnattributedReason::UnknownStop));
}

TEST(SharedEntityIndex, StopsJoinAgenciesOfTripsReadInSeparateParts) {
  // Trips long enough to be read in parts of their own where several
  // processors are at hand; each part meets the shared stop once.
  constexpr std::size_t kRows = 1 << 16;
  Feed f = three_agencies();
  for (int t = 0; t < 3; ++t) {
    const std::string trip = "T" + std::to_string(t);
    f.trip(trip, "R" + std::to_string(t));
    std::vector<std::string> stops(kRows, "OWN" + std::to_string(t));
    stops.back() = "SHARED";
    // A first_line of t * kRows keeps the three trips' row numbers apart.
    serve(f, trip, stops, static_cast<std::uint32_t>(t * kRows));
  }
  for (const char* id : {"OWN0", "OWN1", "OWN2", "SHARED"}) stop(f, id);
  const AgencyResolver resolver(f.records);
  EXPECT_EQ(resolver.shared(SharedKind::Stop).sets,
            (std::vector<std::vector<std::uint32_t>>{{0, 1, 2}}));
  EXPECT_EQ(resolver.attribute_scoped(EntityType::Stop, "stop_id", "SHARED"),
            AgencyAttribution::shared(SharedKind::Stop, 0));
  EXPECT_EQ(resolver.attribute_scoped(EntityType::Stop, "stop_id", "OWN2"),
            AgencyAttribution::derived(2, kExact));
}

TEST(SharedEntityIndex, PaddedIdentifiersAreFoundByTheirTrimmedForm) {
  Feed f = three_agencies();
  f.trip("T0", "R0", " WK");
  f.trip("T1", "R1", "SA ");
  f.trip("T2", "R2", " SA");
  serve(f, "T0", {" P "}, 2);
  serve(f, "T1", {"Q "}, 10);
  stop(f, " P ");
  stop(f, "Q ");
  // "Q " and " Q" both trim to Q, but only "Q " is served.
  stop(f, " Q");
  const AgencyResolver resolver(f.records);
  resolver.build_indexes();
  auto stop_owner = [&](std::string id) {
    return resolver.attribute_scoped(EntityType::Stop, "stop_id", id);
  };
  auto service = [&](std::string id) {
    return resolver.attribute_scoped(EntityType::Service, "service_id", id);
  };
  EXPECT_EQ(stop_owner("P"), AgencyAttribution::derived(0, kTrimmed));
  // The exact key "Q " wins over the trimmed match " Q".
  EXPECT_EQ(stop_owner("Q "), AgencyAttribution::derived(1, kExact));
  // Bare Q matches both padded stops after trimming, so it is ambiguous.
  EXPECT_EQ(stop_owner("Q"), unattributed(UnattributedReason::AmbiguousPaddedId));
  EXPECT_EQ(service("WK"), AgencyAttribution::derived(0, kTrimmed));
  // "SA " and " SA" are both service ids of trips, so SA trims to two of them.
  EXPECT_EQ(service("SA"), unattributed(UnattributedReason::AmbiguousPaddedId));
}

TEST(SharedEntityIndex, ManyStopsAreFoundWhicheverShardHoldsThem) {
  // Enough stop records for the owner keys to be split into shards where
  // several processors are at hand.
  constexpr int kStops = 40000;
  Feed f = three_agencies();
  f.trip("T0", "R0");
  f.trip("T1", "R1");
  serve(f, "T0", {"S7", " PAD "}, 2);
  serve(f, "T1", {"S7", "S39998"}, 10);
  for (int i = 0; i < kStops; ++i) stop(f, "S" + std::to_string(i));
  stop(f, " PAD ");
  stop(f, "S39998");  // a repeated record shares the first one's owner
  const AgencyResolver resolver(f.records);
  resolver.build_indexes();
  auto owner = [&](std::string id) {
    return resolver.attribute_scoped(EntityType::Stop, "stop_id", id);
  };
  // S7 is served by T0 and T1, making it the one shared set.
  EXPECT_EQ(owner("S7"), AgencyAttribution::shared(SharedKind::Stop, 0));
  EXPECT_EQ(owner("S39998"), AgencyAttribution::derived(1, kExact));
  EXPECT_EQ(owner(" S39998"), AgencyAttribution::derived(1, kTrimmed));
  EXPECT_EQ(owner("PAD"), AgencyAttribution::derived(0, kTrimmed));
  // S39999 is declared but never served, so it is UnusedEntity. S40000 has no row at all, so it is
  // UnknownStop.
  EXPECT_EQ(owner("S39999"), unattributed(UnattributedReason::UnusedEntity));
  EXPECT_EQ(owner("S40000"), unattributed(UnattributedReason::UnknownStop));
}

TEST(SharedEntityIndex, ShapesAndServicesNumberTheirSetsApart) {
  Feed f = three_agencies();
  f.trip("T0", "R0", "WK", "SH1");
  f.trip("T2", "R2", "WK", "SH1");
  f.trip("T1", "R1", "SA", "SH2");
  f.trip("T1b", "R1", "SU");
  f.trip("TX", "R9", "ORPHAN", "SH9");  // of no agency: its texts name nothing
  // shape_ids declares SH1 and SH3; SH2 is not declared.
  f.records.shape_ids = {"", "SH1", "SH3"};
  f.records.calendar.push_back({.service_id = "SA"});
  // XM appears only as a removed calendar date, so it is known but used by no trip.
  f.records.calendar_dates.removed_dates["XM"] = {20250101};

  const AgencyResolver resolver(f.records);
  auto shape = [&](std::string id) {
    return resolver.attribute_scoped(EntityType::Shape, "shape_id", id);
  };
  auto service = [&](std::string id) {
    return resolver.attribute_scoped(EntityType::Service, "service_id", id);
  };
  EXPECT_EQ(shape("SH1"), AgencyAttribution::shared(SharedKind::Shape, 0));
  EXPECT_EQ(shape("SH2"),
            AgencyAttribution::derived(1, kExact));  // used by trips, not in shapes.txt
  EXPECT_EQ(shape("SH3"), unattributed(UnattributedReason::UnusedEntity));
  // Shape and service sets are numbered separately, so each starts at 0.
  EXPECT_EQ(service("WK"), AgencyAttribution::shared(SharedKind::Service, 0));
  EXPECT_EQ(service(" SA"), AgencyAttribution::derived(1, kTrimmed));
  EXPECT_EQ(service("XM"), unattributed(UnattributedReason::UnusedEntity));
  EXPECT_EQ(service("NONE"), unattributed(UnattributedReason::UnknownService));
  EXPECT_EQ(service("ORPHAN"), unattributed(UnattributedReason::UnknownService));
  // SH9 and ORPHAN are used only by TX, whose route has no record, so they count as unknown rather
  // than unused.
  EXPECT_EQ(shape("SH9"), unattributed(UnattributedReason::UnknownShape));
  EXPECT_EQ(resolver.shared_agencies(SharedKind::Shape, 0), (std::vector<std::uint32_t>{0, 2}));
  // Shape set 1 does not exist, and asking for it gives an empty list.
  EXPECT_TRUE(resolver.shared_agencies(SharedKind::Shape, 1).empty());
}

TEST(SharedEntityIndex, OneAgencyOwnsEverythingAndNoAgencyNothing) {
  for (const std::size_t agencies : {std::size_t{1}, std::size_t{0}}) {
    Feed f;
    if (agencies == 1) agency(f, "A");
    stop(f, "S1");
    f.records.shape_ids = {"", "SH"};
    f.records.calendar.push_back({.service_id = "WK"});
    const AgencyResolver resolver(f.records);
    for (const auto& [column, id] : std::vector<std::pair<std::string, std::string>>{
             {"stop_id", "S1"}, {"shape_id", "SH"}, {"service_id", "WK"}}) {
      // With one agency, every declared stop, shape and service belongs to it even without trips.
      // With no agency, they are merely unused.
      const auto expected = agencies == 1 ? AgencyAttribution::derived(0, kExact)
                                          : unattributed(UnattributedReason::UnusedEntity);
      EXPECT_EQ(resolver.attribute_scoped(EntityType::Row, column, id), expected) << column;
    }
  }
}

TEST(SharedEntityIndex, OneAgencyOwnsServedStopsAndNotUndeclaredOnes) {
  Feed f;
  agency(f, "A");
  route(f, "R", "A");
  f.trip("T", "R");
  serve(f, "T", {"S1", "S9"}, 2);
  stop(f, "S1");
  const AgencyResolver resolver(f.records);
  // A single agency forms no shared sets.
  EXPECT_TRUE(resolver.shared(SharedKind::Stop).sets.empty());
  EXPECT_EQ(resolver.attribute_scoped(EntityType::Stop, "stop_id", "S1"),
            AgencyAttribution::derived(0, kExact));
  EXPECT_EQ(resolver.attribute_scoped(EntityType::Stop, "stop_id", " S1"),
            AgencyAttribution::derived(0, kTrimmed));
  // S9 is served but has no stops.txt row, so unlike the declared S1 it stays unknown.
  EXPECT_EQ(resolver.attribute_scoped(EntityType::Stop, "stop_id", "S9"),
            unattributed(UnattributedReason::UnknownStop));
}

}  // namespace
