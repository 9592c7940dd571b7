#include "pipeline/k7_reporting/declared_id_sets.hpp"

#include <vector>

#include "platform/unicode.hpp"

namespace gtfs_pipeline::k7_reporting {
namespace {

// Positions of the sets; a column outside this table selects none.
enum Slot : std::size_t {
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

}  // namespace

IdSets IdSets::declared(const k2::EntityRecords& r) {
  IdSets ids;
  auto& s = ids.sets_;
  for (const auto& a : r.agency)
    if (a.agency_id) s[kAgency].insert(*a.agency_id);
  for (const auto& stop : r.stops) {
    s[kStop].insert(stop.stop_id);
    if (const auto zone = stop.row_map.find("zone_id"); zone != stop.row_map.end())
      s[kZone].insert(zone->second);
  }
  for (const auto& route : r.routes) s[kRoute].insert(route.route_id);
  for (const auto& trip : r.trips) s[kTrip].insert(trip.trip_id);
  for (const auto& service : r.calendar) s[kService].insert(service.service_id);
  for (const auto& service : r.trip_intern.service_id_pool) s[kService].insert(service);
  for (const auto& fare : r.fare_attributes) {
    s[kFare].insert(fare.fare_id);
    s[kFareAttributesFare].insert(fare.fare_id);
  }
  for (const auto& fare : r.fare_rules) s[kFare].insert(fare.fare_id);
  for (const auto& area : r.areas) s[kArea].insert(area.area_id);
  for (const auto& product : r.fare_products) s[kFareProduct].insert(product.fare_product_id);
  for (const auto& media : r.fare_media) s[kFareMedia].insert(media.fare_media_id);
  for (const auto& category : r.rider_categories)
    s[kRiderCategory].insert(category.rider_category_id);
  for (const auto& network : r.networks) s[kNetwork].insert(network.network_id);
  const auto& shape_pool = r.trip_intern.shape_id_pool;
  for (const auto& trip : r.trips)
    if (trip.shape_id_idx != 0 && trip.shape_id_idx < shape_pool.size())
      s[kShape].insert(shape_pool[trip.shape_id_idx]);
  // One insert per distinct shape index, not per point.
  std::vector<bool> seen(r.shape_ids.size(), false);
  for (const auto& point : r.shapes) {
    if (point.shape_index >= r.shape_ids.size()) {
      s[kShape].insert(std::string_view());
    } else if (!seen[point.shape_index]) {
      seen[point.shape_index] = true;
      s[kShape].insert(r.shape_ids[point.shape_index]);
    }
  }
  for (const auto& id : r.stop_times_index.trip_id_set) s[kStopTimesTrip].insert(id);
  for (const auto& row : r.stop_times) s[kStopTimesTrip].insert(row.trip_id);
  return ids;
}

IdSets IdSets::trimmed(const IdSets& declared) {
  IdSets ids;
  for (std::size_t i = 0; i < kSetCount; ++i) {
    ids.sets_[i].reserve(declared.sets_[i].size());
    for (const auto id : declared.sets_[i])
      ids.sets_[i].insert(gtfs_platform::trim_white_space(id));
  }
  return ids;
}

const IdSets::Set* IdSets::get(std::string_view column) const {
  for (const auto& [name, slot] : kColumns)
    if (name == column) return &sets_[slot];
  return nullptr;
}

}  // namespace gtfs_pipeline::k7_reporting
