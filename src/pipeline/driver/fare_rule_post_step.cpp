// STP_033 (removal only)
#include "pipeline/driver/fare_rule_post_step.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "pipeline/k4_cross_ref/fares/fares_input.hpp"
#include "pipeline/k7_reporting/notice_order.hpp"

namespace gtfs_pipeline::fare_rule_post_step {
namespace {

// This rule's notices are the only ones this step can remove.
constexpr std::string_view kZoneRule = "STP_033";

// A fare counts as priced only with a non-empty fare_id and when is_priced_fare holds.
bool priced(const k2::fare_attributes::FareAttributeRecord& fare) {
  return !fare.fare_id.empty() && k4_cross_ref::is_priced_fare(fare);
}

}  // namespace

bool zones_irrelevant_to_fares(const k2::EntityRecords& records) {
  // With no fare_rules rows, zones cannot matter. Rules without any fare_attributes keep the
  // findings.
  if (records.fare_rules.empty()) return true;
  if (records.fare_attributes.empty()) return false;

  // Fares and routes by the ids of the fare_rules texts.
  using k2::fare_rules::kAnyText;
  const auto& ids = records.fare_rule_texts;
  // priced_fares is indexed by the interned text ids of fare_rule_texts. A priced fare_id that no
  // rule mentions finds kAnyText and marks nothing.
  std::vector<bool> priced_fares(ids.texts.size());
  bool any_priced = false;
  for (const auto& fare : records.fare_attributes) {
    if (!priced(fare)) continue;
    any_priced = true;
    const auto id = ids.texts.find(fare.fare_id);
    if (id != kAnyText) priced_fares[id] = true;
  }
  // With no priced fare, the STP_033 findings stay.
  if (!any_priced) return false;

  const auto priced_rule = [&](const k2::fare_rules::FareRuleIds& r) {
    return priced_fares[r.fare] && r.origin == kAnyText && r.destination == kAnyText &&
           r.contains == kAnyText;
  };
  // A priced rule naming no route, origin, destination or contains zone prices every trip, so
  // zones are unused.
  for (const auto& r : ids.rows)
    if (priced_rule(r) && r.route == kAnyText) return true;

  // Example: rules (F1, route R1) and (F1, route R2) with F1 priced give true when trips run only
  // on R1 and R2. A trip on a declared route R3 gives false.
  std::vector<bool> route_only(ids.texts.size());
  for (const auto& r : ids.rows)
    if (priced_rule(r) && r.route != kAnyText) route_only[r.route] = true;
  absl::flat_hash_set<std::string_view> declared;
  for (const auto& route : records.routes)
    if (!route.route_id.empty()) declared.insert(route.route_id);
  absl::flat_hash_set<std::string_view> in_use;
  for (const auto& trip : records.trips) {
    const auto route = k2::trips::pooled(records.trip_intern.route_id_pool, trip.route_id_idx);
    if (declared.contains(route)) in_use.insert(route);
  }
  // A trip's route counts only if routes.txt declares it. No trips, or none on a declared route,
  // keeps the findings.
  if (records.trips.empty() || declared.empty() || in_use.empty()) return false;
  return std::all_of(in_use.begin(), in_use.end(), [&](std::string_view route) {
    const auto id = ids.texts.find(route);
    return id != kAnyText && route_only[id];
  });
}

void drop_zone_findings_without_zone_fares(std::vector<gtfs_core::Notice>& notices,
                                           const k2::EntityRecords& records) {
  auto kept = notice_order::positions_where(
      notices, [](const gtfs_core::Notice& n) { return n.rule_id != kZoneRule; });
  // positions_where runs first, so the fare check is skipped when no notice would be removed.
  if (kept.size() == notices.size() || !zones_irrelevant_to_fares(records)) return;
  notices = notice_order::apply_order(std::move(notices), std::move(kept));
}

}  // namespace gtfs_pipeline::fare_rule_post_step
