// PTH_014, PTH_019, LVL_006
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/endpoint_ids.hpp"
#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/row_field.hpp"
#include "pipeline/k4_cross_ref/station_context.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"
#include "platform/haversine.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;
using k2::pathways::PathwayRecord;

// Two stations further apart than this (metres) are not one transfer.
constexpr double kMaxStationGapMetres = 300.0;
// Converts the haversine result, which is in kilometres, to metres before comparing with
// kMaxStationGapMetres.
constexpr double kMetresPerKm = 1000.0;
// Compared against stop location_type and pathway_mode. The notice texts below name
// location_type=2 as an entrance/exit and location_type=3 as a generic node.
constexpr std::uint32_t kEntrance = 2;
constexpr std::uint32_t kGenericNode = 3;
constexpr std::uint32_t kElevatorMode = 5;

// Per stop_id lookups built once for the gap check. insert_or_assign means a later stops.txt row
// with the same stop_id overwrites an earlier one. Keys view the stop records.
struct StopTables {
  ParentTable parents;
  LocationTypeTable location_types;
  absl::flat_hash_map<std::string_view, std::pair<double, double>> coordinates;
};

StopTables stop_tables(const K4Input& in) {
  StopTables t;
  for (const auto& stop : in.records.stops) {
    const std::string_view parent = row_field(stop.row_map, "parent_station");
    // The trimmed parent_station is stored only when non-empty, so a blank or whitespace-only cell
    // counts as no parent.
    if (!parent.empty()) t.parents.insert_or_assign(stop.stop_id, parent);
    t.location_types.insert_or_assign(stop.stop_id, stop.location_type);
    // Coordinates are stored only when both latitude and longitude are present. An endpoint
    // missing either falls back to the "too far" result in stations_too_far.
    if (stop.stop_lat && stop.stop_lon)
      t.coordinates.insert_or_assign(stop.stop_id, std::pair{*stop.stop_lat, *stop.stop_lon});
  }
  return t;
}

EndpointIds pathway_ends(const std::vector<PathwayRecord>& pathways) {
  // Each pathway row becomes a pair of small ids into ends.ids. The gap and dead-end checks can
  // then index vectors instead of hashing stop text per row.
  return intern_endpoints(pathways.size(), [&](std::size_t row) {
    return std::pair<std::string_view, std::string_view>(pathways[row].from_stop_id,
                                                         pathways[row].to_stop_id);
  });
}

// What the station gap check needs of one endpoint.
struct EndpointStation {
  bool entrance = false;
  std::optional<std::string_view> station;
  const std::pair<double, double>* coordinates = nullptr;  // absent without both
};

// Resolves everything the gap check needs for one endpoint: entrance flag, owning station via
// station_context, and a pointer into the coordinate table, which must outlive the result.
EndpointStation endpoint_station(const StopTables& t, std::string_view stop_id) {
  EndpointStation out;
  const auto type = t.location_types.find(stop_id);
  out.entrance = type != t.location_types.end() && type->second == kEntrance;
  out.station = station_context(stop_id, t.parents, t.location_types);
  const auto at = t.coordinates.find(stop_id);
  if (at != t.coordinates.end()) out.coordinates = &at->second;
  return out;
}

// The pathway joins two stations further apart than one transfer.
bool stations_too_far(const PathwayRecord& p, const EndpointStation& from,
                      const EndpointStation& to) {
  // A usable declared length wins over coordinates. Length 250 is not too far even if the stops
  // are 1 km apart; length 350 is too far. A negative or NaN length falls through to coordinates.
  if (p.length && std::isfinite(*p.length) && *p.length >= 0.0)
    return *p.length > kMaxStationGapMetres;
  // Without both coordinates the distance is unknown, and a pathway between two different stations
  // is reported.
  if (from.coordinates == nullptr || to.coordinates == nullptr) return true;
  const double metres =
      gtfs_platform::haversine_km(from.coordinates->first, from.coordinates->second,
                                  to.coordinates->first, to.coordinates->second) *
      kMetresPerKm;
  // Written as a negated <= so that a NaN distance also counts as too far.
  return !(metres <= kMaxStationGapMetres);
}

void check_station_gaps(const K4Input& in, const StopTables& t, const EndpointIds& ends,
                        K4State& state) {
  // One entry per distinct endpoint id, so a stop used by many pathways is resolved once.
  std::vector<EndpointStation> stations;
  stations.reserve(ends.ids.size());
  for (std::uint32_t id = 0; id < ends.ids.size(); ++id)
    stations.push_back(endpoint_station(t, ends.ids.text(id)));
  const auto& pathways = in.records.pathways;
  for (std::size_t i = 0; i < pathways.size(); ++i) {
    const auto& p = pathways[i];
    if (p.pathway_id.empty()) continue;
    const EndpointStation& from_end = stations[ends.rows[i].from];
    const EndpointStation& to_end = stations[ends.rows[i].to];
    // Entrances may link stations. This matches the remediation advice to model the outer end as
    // location_type=2.
    if (from_end.entrance || to_end.entrance) continue;
    const auto& from = from_end.station;
    if (!from) continue;
    const auto& to = to_end.station;
    // Both ends must resolve to a station and the stations must differ; an unresolved end is never
    // reported.
    if (!to || *from == *to) continue;
    if (!stations_too_far(p, from_end, to_end)) continue;
    auto n = notice(state.counter,
                    {.code = "PTH_014",
                     .entity_type = EntityType::Pathway,
                     .entity_id = std::string(p.pathway_id),
                     .scope_key = std::string(p.pathway_id),
                     .file = std::string(kPathwaysFile),
                     .line = p.line,
                     .field = "from_stop_id|to_stop_id",
                     .observed = fmt::format("from_station={}, to_station={}", *from, *to),
                     .expected = "must be within the same station",
                     .message = fmt::format("pathway_id '{}' farklı istasyonlar arası bağlantı "
                                            "kuruyor (from_station='{}', to_station='{}').",
                                            p.pathway_id, *from, *to),
                     .remediation = "İki ucun da aynı parent station'a çözüldüğünü doğrulayın. "
                                    "İki istasyon arasındaki geçit bilinçliyse dış ucunu "
                                    "giriş/çıkış (location_type=2) olarak modelleyin."});
    // Built with notice() and pushed directly, so the two station ids can be attached as details
    // before the notice is stored.
    n.details = gtfs_core::notice::Details{{"from_station", std::string(*from)},
                                           {"to_station", std::string(*to)}};
    state.notices.push_back(std::move(n));
  }
}

