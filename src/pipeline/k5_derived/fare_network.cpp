#include "pipeline/k5_derived/fare_network.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/strings/string_view.h>

namespace gtfs_pipeline::k5_derived {

// Sorted fare tables repeat a fare and its zones over long runs: a row whose
// fare or zone equals the previous one's reuses the entry found for it
// instead of hashing the text again.
void build_fare_network(const k2::EntityRecords& records, DerivedData& derived) {
  std::vector<std::string>* routes = nullptr;  // the list of `routes_fare`
  std::string_view routes_fare;
  std::array<std::optional<std::string_view>, 3> last_zone;  // the zone last added per column
  for (const auto& rule : records.fare_rules) {
    const std::string_view fare_id = rule.fare_id;
    if (fare_id.empty()) continue;  // its zones are skipped too
    if (rule.route_id) {
      if (routes == nullptr || fare_id != routes_fare) {
        routes = &derived.fare_network[absl::string_view(fare_id.data(), fare_id.size())];
        routes_fare = fare_id;
      }
      routes->emplace_back(std::string_view(*rule.route_id));
    }
    const std::array zones{&rule.origin_id, &rule.destination_id, &rule.contains_id};
    for (std::size_t i = 0; i < zones.size(); ++i) {
      if (!*zones[i]) continue;
      const std::string_view zone = **zones[i];
      if (last_zone[i] == zone) continue;
      const absl::string_view key(zone.data(), zone.size());
      if (!derived.fare_zone_ids.contains(key)) derived.fare_zone_ids.emplace(key);
      last_zone[i] = zone;
    }
  }
}

}  // namespace gtfs_pipeline::k5_derived
