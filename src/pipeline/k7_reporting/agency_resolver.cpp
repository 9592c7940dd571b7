/*
 * Maps notices to the agencies they concern. The constructor indexes agency ids by their position
 * in records.agency, and route and fare ids by the agency outcome their agency_id resolves to. The
 * trip index and the stop, shape and service owner indexes are built on first use, or all at once
 * through build_indexes or build_shared_indexes. attribute_member picks a column from the rule's
 * attribution field or from the notice's entity type. attribute_scoped then resolves the id along
 * that column's chain: agency directly, route and fare through their stored outcome, trip through
 * its route, and stop, shape or service through an owner that is one agency, a shared set or
 * unused. Each lookup reports Found, Ambiguous or NotFound and whether the match needed trimming;
 * a trimmed match anywhere along the chain marks the result Trimmed.
 */
#include "pipeline/k7_reporting/agency_resolver.hpp"

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::agency_attribution {
namespace {

using gtfs_core::EntityType;
using Kind = Lookup<AgencyOutcome>::Kind;

// Trips one shard of the trips' index takes at least.
constexpr std::size_t kTripsPerShard = 1 << 13;

// An id made only of white space counts as blank.
bool blank(std::string_view s) { return gtfs_platform::trim_white_space(s).empty(); }

// An outcome with no agency, carrying only why.
AgencyOutcome reason(UnattributedReason r) { return {std::nullopt, r}; }

// The column by which an entity type is attributed when its rule names none.
std::optional<std::string_view> entity_column(EntityType type) {
  switch (type) {
    case EntityType::Agency:
      return "agency_id";
    case EntityType::Stop:
      return "stop_id";
    case EntityType::Route:
      return "route_id";
    case EntityType::Trip:
      return "trip_id";
    case EntityType::Shape:
      return "shape_id";
    case EntityType::Service:
      return "service_id";
    case EntityType::Fare:
      return "fare_id";
    default:
      return std::nullopt;
  }
}

// matched is the resolution of the lookup that led to this outcome; Trimmed there overrides the
// agency's own resolution, e.g. a fare found by its trimmed id whose agency matched exactly yields
// Trimmed, while Exact keeps the outcome's resolution.
AgencyAttribution from_outcome(const AgencyOutcome& outcome, Resolution matched) {
  if (!outcome.agency) return AgencyAttribution::unattributed(outcome.reason);
  const Resolution r =
      matched == Resolution::Trimmed ? Resolution::Trimmed : outcome.agency->second;
  return AgencyAttribution::derived(outcome.agency->first, r);
}

}  // namespace

AgencyResolver::AgencyResolver(const k2::EntityRecords& records) : records_(records) {
  // One entry per agency record, with an empty view for a missing id, so entry i and the value
  // stored in agencies_ both equal the record's position.
  agency_ids_.reserve(records.agency.size());
  for (std::uint32_t i = 0; i < records.agency.size(); ++i) {
    const auto& id = records.agency[i].agency_id;
    agency_ids_.push_back(id ? std::string_view(*id) : std::string_view());
    agencies_.insert(agency_ids_.back(), i);
  }
  // Route and fare outcomes are resolved once here, so agencies_ must be filled first.
  for (const auto& route : records.routes)
    routes_.insert(route.route_id,
                   outcome_of(route.agency_id, UnattributedReason::RouteWithoutAgency));
  for (const auto& fare : records.fare_attributes)
    fares_.insert(fare.fare_id, outcome_of(fare.agency_id, UnattributedReason::FareWithoutAgency));
}

AgencyOutcome AgencyResolver::outcome_of(std::optional<std::string_view> agency_id,
                                         UnattributedReason without_agency) const {
  // Missing or blank agency_id: with exactly one agency record, agency 0 is taken as Exact while
  // the without-agency reason is still kept; with zero or several agencies the result stays
  // unattributed.
  if (!agency_id || blank(*agency_id)) {
    if (agency_ids_.size() == 1) return {std::pair{0u, Resolution::Exact}, without_agency};
    return reason(without_agency);
  }
  const auto found = agencies_.get(*agency_id);
  switch (found.kind) {
    case Lookup<std::uint32_t>::Kind::Found:
      // The agency lookup's own resolution (Exact or Trimmed) is passed on.
      return {std::pair{found.value, found.resolution}, {}};
    case Lookup<std::uint32_t>::Kind::Ambiguous:
      return reason(UnattributedReason::AmbiguousPaddedId);
    case Lookup<std::uint32_t>::Kind::NotFound:
      break;
  }
  return reason(UnattributedReason::UnknownAgency);
}

AgencyOutcome AgencyResolver::route(std::string_view route_id) const {
  const auto found = routes_.get(route_id);
  if (found.kind == Kind::NotFound) return reason(UnattributedReason::UnknownRoute);
  if (found.kind == Kind::Ambiguous) return reason(UnattributedReason::AmbiguousPaddedId);
  AgencyOutcome outcome = found.value;
  // A route found only by its trimmed id marks its agency Trimmed, even if the route's agency_id
  // matched exactly.
  if (outcome.agency && found.resolution == Resolution::Trimmed)
    outcome.agency->second = Resolution::Trimmed;
  return outcome;
}

// Resolves every route pool entry once, so each trip's agency becomes a vector read; outside_
// holds the agency resolved for an empty route_id.
AgencyResolver::TripAgencies::TripAgencies(const AgencyResolver& resolver) {
  auto agency_of = [&](std::string_view route_id) -> std::optional<std::uint32_t> {
    const auto outcome = resolver.route(route_id);
    if (!outcome.agency) return std::nullopt;
    return outcome.agency->first;
  };
  const auto& pool = resolver.records().trip_intern.route_id_pool;
  by_route_.reserve(pool.size());
  for (const auto& route_id : pool) by_route_.push_back(agency_of(route_id));
  outside_ = agency_of(std::string_view());
}

const IdIndex<std::string_view>& AgencyResolver::trips() const {
  // Built on the first call and kept in trips_ for every later call.
  if (!trips_) {
    // Filled in shards side by side; each shard meets its trips in file
    // order, so a repeated id keeps its first trip's route.
    auto index = std::make_unique<IdIndex<std::string_view>>();
    const auto& all = records_.trips;
    const auto& pool = records_.trip_intern.route_id_pool;
    std::vector<std::string_view> ids(all.size());
    for (std::size_t t = 0; t < all.size(); ++t) ids[t] = all[t].trip_id;
    // split_over gives each trip a shard; every worker scans all trips but inserts only its own
    // shard's, and try_emplace keeps the first trip of a repeated id.
    const std::vector<std::uint32_t> shard =
        index->split_over(ids, k7_reporting::part_count(all.size(), kTripsPerShard));
    gtfs_platform::worker_pool::for_each_index(index->shard_count(), [&](std::size_t s) {
      auto& map = index->shard_map(s);
      for (std::size_t t = 0; t < all.size(); ++t)
        if (shard[t] == s) map.try_emplace(ids[t], k2::trips::pooled(pool, all[t].route_id_idx));
    });
    trips_ = std::move(index);
  }
  return *trips_;
}

const SharedIndex& AgencyResolver::shared(SharedKind kind) const {
  // One slot per SharedKind, filled on first request.
  auto& slot = shared_[static_cast<std::size_t>(kind)];
  if (!slot) slot = std::make_unique<SharedIndex>(build_shared(kind));
  return *slot;
}

void AgencyResolver::build_shared_indexes() const { build_side_by_side(false); }

void AgencyResolver::build_indexes() const { build_side_by_side(true); }

void AgencyResolver::build_side_by_side(bool every_lookup) const {
  // Every shared build resolves the routes' agencies: their trimmed forms are
  // indexed before the builds run side by side.
  routes_.build_trimmed();
  std::vector<std::function<void()>> builds;
  // Only kinds not yet built are queued, so a kind built lazily earlier is not built again.
  for (std::size_t k = 0; k < std::size(shared_); ++k)
    if (!shared_[k])
      builds.emplace_back([this, k] {
        shared_[k] = std::make_unique<SharedIndex>(build_shared(static_cast<SharedKind>(k)));
      });
  // Agency and fare trimmed forms are built inline before the jobs start; the trip index is built,
  // with its trimmed form, as one more side-by-side job.
  if (every_lookup) {
    agencies_.build_trimmed();
    fares_.build_trimmed();
    builds.emplace_back([this] { trips().build_trimmed(); });
  }
  gtfs_platform::worker_pool::run_all(builds);
}

std::vector<std::uint32_t> AgencyResolver::shared_agencies(SharedKind kind,
                                                           std::uint32_t set_index) const {
  const auto view = shared_agency_view(kind, set_index);
  return {view.begin(), view.end()};
}

std::span<const std::uint32_t> AgencyResolver::shared_agency_view(SharedKind kind,
                                                                  std::uint32_t set_index) const {
  // An out-of-range kind or set index yields an empty span, so callers add no agency.
  if (static_cast<std::size_t>(kind) >= std::size(shared_)) return {};
  const auto& sets = shared(kind).sets;
  return set_index < sets.size() ? std::span<const std::uint32_t>(sets[set_index])
                                 : std::span<const std::uint32_t>();
}

AgencyAttribution AgencyResolver::attribute_scoped(EntityType entity_type, std::string_view column,
                                                   std::optional<std::string_view> id) const {
  // Any other column gives unsupported, before the id is even checked.
  static constexpr std::array<std::string_view, 7> kSupported = {
      "agency_id", "route_id", "fare_id", "trip_id", "stop_id", "shape_id", "service_id"};
  bool supported = false;
  for (const auto c : kSupported) supported = supported || c == column;
  if (!supported) return AgencyAttribution::unsupported();
  // A missing or empty id is unattributed: FeedLevelSummary for a Feed entity, MissingScopeKey for
  // any other.
  if (!id || id->empty())
    return AgencyAttribution::unattributed(entity_type == EntityType::Feed
                                               ? UnattributedReason::FeedLevelSummary
                                               : UnattributedReason::MissingScopeKey);
  const std::string_view key = *id;

  if (column == "agency_id") {
    const auto found = agencies_.get(key);
    if (found.kind == Lookup<std::uint32_t>::Kind::Found)
      return AgencyAttribution::direct(found.value, found.resolution);
    return AgencyAttribution::unattributed(found.kind == Lookup<std::uint32_t>::Kind::Ambiguous
                                               ? UnattributedReason::AmbiguousPaddedId
                                               : UnattributedReason::UnknownAgency);
  }
  // Exact is passed so the route lookup's own resolution stands.
  if (column == "route_id") return from_outcome(route(key), Resolution::Exact);
  if (column == "fare_id") {
    const auto found = fares_.get(key);
    if (found.kind == Kind::NotFound)
      return AgencyAttribution::unattributed(UnattributedReason::UnknownFare);
    if (found.kind == Kind::Ambiguous)
      return AgencyAttribution::unattributed(UnattributedReason::AmbiguousPaddedId);
    return from_outcome(found.value, found.resolution);
  }
  if (column == "trip_id") {
    const auto trip = trips().get(key);
    using TripKind = Lookup<std::string_view>::Kind;
    if (trip.kind == TripKind::NotFound)
      return AgencyAttribution::unattributed(UnattributedReason::UnknownTrip);
    if (trip.kind == TripKind::Ambiguous)
      return AgencyAttribution::unattributed(UnattributedReason::AmbiguousPaddedId);
    // The trip's route id is looked up in routes_ directly rather than through route(), so both
    // resolutions stay available to combine.
    const auto found = routes_.get(trip.value);
    if (found.kind == Kind::NotFound)
      return AgencyAttribution::unattributed(UnattributedReason::UnknownRoute);
    if (found.kind == Kind::Ambiguous)
      return AgencyAttribution::unattributed(UnattributedReason::AmbiguousPaddedId);
    const bool trimmed =
        trip.resolution == Resolution::Trimmed || found.resolution == Resolution::Trimmed;
    return from_outcome(found.value, trimmed ? Resolution::Trimmed : Resolution::Exact);
  }

  // Any supported column left here is stop_id, shape_id or service_id.
  const SharedKind kind = column == "stop_id"    ? SharedKind::Stop
                          : column == "shape_id" ? SharedKind::Shape
                                                 : SharedKind::Service;
  const auto owner = shared(kind).owners.get(key);
  if (owner.kind == Lookup<Owner>::Kind::NotFound) {
    // Indexed by the kind's value, in the order Stop, Shape, Service.
    constexpr std::array<UnattributedReason, 3> kUnknown = {UnattributedReason::UnknownStop,
                                                            UnattributedReason::UnknownShape,
                                                            UnattributedReason::UnknownService};
    return AgencyAttribution::unattributed(kUnknown[static_cast<std::size_t>(kind)]);
  }
  if (owner.kind == Lookup<Owner>::Kind::Ambiguous)
    return AgencyAttribution::unattributed(UnattributedReason::AmbiguousPaddedId);
  // Single names one agency, Shared carries the index of an agency set for shared_agency_view.
  switch (owner.value.tag) {
    case Owner::Tag::Single:
      return AgencyAttribution::derived(owner.value.value, owner.resolution);
    case Owner::Tag::Shared:
      return AgencyAttribution::shared(kind, owner.value.value);
    case Owner::Tag::Unused:
      break;
  }
  return AgencyAttribution::unattributed(UnattributedReason::UnusedEntity);
}

AgencyAttribution AgencyResolver::attribute_member(const gtfs_core::Notice& notice) const {
  return attribute_member(notice, gtfs_rules::registry::get_rule(notice.rule_id));
}

AgencyAttribution AgencyResolver::attribute_member(
    const gtfs_core::Notice& notice, const gtfs_rules::registry::RuleMeta* rule) const {
  // The rule's attribution field wins and reads scope_key; otherwise entity_id is used with the
  // column of the entity type; with neither, the notice is not applicable.
  if (rule && rule->attribution_field)
    return attribute_scoped(notice.entity_type, *rule->attribution_field,
                            gtfs_core::notice::text_view(notice.scope_key));
  if (notice.entity_id && !notice.entity_id->empty())
    if (const auto column = entity_column(notice.entity_type))
      return attribute_scoped(notice.entity_type, *column,
                              gtfs_core::notice::text_view(notice.entity_id));
  return AgencyAttribution::not_applicable();
}

}  // namespace gtfs_pipeline::agency_attribution