// Generic nodes joined to exactly one other stop, over any number of pathways.
void check_dead_end_nodes(const K4Input& in, const EndpointIds& ends, K4State& state) {
  // Per endpoint: its first neighbour, and whether it has another one.
  std::vector<std::uint32_t> first_neighbour(ends.ids.size(), kNoTextId);
  // Non-zero once an endpoint is seen joined to a second, different stop.
  std::vector<char> more_neighbours(ends.ids.size(), 0);
  // Repeated pathways to the same stop don't add a neighbour. A node N with N→A and A→N has one
  // neighbour and is reported; N→A plus N→B is not.
  const auto join = [&](std::uint32_t node, std::uint32_t other) {
    if (first_neighbour[node] == kNoTextId)
      first_neighbour[node] = other;
    else if (first_neighbour[node] != other)
      more_neighbours[node] = 1;
  };
  for (const auto& [from, to] : ends.rows) {
    // Self-loops are ignored; they connect the node to nothing else.
    if (from == to) continue;
    join(from, to);
    join(to, from);
  }
  // Walks stops, not endpoints, so notices follow stops.txt order and carry each row's line.
  // Generic nodes on no pathway are skipped here.
  for (const auto& stop : in.records.stops) {
    if (stop.location_type != kGenericNode) continue;
    const std::uint32_t node = ends.ids.find(stop.stop_id);
    if (node == kNoTextId || first_neighbour[node] == kNoTextId || more_neighbours[node] != 0)
      continue;
    state.emit({.code = "PTH_019",
                .entity_type = EntityType::Stop,
                .entity_id = stop.stop_id,
                .scope_key = stop.stop_id,
                .file = std::string(kStopsFile),
                .line = stop.line,
                .field = "stop_id",
                .observed = "1",
                .expected = "≥2",
                .message = fmt::format("stop_id '{}' (generic node, location_type=3) yalnızca 1 "
                                       "pathway'e bağlı — geçiş ağında çıkmaz.",
                                       stop.stop_id),
                .remediation = "Generic node en az 2 pathway ile bağlanmalıdır (giriş ve "
                               "çıkış)."});
  }
}

void check_elevator_levels(const K4Input& in, K4State& state) {
  // has_level keeps the last row per stop_id (insert_or_assign); first_line keeps the first
  // (try_emplace).
  absl::flat_hash_map<std::string_view, bool> has_level;
  // Line of the first stop record of each stop_id.
  absl::flat_hash_map<std::string_view, std::uint64_t> first_line;
  for (const auto& stop : in.records.stops) {
    has_level.insert_or_assign(stop.stop_id, stop.level_id && !stop.level_id->empty());
    first_line.try_emplace(stop.stop_id, stop.line);
  }
  absl::flat_hash_set<std::string_view> reported;
  const auto examine = [&](std::string_view endpoint) {
    // One notice per endpoint, however many elevator pathways use it.
    if (reported.contains(endpoint)) return;
    const auto it = has_level.find(endpoint);
    // Endpoints missing from stops.txt are also reported, with no line.
    if (it != has_level.end() && it->second) return;
    reported.insert(endpoint);
    std::optional<std::uint64_t> line;
    if (const auto first = first_line.find(endpoint); first != first_line.end())
      line = first->second;
    state.emit({.code = "LVL_006",
                .entity_type = EntityType::Stop,
                .entity_id = std::string(endpoint),
                .scope_key = std::string(endpoint),
                .file = std::string(kStopsFile),
                .line = line,
                .field = "level_id",
                .expected = "dolu",
                .message = fmt::format("stop_id '{}' bir asansör pathway'ine bağlı ancak "
                                       "level_id tanımlı değil.",
                                       endpoint),
                .remediation = "stops.txt'de bu durağa level_id atayın ve levels.txt'de ilgili "
                               "katı tanımlayın."});
  };
  for (const auto& p : in.records.pathways) {
    if (p.pathway_mode != kElevatorMode) continue;
    examine(p.from_stop_id);
    examine(p.to_stop_id);
  }
}

}  // namespace

void check_pathway_references(const K4Input& in, K4State& state) {
  // With no pathways there is nothing to check. The three checks then run in fixed order, which
  // fixes the order of their notices.
  if (in.records.pathways.empty()) return;
  const StopTables tables = stop_tables(in);
  const EndpointIds ends = pathway_ends(in.records.pathways);
  check_station_gaps(in, tables, ends, state);
  check_dead_end_nodes(in, ends, state);
  check_elevator_levels(in, state);
}

}  // namespace gtfs_pipeline::k4_cross_ref
