/*
 * Builds the lookup tables that the speed and duration rules read, from the parsed stops, trips
 * and routes records and the stop-times index. build_speed_tables fills stop positions and names,
 * and the per-trip route, direction, service and headsign, on two workers at once;
 * build_shape_tables then adds shape_ids to the trip entries already made. whitespace_fallback
 * runs inside the trip half, after the exact joins, to recover route types lost to padded
 * identifiers. fill_trip_values turns these tables into the per-trip TripValues, reusing one
 * object across trips, and stop_distance_km memoises distances in the job state.
 */
#include "pipeline/k6_analytics/speed_and_duration/speed_context.hpp"

#include <iterator>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "platform/haversine.hpp"
#include "platform/unicode.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using k2::trips::pooled;

// Route type and whether the routes.txt route_id had surrounding white space.
using TrimmedRouteTypes = TextMap<std::pair<std::uint32_t, bool>>;

// Runs only after the exact trips.txt/routes.txt join, because it reads tables.trips and
// trips_with_route_type to decide whether any join failed.
void whitespace_fallback(const JobInput& input, const TextMap<std::uint32_t>& route_types,
                         SpeedTables& tables) {
  const auto& records = input.records;
  bool unknown_trip = false;  // a stop_times trip that trips.txt does not name as written
  for (const auto& trip : input.stop_times.trips)
    if (!tables.trips.contains(trip.trip_id)) {
      unknown_trip = true;
      break;
    }
  // Compares trip_ids that got a route type against trips.txt records, so a duplicated trip_id
  // also leads past this check.
  const bool unresolved_route = tables.trips_with_route_type < records.trips.size();
  if (!unknown_trip && !unresolved_route) return;

  TrimmedRouteTypes trimmed_types;
  for (const auto& route : records.routes) {
    if (!route.route_type) continue;
    const auto trimmed = gtfs_platform::trim_white_space(route.route_id);
    // try_emplace keeps the first route with a given trimmed id; the flag records whether that
    // routes.txt id itself carried the white space.
    trimmed_types.try_emplace(trimmed, *route.route_type, trimmed.size() != route.route_id.size());
  }
  const auto& route_pool = records.trip_intern.route_id_pool;
  for (const auto& trip : records.trips) {
    if (const auto known = tables.trips.find(trip.trip_id);
        known != tables.trips.end() && known->second.route_type)
      continue;
    const auto route_id = gtfs_platform::trim_white_space(pooled(route_pool, trip.route_id_idx));
    const auto found = trimmed_types.find(route_id);
    if (found == trimmed_types.end()) continue;
    // The blamed file is routes.txt when the matching route id was padded, else trips.txt, whose
    // route_id must then have been.
    tables.whitespace_joins.insert_or_assign(
        trip.trip_id,
        WhitespaceJoin{found->second.first, found->second.second ? "routes.txt" : "trips.txt"});
  }
  // The second pass is needed only for stop_times trip_ids that trips.txt does not name exactly.
  if (!unknown_trip) return;

  TextMap<const k2::trips::TripRecord*> trips_by_trimmed_id;
  for (const auto& trip : records.trips)
    trips_by_trimmed_id.insert_or_assign(gtfs_platform::trim_white_space(trip.trip_id), &trip);
  for (const auto& stop_times_trip : input.stop_times.trips) {
    if (tables.trips.contains(stop_times_trip.trip_id)) continue;
    const auto found =
        trips_by_trimmed_id.find(gtfs_platform::trim_white_space(stop_times_trip.trip_id));
    if (found == trips_by_trimmed_id.end()) continue;
    const auto& record = *found->second;
    const std::string_view route_id = pooled(route_pool, record.route_id_idx);
    std::optional<std::uint32_t> route_type;
    // The exact route_id is tried before its trimmed form, so a trip matched only by its padded
    // trip_id still blames the trip and not the route.
    if (!route_types.empty())
      if (const auto it = route_types.find(route_id); it != route_types.end())
        route_type = it->second;
    if (!route_type)
      if (const auto it = trimmed_types.find(gtfs_platform::trim_white_space(route_id));
          it != trimmed_types.end())
        route_type = it->second.first;
    if (!route_type) continue;
    // If the trips.txt id has no outer white space, the padding must sit in the stop_times.txt
    // trip_id.
    const bool padded_in_trips = gtfs_platform::has_outer_white_space(record.trip_id);
    tables.whitespace_joins.insert_or_assign(
        stop_times_trip.trip_id,
        WhitespaceJoin{*route_type, padded_in_trips ? "trips.txt" : "stop_times.txt"});
  }
}

