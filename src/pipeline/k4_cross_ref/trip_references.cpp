// TRP_002, TRP_003, TRP_019, TRP_004
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/kept_text.hpp"
#include "pipeline/k4_cross_ref/continuous_stopping.hpp"
#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;
using gtfs_core::notice::kept_text;
using k2::trips::pooled;
using k2::trips::TripRecord;

// An undeclared shape: the first trip naming it and how many trips do.
struct MissingShape {
  // A view into the first trip's trip_id, which stays valid while in.records.trips lives. line is
  // the trips.txt line of that first trip and becomes the line of the finding.
  std::string_view first_trip;
  // The first trip adds to this count as well, so a shape named by one trip ends at 1.
  std::uint64_t trips = 0;
  std::uint64_t line = 0;
};

// The trip's kept id serves as both entity id and scope key. Every finding points at trips.txt and
// the trip's own line.
void emit_trip(K4State& state, const TripRecord& trip, std::string_view code,
               std::string_view field, std::optional<std::string> observed, std::string message,
               std::string_view remediation) {
  const std::string id(kept_text(trip.trip_id));
  state.emit({.code = code,
              .entity_type = EntityType::Trip,
              .entity_id = id,
              .scope_key = id,
              .file = std::string(kTripsFile),
              .line = trip.line,
              .field = std::string(field),
              .observed = std::move(observed),
              .message = std::move(message),
              .remediation = remediation});
}

// The trip's route stops continuously, or else one of its stop_times rows does.
bool trip_stops_continuously(const K4Input& in, const StopTimesTables& tables,
                             const TripRecord& trip, std::string_view route_id) {
  // The route index is checked against the routes' size before use; an id that is unknown or out
  // of range falls through to the trip's stop_times rows.
  const auto route = in.entity_map.route_ids.find(route_id);
  if (route != in.entity_map.route_ids.end() && route->second < in.records.routes.size()) {
    const auto& record = in.records.routes[route->second];
    if (stops_continuously(record.continuous_pickup) ||
        stops_continuously(record.continuous_drop_off))
      return true;
  }
  return tables.stops_continuously(trip.trip_id);
}

// When exactly one trip names the shape, it gets a wording without a count; otherwise the count
// and an example trip appear.
void emit_missing_shape(K4State& state, std::string_view shape_id, const MissingShape& missing) {
  const std::string message =
      missing.trips == 1
          ? fmt::format(
                "'{}' güzergahı shapes.txt'te tanımlı değil; '{}' seferi bu güzergaha "
                "başvuruyor.",
                shape_id, missing.first_trip)
          : fmt::format(
                "'{}' güzergahı shapes.txt'te tanımlı değil; {} sefer bu güzergaha "
                "başvuruyor (ör. '{}').",
                shape_id, missing.trips, missing.first_trip);
  // Unlike emit_trip, this builds the notice from the counter so that details can be attached
  // before it is stored.
  auto n = notice(state.counter, {.code = "TRP_004",
                                  .entity_type = EntityType::Shape,
                                  .entity_id = std::string(shape_id),
                                  .scope_key = std::string(shape_id),
                                  .file = std::string(kTripsFile),
                                  .line = missing.line,
                                  .field = "shape_id",
                                  .observed = std::string(shape_id),
                                  .message = message,
                                  .remediation = "Geçerli bir shape_id kullanın veya alanı boş "
                                                 "bırakın."});
  n.details = gtfs_core::notice::Details{{"affected_trips", std::to_string(missing.trips)},
                                         {"example_trip", std::string(missing.first_trip)}};
  state.notices.push_back(std::move(n));
}

// test(text) for every position of `pool`, so that a per-trip test of a
// pooled text costs an index instead of a lookup by text.
template <class Test>
std::vector<bool> per_position(const k2::trips::StringPool& pool, Test test) {
  // One entry per pool position, so a trip's pool index reads its answer directly.
  std::vector<bool> out(pool.size(), false);
  for (std::size_t i = 0; i < pool.size(); ++i) out[i] = test(std::string_view(pool[i]));
  return out;
}

}  // namespace

