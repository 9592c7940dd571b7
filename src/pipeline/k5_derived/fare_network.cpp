#include "pipeline/k5_derived/fare_network.hpp"

namespace gtfs_pipeline::k5_derived {

void build_fare_network(const k2::EntityRecords& records, DerivedData& derived) {
  for (const auto& rule : records.fare_rules) {
    if (rule.fare_id.empty()) continue;  // its zones are skipped too
    if (rule.route_id) derived.fare_network[rule.fare_id].push_back(*rule.route_id);
    for (const auto* zone : {&rule.origin_id, &rule.destination_id, &rule.contains_id})
      if (*zone) derived.fare_zone_ids.insert(**zone);
  }
}

}  // namespace gtfs_pipeline::k5_derived