// Position and name of the stops that rows name, by the stop index of each
// stops.txt record.
void fill_stop_tables(const JobInput& input, SpeedTables& tables) {
  const std::size_t stop_count = input.stop_times.stop_count();
  tables.coords_by_stop_index.assign(stop_count, std::nullopt);
  tables.names_by_stop_index.assign(stop_count, std::string_view());
  const auto& stops = input.records.stops;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const auto& stop = stops[i];
    // Records are visited in file order and later ones overwrite, so the last record giving a
    // position or a non-empty name wins for each stop index.
    const auto position = recoverable_stop_coord(stop);
    const bool named = stop.stop_name && !stop.stop_name->empty();
    if (!position && !named) continue;
    const std::uint32_t stop_idx = input.stop_times.stop_of_record[i];
    // An index of stop_count or more means the record's stop is not in the stop-times index; it
    // can still fill the no-stop slot below.
    if (stop_idx < stop_count) {
      if (position) tables.coords_by_stop_index[stop_idx] = position;
      if (named) tables.names_by_stop_index[stop_idx] = *stop.stop_name;
    }
    // A record with an empty stop_id supplies the position and name used for rows without a stop.
    if (stop.stop_id.empty()) {
      if (position) tables.coords_without_stop = position;
      if (named) tables.name_without_stop = *stop.stop_name;
    }
  }
}

// What trips.txt and routes.txt say of the trips, and the route labels.
void fill_trip_tables(const JobInput& input, SpeedTables& tables) {
  const auto& records = input.records;
  const auto& intern = records.trip_intern;
  TextMap<std::uint32_t> route_types;
  for (const auto& route : records.routes)
    if (route.route_type) route_types.insert_or_assign(route.route_id, *route.route_type);
  tables.trips.reserve(records.trips.size());
  for (const auto& trip : records.trips) {
    // operator[] reuses the entry of an earlier record with the same trip_id, so later records
    // overwrite route_id, direction and service, while route_type and headsign stay when the later
    // record has none.
    auto& info = tables.trips[trip.trip_id];
    info.route_id = pooled(intern.route_id_pool, trip.route_id_idx);
    if (const auto it = route_types.find(info.route_id); it != route_types.end()) {
      // Counted only the first time a trip_id gains a route type, so the total stays a count of
      // distinct trips.
      if (!info.route_type) ++tables.trips_with_route_type;
      info.route_type = it->second;
    }
    // Any direction_id other than 0 or 1, including an absent one, shows as "-".
    info.direction = trip.direction_id == 0u ? "0" : trip.direction_id == 1u ? "1" : "-";
    info.service = pooled(intern.service_id_pool, trip.service_id_idx);
    const std::string_view headsign = pooled(intern.trip_headsign_pool, trip.trip_headsign_idx);
    if (trip.trip_headsign_idx != 0 && !headsign.empty()) info.headsign = headsign;
  }
  whitespace_fallback(input, route_types, tables);
  for (const auto& route : records.routes)
    tables.route_labels.insert_or_assign(route.route_id, route_label_of(route));
}

}  // namespace

// Out-of-range indexes, such as kNoStop, fall back to the position of the empty stop_id.
const std::optional<LatLon>& SpeedTables::coords_of(std::uint32_t stop_idx) const {
  return stop_idx < coords_by_stop_index.size() ? coords_by_stop_index[stop_idx]
                                                : coords_without_stop;
}

std::string_view SpeedTables::stop_label(std::uint32_t stop_idx, std::string_view stop_id) const {
  const std::string_view name =
      stop_idx < names_by_stop_index.size() ? names_by_stop_index[stop_idx] : name_without_stop;
  return name.empty() ? stop_id : name;
}

SpeedTables build_speed_tables(const JobInput& input) {
  // The stop tables and the trip tables share no member: built side by side.
  SpeedTables tables;
  // Safe to run side by side only because fill_stop_tables writes just the stop members and
  // fill_trip_tables just the trip and route members.
  gtfs_platform::worker_pool::for_each_index(2, [&](std::size_t part) {
    if (part == 0)
      fill_stop_tables(input, tables);
    else
      fill_trip_tables(input, tables);
  });
  return tables;
}

