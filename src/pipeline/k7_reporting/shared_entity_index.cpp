// The agencies behind each stop, shape and service, through the trips that use them.
#include <algorithm>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/container/inlined_vector.h>

#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k7_reporting/agency_resolver.hpp"

namespace gtfs_pipeline::agency_attribution {
namespace {

// Ascending and distinct; an entity is used by few agencies, so a sorted
// vector beats a tree, and most by one or two, held without a heap block.
using AgencySet = absl::InlinedVector<std::uint32_t, 2>;
using WorkingMap = absl::flat_hash_map<std::string_view, AgencySet>;

void add(AgencySet& set, std::uint32_t agency) {
  const auto it = std::lower_bound(set.begin(), set.end(), agency);
  if (it == set.end() || *it != agency) set.insert(it, agency);
}

// Ancestors reached through parent_station: a boarding area's agencies reach
// its station through its platform.
constexpr int kParentStationPasses = 2;

// Takes `from` by value: `to` may be inserted into the map that holds it.
void add_all(WorkingMap& working, std::string_view to, AgencySet from) {
  auto& set = working[to];
  for (const auto agency : from) add(set, agency);
}

bool set_less(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

SharedIndex AgencyResolver::build_shared(SharedKind kind) const {
  const auto& records = records_;
  const auto& intern = records.trip_intern;
  const TripAgencies trip_agencies(*this);
  auto trip_agency = [&](const k2::trips::TripRecord& trip) { return trip_agencies.of(trip); };

  WorkingMap working;
  std::vector<std::string_view> identifiers;
  const bool one_agency = agency_ids_.size() == 1;

  if (kind == SharedKind::Stop) {
    // With one agency every stop is its own whatever uses it, so the stop
    // times need not be read.
    if (!one_agency) {
      absl::flat_hash_map<std::string_view, std::uint32_t> agency_of_trip;
      for (const auto& trip : records.trips)
        if (const auto agency = trip_agency(trip))
          agency_of_trip.insert_or_assign(trip.trip_id, *agency);
      const auto& index = records.stop_times_index;
      // Per interned stop first, so that a row costs no lookup by text; each
      // stop's set then joins the working map once.
      std::vector<AgencySet> by_stop(index.stop_intern.size());
      working.reserve(index.stop_intern.size());
      for (const auto& [trip_id, range] : index.trip_ranges) {
        const auto agency = agency_of_trip.find(trip_id);
        if (agency == agency_of_trip.end()) continue;
        const std::size_t end = std::min<std::size_t>(range.second, index.rows.size());
        for (std::size_t i = range.first; i < end; ++i) {
          const auto& row = index.rows[i];
          if (row.stop_idx < by_stop.size()) add(by_stop[row.stop_idx], agency->second);
          if (index.flex.empty()) continue;
          if (const auto flex = index.flex.find(row.row);
              flex != index.flex.end() && flex->second && flex->second->location_group_id)
            add(working[*flex->second->location_group_id], agency->second);
        }
      }
      for (std::size_t s = 0; s < by_stop.size(); ++s) {
        const std::string_view stop = index.stop_intern[s];
        if (!by_stop[s].empty() && !stop.empty()) add_all(working, stop, std::move(by_stop[s]));
      }
      for (const auto& member : records.location_group_stops)
        if (const auto group = working.find(member.location_group_id); group != working.end())
          add_all(working, member.stop_id, group->second);
      absl::flat_hash_set<std::string_view> stop_ids;
      stop_ids.reserve(records.stops.size());
      for (const auto& stop : records.stops) stop_ids.insert(stop.stop_id);
      // (stop, parent) in stops.txt order, for stops whose parent is a stop.
      std::vector<std::pair<std::string_view, std::string_view>> children;
      for (const auto& stop : records.stops) {
        const auto parent = k2::common::get_lexical_field(stop.row_map, "parent_station");
        if (parent && stop_ids.contains(*parent)) children.emplace_back(stop.stop_id, *parent);
      }
      for (int pass = 0; pass < kParentStationPasses; ++pass)
        for (const auto& [stop, parent] : children)
          if (const auto own = working.find(stop); own != working.end())
            add_all(working, parent, own->second);
    }
    identifiers.reserve(records.stops.size());
    for (const auto& stop : records.stops) identifiers.push_back(stop.stop_id);
  } else if (kind == SharedKind::Shape) {
    for (const auto& trip : records.trips) {
      if (trip.shape_id_idx == 0 || trip.shape_id_idx >= intern.shape_id_pool.size()) continue;
      if (const auto agency = trip_agency(trip))
        add(working[intern.shape_id_pool[trip.shape_id_idx]], *agency);
    }
    for (std::size_t i = 1; i < records.shape_ids.size(); ++i)
      identifiers.push_back(records.shape_ids[i]);
  } else {
    for (const auto& trip : records.trips)
      if (const auto agency = trip_agency(trip))
        add(working[k2::trips::pooled(intern.service_id_pool, trip.service_id_idx)], *agency);
    for (const auto& service : records.calendar) identifiers.push_back(service.service_id);
    for (const auto& [service_id, dates] : records.calendar_dates.added_dates)
      identifiers.push_back(service_id);
    for (const auto& [service_id, dates] : records.calendar_dates.removed_dates)
      identifiers.push_back(service_id);
  }
  if (kind != SharedKind::Stop)
    for (const auto& [id, agencies] : working) identifiers.push_back(id);

  SharedIndex index;
  for (const auto& [id, agencies] : working)
    if (agencies.size() >= 2) index.sets.emplace_back(agencies.begin(), agencies.end());
  std::sort(index.sets.begin(), index.sets.end());
  index.sets.erase(std::unique(index.sets.begin(), index.sets.end()), index.sets.end());

  index.owners.reserve(identifiers.size());
  for (const auto id : identifiers) {
    if (id.empty()) continue;
    Owner* const owner = index.owners.insert_new(id);
    if (owner == nullptr) continue;
    *owner = {one_agency ? Owner::Tag::Single : Owner::Tag::Unused, 0};
    const auto it = working.find(id);
    if (it != working.end() && it->second.size() == 1) {
      *owner = {Owner::Tag::Single, it->second.front()};
    } else if (it != working.end() && it->second.size() >= 2) {
      const auto pos = std::lower_bound(
          index.sets.begin(), index.sets.end(), it->second,
          [](const std::vector<std::uint32_t>& a, const AgencySet& b) { return set_less(a, b); });
      *owner = {Owner::Tag::Shared, static_cast<std::uint32_t>(pos - index.sets.begin())};
    }
  }
  return index;
}

}  // namespace gtfs_pipeline::agency_attribution
