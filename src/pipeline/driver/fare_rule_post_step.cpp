// STP_033 (removal only)
#include "pipeline/driver/fare_rule_post_step.hpp"

#include <algorithm>
#include <string_view>

#include <absl/container/flat_hash_set.h>

#include "pipeline/k4_cross_ref/fares/fares_input.hpp"

namespace gtfs_pipeline::fare_rule_post_step {
namespace {

constexpr std::string_view kZoneRule = "STP_033";

bool priced(const k2::fare_attributes::FareAttributeRecord& fare) {
  return !fare.fare_id.empty() && k4_cross_ref::is_priced_fare(fare);
}

}  // namespace

bool zones_irrelevant_to_fares(const k2::EntityRecords& records) {
  if (records.fare_rules.empty()) return true;
  if (records.fare_attributes.empty()) return false;

  absl::flat_hash_set<std::string_view> priced_fares;
  for (const auto& fare : records.fare_attributes)
    if (priced(fare)) priced_fares.insert(fare.fare_id);
  if (priced_fares.empty()) return false;

  for (const auto& r : records.fare_rules)
    if (priced_fares.contains(r.fare_id) && !r.route_id && !r.origin_id && !r.destination_id &&
        !r.contains_id)
      return true;

  absl::flat_hash_set<std::string_view> route_only;
  for (const auto& r : records.fare_rules)
    if (priced_fares.contains(r.fare_id) && r.route_id && !r.origin_id && !r.destination_id &&
        !r.contains_id)
      route_only.insert(*r.route_id);
  absl::flat_hash_set<std::string_view> declared;
  for (const auto& route : records.routes)
    if (!route.route_id.empty()) declared.insert(route.route_id);
  absl::flat_hash_set<std::string_view> in_use;
  for (const auto& trip : records.trips) {
    const auto route = k2::trips::pooled(records.trip_intern.route_id_pool, trip.route_id_idx);
    if (declared.contains(route)) in_use.insert(route);
  }
  if (records.trips.empty() || declared.empty() || in_use.empty()) return false;
  return std::all_of(in_use.begin(), in_use.end(),
                     [&](std::string_view route) { return route_only.contains(route); });
}

void drop_zone_findings_without_zone_fares(std::vector<gtfs_core::Notice>& notices,
                                           const k2::EntityRecords& records) {
  const auto is_zone_finding = [](const gtfs_core::Notice& n) { return n.rule_id == kZoneRule; };
  if (std::none_of(notices.begin(), notices.end(), is_zone_finding)) return;
  if (zones_irrelevant_to_fares(records)) std::erase_if(notices, is_zone_finding);
}

}  // namespace gtfs_pipeline::fare_rule_post_step
