/*
 * Answers whether a column named by a finding refers to an identifier that some file declares,
 * either exactly as written or only after trimming white space. kColumns maps each column name to
 * a slot, and each slot's set is filled from the entity records on its first lookup, then cached
 * in the mutable arrays; the trimmed set of a slot is derived from its declared set. Stop and trip
 * columns never use these sets: they query the resolver's stop-owner and trip indexes. The sets
 * hold views into the records.
 */
#include "pipeline/k7_reporting/declared_id_sets.hpp"

#include <optional>
#include <vector>

#include "pipeline/k7_reporting/shape_entries_used.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k7_reporting {
namespace {

// Positions of the sets; a column outside this table selects none.
enum Slot : std::size_t {
  // The 15 slots match kSetCount and index both declared_ and padded_trimmed_.
  kAgency,
  kStop,
  kRoute,
  kTrip,
  kService,
  kFare,
  kArea,
  kFareProduct,
  kFareMedia,
  kRiderCategory,
  kNetwork,
  kShape,
  kZone,
  kStopTimesTrip,
  kFareAttributesFare
};

struct ColumnSlot {
  std::string_view column;
  Slot slot;
};

// origin_id, destination_id and contains_id all share kZone, so they are checked against the
// zone_id values of stops.
constexpr ColumnSlot kColumns[] = {
    {"agency_id", kAgency},
    {"stop_id", kStop},
    {"route_id", kRoute},
    {"trip_id", kTrip},
    {"service_id", kService},
    {"fare_id", kFare},
    {"area_id", kArea},
    {"fare_product_id", kFareProduct},
    {"fare_media_id", kFareMedia},
    {"rider_category_id", kRiderCategory},
    {"network_id", kNetwork},
    {"shape_id", kShape},
    {"zone_id", kZone},
    {"origin_id", kZone},
    {"destination_id", kZone},
    {"contains_id", kZone},
    {kStopTimesTripIdColumn, kStopTimesTrip},
    {kFareAttributesFareIdColumn, kFareAttributesFare},
};

// The identifiers as written that one set holds.
void fill(Slot slot, const k2::EntityRecords& r, IdSets::Set& s) {
  switch (slot) {
    case kAgency:
      for (const auto& a : r.agency)
        if (a.agency_id) s.insert(*a.agency_id);
      return;
    // The kStop and kTrip sets stay empty; declares and trims_to send those slots to the resolver
    // and never read these sets.
    case kStop:  // looked up in the stop owners instead
      return;
    case kZone:
      for (const auto& stop : r.stops)
        if (const auto zone = stop.row_map.find("zone_id"); zone != stop.row_map.end())
          s.insert(zone->second);
      return;
    case kRoute:
      for (const auto& route : r.routes) s.insert(route.route_id);
      return;
    case kTrip:  // looked up in the resolver's trips instead
      return;
    // The service set holds calendar ids and also every entry of trip_intern.service_id_pool.
    case kService:
      for (const auto& service : r.calendar) s.insert(service.service_id);
      for (const auto& service : r.trip_intern.service_id_pool) s.insert(service);
      return;
    // kFare joins fare_attributes and fare_rules; kFareAttributesFare, reachable only through its
    // NUL-prefixed column, takes fare_attributes alone.
    case kFare:
      for (const auto& fare : r.fare_attributes) s.insert(fare.fare_id);
      for (const auto& fare : r.fare_rules) s.insert(fare.fare_id);
      return;
    case kFareAttributesFare:
      for (const auto& fare : r.fare_attributes) s.insert(fare.fare_id);
      return;
    case kArea:
      for (const auto& area : r.areas) s.insert(area.area_id);
      return;
    case kFareProduct:
      for (const auto& product : r.fare_products) s.insert(product.fare_product_id);
      return;
    case kFareMedia:
      for (const auto& media : r.fare_media) s.insert(media.fare_media_id);
      return;
    case kRiderCategory:
      for (const auto& category : r.rider_categories) s.insert(category.rider_category_id);
      return;
    case kNetwork:
      for (const auto& network : r.networks) s.insert(network.network_id);
      return;
    case kShape: {
      const auto& shape_pool = r.trip_intern.shape_id_pool;
      // An index of 0, or one beyond the pool, adds nothing here.
      for (const auto& trip : r.trips)
        if (trip.shape_id_idx != 0 && trip.shape_id_idx < shape_pool.size())
          s.insert(shape_pool[trip.shape_id_idx]);
      // One insert per pool entry the points use, not per point; an index
      // beyond the pool reads as the empty identifier.
      const std::vector<std::uint8_t> used = shape_entries_used(r);
      // used is read at every shape_ids index and again at its end, so it must be longer than
      // shape_ids.
      for (std::size_t i = 0; i < r.shape_ids.size(); ++i)
        if (used[i]) s.insert(r.shape_ids[i]);
      if (used.back()) s.insert(std::string_view());
      return;
    }
    case kStopTimesTrip:
      for (const auto& id : r.stop_times_index.trip_id_set) s.insert(id);
      for (const auto& row : r.stop_times) s.insert(row.trip_id);
      return;
  }
}

// A linear scan of kColumns; an unknown column gives nullopt, and declares and trims_to then
// return false.
std::optional<std::size_t> slot_of(std::string_view column) {
  for (const auto& [name, slot] : kColumns)
    if (name == column) return slot;
  return std::nullopt;
}

// Whether an index that does not hold `trimmed` as written finds it: only
// through the identifiers that trim to it.
template <typename T>
bool found_trimmed(const agency_attribution::IdIndex<T>& index, std::string_view trimmed) {
  // Any lookup kind other than NotFound counts as a match.
  return index.get(trimmed).kind != agency_attribution::Lookup<T>::Kind::NotFound;
}

}  // namespace

