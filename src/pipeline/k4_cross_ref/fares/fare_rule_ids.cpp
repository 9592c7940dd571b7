#include "pipeline/k4_cross_ref/fares/fare_rule_ids.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

// Interns one column; a cell equal to the previous row's reuses its id, as
// sorted fare tables repeat a fare, route or origin over long runs.
class ColumnIds {
 public:
  explicit ColumnIds(TextIds& texts) : texts_(texts) {}
  std::uint32_t id(std::string_view text) {
    if (last_id_ == kAnyText || text != last_text_) {
      last_id_ = texts_.id(text);
      last_text_ = text;
    }
    return last_id_;
  }
  template <typename Optional>
  std::uint32_t id_or_any(const Optional& text) {
    return text ? id(std::string_view(*text)) : kAnyText;
  }

 private:
  TextIds& texts_;
  std::string_view last_text_;
  std::uint32_t last_id_ = kAnyText;
};

}  // namespace

FareRuleIds intern_fare_rules(const std::vector<k2::fare_rules::FareRuleRecord>& rules) {
  FareRuleIds out;
  out.rows.reserve(rules.size());
  ColumnIds fare(out.texts), route(out.texts), origin(out.texts), destination(out.texts),
      contains(out.texts);
  for (const auto& r : rules)
    out.rows.push_back({.fare = fare.id(std::string_view(r.fare_id)),
                        .route = route.id_or_any(r.route_id),
                        .origin = origin.id_or_any(r.origin_id),
                        .destination = destination.id_or_any(r.destination_id),
                        .contains = contains.id_or_any(r.contains_id)});
  return out;
}

}  // namespace gtfs_pipeline::k4_cross_ref
