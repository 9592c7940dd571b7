// XFL_002, STM_033, SHP_019, XFL_012, XFL_013 (and the order of every cross-file group)
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/cross_file_groups.hpp"
#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;
using k2::trips::pooled;
using TextSet = std::set<std::string, std::less<>>;

constexpr std::size_t kRouteCap = 5;
constexpr std::size_t kServiceCap = 5;
constexpr std::size_t kDepartureCap = 6;
constexpr std::uint32_t kOutbound = 0;
constexpr std::uint32_t kInbound = 1;
// Room for "HHHHHHH:MM" of any usable 32-bit time.
constexpr std::size_t kClockBufferSize = 16;

// Uses of a shape in one direction.
struct DirInfo {
  TextSet routes;
  TextSet services;
  TextSet deps;
  bool used() const { return !routes.empty() || !services.empty() || !deps.empty(); }
};

// Texts in first-appearance order with their lists, so that nothing is
// emitted in hash order.
template <typename Value>
struct FirstSeen {
  absl::flat_hash_map<std::string_view, std::size_t> position;
  std::vector<std::pair<std::string_view, Value>> entries;
  Value& operator[](std::string_view key) {
    const auto [it, inserted] = position.try_emplace(key, entries.size());
    if (inserted) entries.emplace_back(key, Value{});
    return entries[it->second].second;
  }
  const Value* find(std::string_view key) const {
    const auto it = position.find(key);
    return it == position.end() ? nullptr : &entries[it->second].second;
  }
};

bool any_runs(const std::vector<std::string_view>& trips, const StopTimesTables& tables) {
  for (const auto trip : trips)
    if (tables.has_trip(trip)) return true;
  return false;
}

}  // namespace

std::string join_capped(const TextSet& set, std::size_t cap) {
  if (set.empty()) return "—";
  std::string out;
  std::size_t taken = 0;
  for (const auto& text : set) {
    if (taken == cap) break;
    if (taken++ > 0) out += ", ";
    out += text;
  }
  if (set.size() > cap) out += fmt::format(" (+{})", set.size() - cap);
  return out;
}

void check_trips_without_stop_times(const K4Input& in, const StopTimesTables& tables,
                                    K4State& state) {
  const auto& intern = in.records.trip_intern;
  for (const auto& trip : in.records.trips) {
    if (trip.trip_id.empty() || tables.has_trip(trip.trip_id)) continue;
    const std::string_view headsign = pooled(intern.trip_headsign_pool, trip.trip_headsign_idx);
    const std::string towards =
        headsign.empty() ? std::string() : fmt::format(" '{}' istikametli", headsign);
    state.emit({.code = "XFL_002",
                .entity_type = EntityType::Trip,
                .entity_id = trip.trip_id,
                .scope_key = trip.trip_id,
                .file = std::string(kTripsFile),
                .line = trip.line,
                .field = "trip_id",
                .observed = trip.trip_id,
                .message = fmt::format("'{}' hattının{} seferi tanımlanmış ama çalışma saatleri "
                                       "girilmemiş (stop_times.txt'te kayıt yok).",
                                       pooled(intern.route_id_pool, trip.route_id_idx), towards),
                .remediation = "Bu sefer için stop_times kayıtları ekleyin."});
  }
}

void check_single_stop_trips(const K4Input& in, const StopTimesTables& tables, K4State& state) {
  if (tables.index == nullptr || tables.index->trip_ranges.empty()) return;
  for (const auto& trip : in.records.trips) {
    if (trip.trip_id.empty() || tables.stop_time_count(trip.trip_id) != 1u) continue;
    state.emit({.code = "STM_033",
                .entity_type = EntityType::Trip,
                .entity_id = trip.trip_id,
                .scope_key = trip.trip_id,
                .file = std::string(kTripsFile),
                .line = trip.line,
                .field = "trip_id",
                .observed = "1",
                .expected = "≥ 2",
                .message = fmt::format("'{}' seferinin stop_times.txt'te yalnızca 1 durağı var; "
                                       "sefer kullanılamaz.",
                                       trip.trip_id),
                .remediation = "Sefere en az iki durak durağı ekleyin."});
  }
}