// Fills the set on the first call for a slot and returns the cached set on later calls.
const IdSets::Set& IdSets::declared_slot(std::size_t slot) const {
  auto& set = declared_[slot];
  if (!set) {
    set = std::make_unique<Set>();
    fill(static_cast<Slot>(slot), records_, *set);
  }
  return *set;
}

// Keeps only the trimmed forms that differ in length from the declared form: " A1 " adds "A1",
// while "A1" alone adds nothing.
const IdSets::Set& IdSets::padded_trimmed_slot(std::size_t slot) const {
  auto& set = padded_trimmed_[slot];
  if (!set) {
    set = std::make_unique<Set>();
    for (const auto id : declared_slot(slot))
      if (const auto trimmed = gtfs_platform::trim_white_space(id); trimmed.size() != id.size())
        set->insert(trimmed);
  }
  return *set;
}

const agency_attribution::IdIndex<agency_attribution::Owner>& IdSets::stop_owners() const {
  return resolver_.shared(gtfs_core::agency::SharedKind::Stop).owners;
}

bool IdSets::declares(std::string_view column, std::string_view id) const {
  const auto slot = slot_of(column);
  if (!slot) return false;
  // Stop and trip identifiers are looked up in the resolver's indexes rather than in a slot set.
  if (*slot == kStop) return stop_owners().contains(id);
  if (*slot == kTrip) return resolver_.trips().contains(id);
  return declared_slot(*slot).contains(id);
}

bool IdSets::trims_to(std::string_view column, std::string_view trimmed) const {
  const auto slot = slot_of(column);
  if (!slot) return false;
  // For stops and trips, the index lookup of the trimmed text stands in for a trimmed set.
  if (*slot == kStop) return found_trimmed(stop_owners(), trimmed);
  if (*slot == kTrip) return found_trimmed(resolver_.trips(), trimmed);
  return padded_trimmed_slot(*slot).contains(trimmed);
}

}  // namespace gtfs_pipeline::k7_reporting
