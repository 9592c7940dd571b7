/*
 * Turns fare_rules rows into small integers. Five column numberers share one text table, each
 * row's fare_id and four selectors become ids, and an absent selector becomes kAnyText, so the
 * checks can compare rows by integers.
 */
#include "pipeline/k4_cross_ref/fares/fare_rule_ids.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

// An absent optional field gets kAnyText in place of an interned id.
template <typename Optional>
std::uint32_t id_or_any(ColumnIds& column, const Optional& text) {
  return text ? column.id(std::string_view(*text)) : kAnyText;
}

}  // namespace

FareRuleIds intern_fare_rules(const std::vector<k2::fare_rules::FareRuleRecord>& rules) {
  FareRuleIds out;
  // One output row per rule, in rule order, so rows[i] matches rules[i].
  out.rows.reserve(rules.size());
  ColumnIds fare(out.texts), route(out.texts), origin(out.texts), destination(out.texts),
      contains(out.texts);
  for (const auto& r : rules)
    out.rows.push_back({.fare = fare.id(std::string_view(r.fare_id)),
                        .route = id_or_any(route, r.route_id),
                        .origin = id_or_any(origin, r.origin_id),
                        .destination = id_or_any(destination, r.destination_id),
                        .contains = id_or_any(contains, r.contains_id)});
  return out;
}

}  // namespace gtfs_pipeline::k4_cross_ref
