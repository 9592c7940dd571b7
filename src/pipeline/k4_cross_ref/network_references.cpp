// NET_002, NET_003
#include <optional>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"

namespace gtfs_pipeline::k4_cross_ref {

void check_route_network_references(const K4Input& in, K4State& state) {
  // With no route_networks rows nothing can be wrong, so the network set is not built.
  if (in.records.route_networks.empty()) return;
  // Only networks.txt declares networks here, not the routes.txt column.
  absl::flat_hash_set<std::string_view> networks;
  // Empty ids are left out, so an empty network_id reference can never match. Those rows are
  // caught by the explicit empty check below.
  for (const auto& n : in.records.networks)
    if (!n.network_id.empty()) networks.insert(n.network_id);

  for (const auto& rn : in.records.route_networks) {
    // An empty route_id leaves the notice with no entity id or scope key instead of an empty one.
    const auto row_id =
        rn.route_id.empty() ? std::nullopt : std::optional<std::string>(rn.route_id);
    // Every notice shares the row's file, line and identity; only the code, field, observed text
    // and wording differ.
    const auto report = [&](std::string_view code, std::string_view field,
                            const std::string& observed, std::string message,
                            std::string_view remediation) {
      state.emit({.code = code,
                  .entity_type = gtfs_core::EntityType::Row,
                  .entity_id = row_id,
                  .scope_key = row_id,
                  .file = std::string(kRouteNetworksFile),
                  .line = rn.line,
                  .field = std::string(field),
                  .observed = observed,
                  .message = std::move(message),
                  .remediation = remediation});
    };
    // The NET_002 and NET_003 checks are independent. A row with both columns empty gets two
    // notices, and so does a row with an unknown network and an unknown route.
    if (rn.network_id.empty())
      report("NET_002", "network_id", rn.network_id,
             "route_networks.txt satırında network_id zorunludur.",
             "networks.txt'te tanımlı bir network_id girin.");
    else if (!networks.contains(rn.network_id))
      report("NET_002", "network_id", rn.network_id,
             fmt::format("'{}' ağ kodu networks.txt'te tanımlı değil.", rn.network_id),
             "networks.txt'te tanımlı bir network_id kullanın.");
    // Known routes come from the entity map's route_ids, not from rescanning routes.txt.
    if (rn.route_id.empty())
      report("NET_003", "route_id", rn.route_id,
             "route_networks.txt satırında route_id zorunludur.",
             "routes.txt'te tanımlı bir route_id girin.");
    else if (!in.entity_map.route_ids.contains(rn.route_id))
      report("NET_003", "route_id", rn.route_id,
             fmt::format("'{}' hattı routes.txt'te tanımlı değil.", rn.route_id),
             "routes.txt'te tanımlı bir route_id kullanın.");
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