void build_shape_tables(const JobInput& input, SpeedTables& tables) {
  const auto& pool = input.records.trip_intern.shape_id_pool;
  for (const auto& trip : input.records.trips) {
    const std::string_view shape_id = pooled(pool, trip.shape_id_idx);
    // Every trips.txt trip_id already has an entry from fill_trip_tables, so this only overwrites;
    // index 0 or an empty pool text means no shape.
    if (trip.shape_id_idx != 0 && !shape_id.empty()) tables.trips[trip.trip_id].shape_id = shape_id;
  }
}

void fill_trip_values(const JobInput& input, const SpeedTables& tables, const TripRows& trip,
                      TripValues& v) {
  const auto& config = input.config;
  v.trip_id = trip.trip_id;
  v.rows = trip.rows;
  const auto info_it = tables.trips.find(trip.trip_id);
  const TripInfo* info = info_it == tables.trips.end() ? nullptr : &info_it->second;
  v.known_route_type = info != nullptr ? info->route_type : std::nullopt;
  // A trip unknown to trips.txt, or whose route has no type, is judged as route type 3 (bus) with
  // that type's speed limit.
  v.route_type = v.known_route_type.value_or(kDefaultRouteType);
  v.speed_limit_kmh = max_speed_kmh(v.route_type, config);
  const auto join = tables.whitespace_joins.find(trip.trip_id);
  // v is reused for every trip, so fields set only conditionally are reset first or the previous
  // trip's values would leak through.
  v.join_file.reset();
  v.join_speed_limit_kmh = 0;
  if (join != tables.whitespace_joins.end()) {
    v.join_file = join->second.file;
    v.join_speed_limit_kmh = max_speed_kmh(join->second.route_type, config);
  }
  // Without a trips.txt record the trip_id itself serves as the route key, so such trips are
  // grouped one per trip.
  v.route_key = info == nullptr ? trip.trip_id : info->route_id;
  const auto label = tables.route_labels.find(v.route_key);
  v.route_label = label == tables.route_labels.end() ? v.route_key : label->second;
  v.direction_label = info == nullptr ? "-" : info->direction;
  v.service_label = info == nullptr ? "-" : info->service;
  v.headsign = info == nullptr ? std::string_view() : info->headsign;
  v.shape_id = info == nullptr ? std::string_view() : info->shape_id;
  const std::uint32_t first_departure = trip.rows.front().departure;
  v.first_departure_label =
      k2::stop_times::usable_time(first_departure) ? clock_hm(first_departure) : std::string();
  // Written into the kept string: its buffer serves every trip.
  v.departure_suffix.clear();
  if (!v.first_departure_label.empty())
    fmt::format_to(std::back_inserter(v.departure_suffix), FMT_COMPILE(" {} kalkışlı"),
                   v.first_departure_label);
}

// A missing stop_sequence is shown as "0".
std::string sequence_text(const CompactStopTime& row) {
  return row.stop_sequence == k2::stop_times::kNoSequence ? "0" : std::to_string(row.stop_sequence);
}

Finding trip_finding(std::string_view code, const TripValues& trip,
                     std::optional<std::uint64_t> line, std::optional<std::string> field) {
  return Finding{.code = code,
                 .entity_type = gtfs_core::EntityType::Trip,
                 .entity_id = std::string(trip.trip_id),
                 .scope_key = std::string(trip.trip_id),
                 .file = "stop_times.txt",
                 .line = line,
                 .field = std::move(field)};
}

double distance_km(const LatLon& a, const LatLon& b) {
  return gtfs_platform::haversine_km(a.first, a.second, b.first, b.second);
}

double stop_distance_km(SpeedJobState& state, const SpeedTables& tables, std::uint32_t stop_a,
                        std::uint32_t stop_b, const LatLon& a, const LatLon& b) {
  // Stops outside the table share one position (coords_without_stop).
  const auto key_of = [&](std::uint32_t stop_idx) -> std::uint64_t {
    return stop_idx < tables.coords_by_stop_index.size() ? stop_idx : k2::stop_times::kNoStop;
  };
  // Key is stop_a in the high 32 bits and stop_b in the low ones, e.g. stops 5 and 7 give 5·2^32+7
  // = 21474836487; (7, 5) is a separate entry.
  auto [it, inserted] =
      state.distance_cache.try_emplace(key_of(stop_a) << 32 | key_of(stop_b), 0.0);
  // On a cache hit the passed positions are not read, so they must be those of the two stop
  // indexes.
  if (inserted) it->second = distance_km(a, b);
  return it->second;
}

}  // namespace gtfs_pipeline::k6_analytics
