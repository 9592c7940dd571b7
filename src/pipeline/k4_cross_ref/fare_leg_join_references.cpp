// FLJ_001, FLJ_002, FLJ_003, FLJ_004
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

// Stops of these location types and above are neither a stop nor a station.
constexpr std::uint32_t kFirstNonStopType = 2;

}  // namespace

// Checks each fare_leg_join_rules row on four fields: both network ids must be present and
// declared (FLJ_001, FLJ_002), and the stop ids must be set in pairs, declared, and name a stop or
// a station (FLJ_003, FLJ_004).
void check_fare_leg_join_references(const K4Input& in, K4State& state) {
  if (in.records.fare_leg_join_rules.empty()) return;
  // Networks are declared by three files and stops by one; with one of them
  // unreadable a value cannot be known to be undeclared.
  const bool networks_known = !unavailable(in, kNetworksFile) && !unavailable(in, kRoutesFile) &&
                              !unavailable(in, kRouteNetworksFile);
  const bool stops_known = !unavailable(in, kStopsFile);

  for (const auto& rule : in.records.fare_leg_join_rules) {
    // Every notice from this row is a row-level notice at the rule's line, so the two helpers
    // below only choose the code, field and wording.
    const auto report = [&](std::string_view code, std::string_view field,
                            const std::string& observed, std::optional<std::string> expected,
                            std::string message, std::string_view remediation) {
      state.emit({.code = code,
                  .entity_type = gtfs_core::EntityType::Row,
                  .file = std::string(kFareLegJoinRulesFile),
                  .line = rule.line,
                  .field = std::string(field),
                  .observed = observed,
                  .expected = std::move(expected),
                  .message = std::move(message),
                  .remediation = remediation});
    };
    // An empty network id is reported even when its declaring files are unreadable. A non-empty id
    // is checked only when networks.txt, routes.txt and route_networks.txt are all readable.
    const auto network = [&](std::string_view code, std::string_view field,
                             const std::string& value) {
      if (value.empty())
        report(code, field, value, std::nullopt,
               fmt::format("fare_leg_join_rules.txt satırında {} zorunludur.", field),
               "networks.txt veya routes.network_id içinde tanımlı bir ağ kodu girin.");
      else if (networks_known && !in.entity_map.network_ids.contains(value))
        report(code, field, value, std::nullopt,
               fmt::format("'{}' ağ kodu networks.txt/routes.txt içinde tanımlı değil.", value),
               "networks.txt veya routes.network_id içinde tanımlı bir ağ kodu kullanın.");
    };
    const auto stop = [&](std::string_view code, std::string_view field, const std::string& value,
                          std::string_view partner_field, const std::string& partner) {
      // Stop ids are optional only as a pair. An empty value is reported only when its partner is
      // set, and two empty values are accepted.
      if (value.empty()) {
        if (!partner.empty())
          report(code, field, value, std::nullopt,
                 fmt::format("{} tanımlıyken {} da zorunludur.", partner_field, field),
                 "İki durak alanını birlikte doldurun ya da ikisini de boş bırakın.");
        return;
      }
      const auto it = in.entity_map.stop_ids.find(value);
      // A map index past the end of records.stops counts as undeclared, so the location_type read
      // below always stays in range.
      if (it == in.entity_map.stop_ids.end() || it->second >= in.records.stops.size()) {
        if (stops_known)
          report(code, field, value, std::nullopt,
                 fmt::format("'{}' durağı stops.txt'te tanımlı değil.", value),
                 "stops.txt'te tanımlı bir stop_id kullanın.");
        return;
      }
      // A stop without a location_type passes. For example location_type 3 reports the field with
      // expected "location_type 0 or 1".
      const auto type = in.records.stops[it->second].location_type;
      if (type && *type >= kFirstNonStopType)
        report(code, field, value, "location_type 0 or 1",
               fmt::format("'{}' bir durak veya istasyon değil (location_type={}).", value, *type),
               "Durak (location_type 0/boş) veya istasyon (location_type=1) gösterin.");
    };
    network("FLJ_001", "from_network_id", rule.from_network_id);
    network("FLJ_002", "to_network_id", rule.to_network_id);
    // The calls swap field and partner. A row with only from_stop_id set checks that value under
    // FLJ_003 and reports the empty to_stop_id under FLJ_004.
    stop("FLJ_003", "from_stop_id", rule.from_stop_id, "to_stop_id", rule.to_stop_id);
    stop("FLJ_004", "to_stop_id", rule.to_stop_id, "from_stop_id", rule.from_stop_id);
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
