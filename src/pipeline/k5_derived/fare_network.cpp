#include "pipeline/k5_derived/fare_network.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <absl/strings/string_view.h>

namespace gtfs_pipeline::k5_derived {
namespace {

absl::string_view key(std::string_view text) { return {text.data(), text.size()}; }

}  // namespace

// Works on the interned ids of the rows: routes are gathered per fare id and
// each zone id is added once, so each distinct text is hashed once here.
void build_fare_network(const k2::EntityRecords& records, DerivedData& derived) {
  using k2::fare_rules::kAnyText;
  const auto& ids = records.fare_rule_texts;
  const std::uint32_t no_fare = ids.texts.find(std::string_view());  // rows skipped, zones too
  std::vector<std::vector<std::uint32_t>> routes_of(ids.texts.size());
  std::vector<std::uint32_t> fares;  // the fares with routes, in first-seen order
  std::vector<bool> zone_added(ids.texts.size());
  for (const auto& row : ids.rows) {
    if (row.fare == no_fare) continue;
    if (row.route != kAnyText) {
      auto& routes = routes_of[row.fare];
      if (routes.empty()) fares.push_back(row.fare);
      routes.push_back(row.route);
    }
    for (const std::uint32_t zone : std::array{row.origin, row.destination, row.contains}) {
      if (zone == kAnyText || zone_added[zone]) continue;
      zone_added[zone] = true;
      derived.fare_zone_ids.emplace(key(ids.texts.text(zone)));
    }
  }
  derived.fare_network.reserve(derived.fare_network.size() + fares.size());
  for (const std::uint32_t fare : fares) {
    auto& routes = derived.fare_network[key(ids.texts.text(fare))];
    routes.reserve(routes.size() + routes_of[fare].size());
    for (const std::uint32_t route : routes_of[fare]) routes.emplace_back(ids.texts.text(route));
  }
}

}  // namespace gtfs_pipeline::k5_derived
