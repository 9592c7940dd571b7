// RTS_002, RTS_012, RTS_028
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/continuous_stopping.hpp"
#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/pool_positions.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;
using k2::routes::RouteRecord;

// Route-scoped notice: the route_id is both entity id and scope key, pointing at the route's
// routes.txt line.
void emit(K4State& state, const RouteRecord& route, std::string_view code, std::string_view field,
          std::string observed, std::optional<std::string> expected, std::string message,
          std::string_view remediation) {
  state.emit({.code = code,
              .entity_type = EntityType::Route,
              .entity_id = route.route_id,
              .scope_key = route.route_id,
              .file = std::string(kRoutesFile),
              .line = route.line,
              .field = std::string(field),
              .observed = std::move(observed),
              .expected = std::move(expected),
              .message = std::move(message),
              .remediation = remediation});
}

void check_agencies(const K4Input& in, K4State& state) {
  // With agency.txt unreadable no agency can be known to be undeclared.
  if (unavailable(in, kAgencyFile)) return;
  for (const auto& route : in.records.routes) {
    // Routes with an empty id or no agency_id are skipped. Only an agency_id absent from the
    // entity map's agency_ids is reported.
    if (route.route_id.empty() || !route.agency_id ||
        in.entity_map.agency_ids.contains(*route.agency_id))
      continue;
    emit(state, route, "RTS_002", "agency_id", *route.agency_id, std::nullopt,
         fmt::format("'{}' işletici kodu agency.txt'te tanımlı değil.", *route.agency_id),
         "Geçerli bir agency_id kullanın.");
  }
}

void check_routes_without_trips(const K4Input& in, K4State& state) {
  const auto& trips = in.records.trips;
  // Routes named by a trip, by first pool position: no text hashed per trip.
  const PoolPositions routes = pool_positions(in.records.trip_intern.route_id_pool);
  // Indexed by first pool position. Trips whose route index maps to kNoText (empty or outside the
  // pool) mark nothing.
  std::vector<bool> named(routes.first.size(), false);
  for (const auto& trip : trips)
    if (const auto position = routes.of(trip.route_id_idx); position != kNoText)
      named[position] = true;
  for (const auto& route : in.records.routes) {
    if (route.route_id.empty()) continue;
    // For example, trips naming "R1" at pool positions 0 and 5 both set named[0], so route R1
    // finds position 0 and is skipped. A route id no trip names finds kNoText and is reported.
    const std::uint32_t position = routes.find(route.route_id);
    if (position != kNoText && named[position]) continue;
    // The message shows the short name when present and non-empty, otherwise the route_id.
    const std::string_view name = route.route_short_name && !route.route_short_name->empty()
                                      ? *route.route_short_name
                                      : route.route_id;
    emit(state, route, "RTS_012", "route_id", route.route_id, std::nullopt,
         fmt::format("'{}' kodlu hattın hiçbir seferi bulunmamaktadır.", name),
         "Kullanılmayan rotayı silin veya bu rotaya bir sefer ekleyin.");
  }
}

void check_continuous_stopping_on_flexible_routes(const K4Input& in, const StopTimesTables& tables,
                                                  K4State& state) {
  // Only routes used by a trip with a flexible window can break this rule, so with no such trips
  // the step ends early.
  if (tables.flexible_window_trips.empty()) return;
  // route_id -> the first trip (trips.txt order) with a flexible window.
  absl::flat_hash_map<std::string_view, std::string_view> flexible_trip;
  const auto& route_pool = in.records.trip_intern.route_id_pool;
  // try_emplace keeps the first qualifying trip in trips.txt order for each route_id text. That
  // trip is the one named in the message.
  for (const auto& trip : in.records.trips)
    if (tables.has_flexible_window(trip.trip_id))
      flexible_trip.try_emplace(k2::trips::pooled(route_pool, trip.route_id_idx), trip.trip_id);
  for (const auto& route : in.records.routes) {
    if (route.route_id.empty()) continue;
    const auto trip = flexible_trip.find(route.route_id);
    if (trip == flexible_trip.end()) continue;
    std::string_view field;
    std::uint32_t value = 0;
    // continuous_pickup is checked first, so a route with both fields stopping continuously gets
    // one notice, for continuous_pickup.
    if (stops_continuously(route.continuous_pickup)) {
      field = "continuous_pickup";
      value = *route.continuous_pickup;
    } else if (stops_continuously(route.continuous_drop_off)) {
      field = "continuous_drop_off";
      value = *route.continuous_drop_off;
    } else {
      continue;
    }
    emit(state, route, "RTS_028", field, std::to_string(value), "1 or empty",
         fmt::format("'{}' hattının '{}' seferinde Flex penceresi tanımlı — {}={} yasaktır.",
                     route.route_id, trip->second, field, value),
         "Flex (talep-üzerine) pencereli rotalarda continuous_pickup/continuous_drop_off "
         "alanını 1 yapın veya boş bırakın.");
  }
}

}  // namespace

void check_route_references(const K4Input& in, const StopTimesTables& tables, K4State& state) {
  // Runs the agency, trip-usage and flexible-window checks in this order, which fixes the order of
  // their notices.
  check_agencies(in, state);
  check_routes_without_trips(in, state);
  check_continuous_stopping_on_flexible_routes(in, tables, state);
}

}  // namespace gtfs_pipeline::k4_cross_ref