void check_shapes_without_running_trips(const K4Input& in, const StopTimesTables& tables,
                                        K4State& state) {
  if (in.records.trips.empty()) return;
  const auto& intern = in.records.trip_intern;
  FirstSeen<std::vector<std::string_view>> shape_trips;
  for (const auto& trip : in.records.trips) {
    const std::string_view shape_id = pooled(intern.shape_id_pool, trip.shape_id_idx);
    if (!shape_id.empty()) shape_trips[shape_id].push_back(trip.trip_id);
  }
  // Line of the first point of each shape in file order.
  absl::flat_hash_map<std::string_view, std::uint64_t> first_line;
  bool lines_built = false;
  for (const auto& [shape_id, trips] : shape_trips.entries) {
    if (any_runs(trips, tables)) continue;
    if (!lines_built) {
      for (const auto& point : in.records.shapes) {
        if (point.shape_index >= in.records.shape_ids.size()) continue;
        first_line.try_emplace(in.records.shape_ids[point.shape_index], point.line);
      }
      lines_built = true;
    }
    std::optional<std::uint64_t> line;
    if (const auto it = first_line.find(shape_id); it != first_line.end()) line = it->second;
    state.emit({.code = "SHP_019",
                .entity_type = EntityType::Shape,
                .entity_id = std::string(shape_id),
                .scope_key = std::string(shape_id),
                .file = std::string(kShapesFile),
                .line = line,
                .field = "shape_id",
                .observed = std::to_string(trips.size()),
                .message = fmt::format("'{}' güzergah şekli {} sefer tarafından referans alınmış "
                                       "ama bu seferlerin hiçbirinde stop_times kaydı yok.",
                                       shape_id, trips.size()),
                .remediation = "Seferlere stop_times ekleyin veya ilgili sefer ve güzergah "
                               "şekli kayıtlarını kaldırın."});
  }
}

void check_routes_without_running_trips(const K4Input& in, const StopTimesTables& tables,
                                        K4State& state) {
  const auto& intern = in.records.trip_intern;
  FirstSeen<std::vector<std::string_view>> route_trips;
  for (const auto& trip : in.records.trips) {
    const std::string_view route_id = pooled(intern.route_id_pool, trip.route_id_idx);
    if (!route_id.empty() && !trip.trip_id.empty()) route_trips[route_id].push_back(trip.trip_id);
  }
  if (route_trips.entries.empty()) return;
  for (const auto& route : in.records.routes) {
    if (route.route_id.empty()) continue;
    const auto* trips = route_trips.find(route.route_id);
    if (trips == nullptr || any_runs(*trips, tables)) continue;
    state.emit({.code = "XFL_012",
                .entity_type = EntityType::Route,
                .entity_id = route.route_id,
                .scope_key = route.route_id,
                .file = std::string(kRoutesFile),
                .line = route.line,
                .field = "route_id",
                .observed = route.route_id,
                .message = fmt::format("route_id '{}' için tüm seferlerin stop_times.txt kaydı "
                                       "yok; rota fiilen hizmet vermiyor.",
                                       route.route_id),
                .remediation = "Bu rotanın seferlerine stop_times kayıtları ekleyin veya rotayı "
                               "kaldırın."});
  }
}