void check_trip_references(const K4Input& in, const StopTimesTables& tables, K4State& state) {
  const auto& intern = in.records.trip_intern;
  const bool shapes_available = !unavailable(in, kShapesFile);
  // A service may be declared in either calendar file: with one of them
  // unreadable no service can be known to be undeclared.
  const bool services_known =
      !unavailable(in, kCalendarFile) && !unavailable(in, kCalendarDatesFile);
  // Whether each pooled route, service and shape is declared, looked up once
  // per pooled text instead of once per trip.
  const std::vector<bool> route_declared =
      per_position(intern.route_id_pool,
                   [&](std::string_view id) { return in.entity_map.route_ids.contains(id); });
  const std::vector<bool> service_declared =
      per_position(intern.service_id_pool,
                   [&](std::string_view id) { return in.entity_map.service_ids.contains(id); });
  // A shape_id that is empty or only white space counts as absent, not missing. For example, "  "
  // trims to empty and gives false.
  const std::vector<bool> shape_missing =
      per_position(intern.shape_id_pool, [&](std::string_view id) {
        return !gtfs_platform::trim_white_space(id).empty() &&
               !in.entity_map.shape_points.contains(id);
      });
  // Ordered by shape_id bytes, the order of the findings.
  std::map<std::string_view, MissingShape> missing_shapes;

  for (const auto& trip : in.records.trips) {
    // A trip without a trip_id gets none of the checks below.
    if (trip.trip_id.empty()) continue;
    const std::string_view route_id = pooled(intern.route_id_pool, trip.route_id_idx);
    // An empty route_id is not reported as undeclared here.
    if (!route_id.empty() && !route_declared[trip.route_id_idx])
      emit_trip(state, trip, "TRP_002", "route_id", std::string(route_id),
                fmt::format("'{}' hattı routes.txt'te tanımlı değil.", route_id),
                "Geçerli bir route_id kullanın.");

    const std::string_view service_id = pooled(intern.service_id_pool, trip.service_id_idx);
    if (services_known && !service_id.empty() && !service_declared[trip.service_id_idx])
      emit_trip(
          state, trip, "TRP_003", "service_id", std::string(service_id),
          fmt::format("service_id '{}' calendar veya calendar_dates'te tanımlı değil.", service_id),
          "Geçerli bir service_id kullanın.");

    // Index 0 is treated as no shape_id. The size check keeps the index inside shape_missing.
    if (shapes_available && trip.shape_id_idx != 0 &&
        trip.shape_id_idx < intern.shape_id_pool.size() && shape_missing[trip.shape_id_idx]) {
      const std::string_view shape_id = intern.shape_id_pool[trip.shape_id_idx];
      // Only the first trip naming a shape records first_trip and line; every trip, that one
      // included, adds one to the count. For example, trips T1, T2 and T3 naming shape S give a
      // single TRP_004 with 3 affected trips, T1 as the example and T1's line.
      auto [it, inserted] = missing_shapes.try_emplace(shape_id);
      if (inserted) it->second = {.first_trip = trip.trip_id, .line = trip.line};
      ++it->second.trips;
    }

    // The route_id may be empty here; the lookup then fails and only the trip's stop_times rows
    // decide.
    if (trip.shape_id_idx == 0 && trip_stops_continuously(in, tables, trip, route_id))
      emit_trip(state, trip, "TRP_019", "shape_id", std::nullopt,
                fmt::format("trip_id '{}' için continuous_pickup/drop_off aktif — shape_id "
                            "zorunludur.",
                            kept_text(trip.trip_id)),
                "Bu sefer için shapes.txt'e güzergah verisi ekleyip trips.txt'te shape_id'yi "
                "doldurun.");
  }

  // These findings come after every per-trip finding, one per shape, in shape_id byte order.
  for (const auto& [shape_id, missing] : missing_shapes)
    emit_missing_shape(state, shape_id, missing);
}

}  // namespace gtfs_pipeline::k4_cross_ref