void check_shapes_in_both_directions(const K4Input& in, K4State& state) {
  if (in.records.trips.empty()) return;
  const auto& intern = in.records.trip_intern;
  const auto& index = in.records.stop_times_index;
  // shape_id in byte order -> outbound and inbound uses.
  std::map<std::string_view, std::pair<DirInfo, DirInfo>> uses;
  // The entry of each pooled shape_id once looked up (map nodes do not move).
  std::vector<std::pair<DirInfo, DirInfo>*> uses_by_shape_idx(intern.shape_id_pool.size(), nullptr);
  // Copies a text into the set only when it is not there yet.
  const auto add = [](TextSet& set, std::string_view text) {
    if (set.find(text) == set.end()) set.emplace(text);
  };
  for (const auto& trip : in.records.trips) {
    const std::string_view shape_id = pooled(intern.shape_id_pool, trip.shape_id_idx);
    if (shape_id.empty() || (trip.direction_id != kOutbound && trip.direction_id != kInbound))
      continue;
    std::pair<DirInfo, DirInfo>* entry = nullptr;
    if (trip.shape_id_idx < uses_by_shape_idx.size()) {
      auto& slot = uses_by_shape_idx[trip.shape_id_idx];
      if (slot == nullptr) slot = &uses[shape_id];
      entry = slot;
    } else {
      entry = &uses[shape_id];
    }
    DirInfo& dir = trip.direction_id == kOutbound ? entry->first : entry->second;
    const std::string_view route_id = pooled(intern.route_id_pool, trip.route_id_idx);
    if (!route_id.empty()) add(dir.routes, route_id);
    const std::string_view service_id = pooled(intern.service_id_pool, trip.service_id_idx);
    if (!service_id.empty()) add(dir.services, service_id);
    const auto range = index.trip_ranges.find(trip.trip_id);
    if (range == index.trip_ranges.end() || range->second.first >= range->second.second ||
        range->second.first >= index.rows.size())
      continue;
    const std::uint32_t departure = index.rows[range->second.first].departure;
    if (!k2::stop_times::usable_time(departure)) continue;
    char clock[kClockBufferSize];
    const auto written = fmt::format_to_n(clock, sizeof clock, "{:02}:{:02}", departure / 3600,
                                          departure % 3600 / 60);
    add(dir.deps, std::string_view(clock, std::min(written.size, sizeof clock)));
  }
  for (const auto& [shape_id, both] : uses) {
    const auto& [out, back] = both;
    if (!out.used() || !back.used()) continue;
    const std::string fwd_routes = join_capped(out.routes, kRouteCap);
    const std::string fwd_services = join_capped(out.services, kServiceCap);
    const std::string fwd_deps = join_capped(out.deps, kDepartureCap);
    const std::string bwd_routes = join_capped(back.routes, kRouteCap);
    const std::string bwd_services = join_capped(back.services, kServiceCap);
    const std::string bwd_deps = join_capped(back.deps, kDepartureCap);
    auto n = notice(
        state.counter,
        {.code = "XFL_013",
         .entity_type = EntityType::Shape,
         .entity_id = std::string(shape_id),
         .scope_key = std::string(shape_id),
         .file = std::string(kTripsFile),
         .field = "shape_id",
         .observed = std::string(shape_id),
         .message = fmt::format(
             "shape_id '{}' hem gidiş (yön 0) hem dönüş (yön 1) seferlerinde "
             "kullanılıyor. Gidiş → hat {}, takvim {}, kalkış {}; Dönüş → hat {}, "
             "takvim {}, kalkış {}.",
             shape_id, fwd_routes, fwd_services, fwd_deps, bwd_routes, bwd_services, bwd_deps),
         .remediation = "Gidiş ve dönüş yönleri için ayrı shape_id tanımlayın."});
    n.details = gtfs_core::notice::Details{
        {"bwd_deps", bwd_deps}, {"bwd_routes", bwd_routes}, {"bwd_services", bwd_services},
        {"fwd_deps", fwd_deps}, {"fwd_routes", fwd_routes}, {"fwd_services", fwd_services}};
    state.notices.push_back(std::move(n));
  }
}

void check_xfl(const K4Input& in, const StopTimesTables& tables, K4State& state) {
  check_trips_without_stop_times(in, tables, state);
  check_single_stop_trips(in, tables, state);
  check_pathway_endpoint_stops(in, state);
  check_required_small_file_ids(in, state);
  check_location_group_ids(in, state);
  check_stop_area_ids(in, state);
  check_timeframe_services(in, state);
  check_pathways_to_platforms_with_boarding_areas(in, state);
  check_forbidden_pathway_endpoints(in, state);
  check_shapes_without_running_trips(in, tables, state);
  check_removed_only_services(in, state);
  check_routes_without_running_trips(in, tables, state);
  check_shapes_in_both_directions(in, state);
  check_unmatched_field_value_translations(in, state);
  check_translations_of_missing_records(in, state);
  check_attribution_targets(in, state);
  check_feed_info_translations(in, state);
  check_shared_namespace_ids(in, state);
  check_doubly_assigned_networks(in, state);
}

}  // namespace gtfs_pipeline::k4_cross_ref
