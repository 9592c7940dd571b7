#pragma once
// The maps the network job prepares once and its rule groups share: route
// labels and types, trips by route, stops by route and routes by stop,
// transfer stops, services by route and the stop coordinates. They only read
// the records, the config and the stop-times index, so the stage may prepare
// them before the jobs start.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "config/validator_config.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k6_analytics/analytics_indexes.hpp"
#include "pipeline/k6_analytics/proximity_grid.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"
#include "platform/haversine.hpp"

namespace gtfs_pipeline::k6_analytics {

using TextSet = absl::flat_hash_set<std::string_view>;

// Route pool index of a trip that trips.txt does not list.
inline constexpr std::uint32_t kNoRoute = UINT32_MAX;

struct StopCoordinate {
  double lat = 0;
  double lon = 0;
  std::string_view stop_id;
  std::uint32_t stop_idx = k2::stop_times::kNoStop;  // in the stop-times index, if it has the id
};

// The maps the job prepares before its rule groups run; the groups only read them.
struct NetworkMaps {
  absl::flat_hash_map<std::string_view, std::string_view> route_labels;
  absl::flat_hash_map<std::string_view, std::uint32_t> route_types;
  absl::flat_hash_map<std::string_view, std::string_view> stop_names;
  // Over the stop_times trips that trips.txt lists.
  absl::flat_hash_map<std::string_view, std::uint32_t> trips_per_route;
  absl::flat_hash_map<std::string_view, absl::flat_hash_set<std::uint32_t>>
      stops_per_route;  // stop indexes
  // Route pool indexes by position of the trip in the stop-times index
  // (kNoRoute when trips.txt does not list it); of the last record with the id.
  std::vector<std::uint32_t> route_of_trip;
  // Route pool indexes, ascending, of the trips calling at each stop index.
  std::vector<std::vector<std::uint32_t>> routes_of_stop;
  // Stop indexes in the order of their ids' bytes.
  std::vector<std::uint32_t> stops_by_id;
  // Stops joined by consecutive rows of a trip: the neighbours of stop index s,
  // without repeats and in the order of their ids' bytes, are
  // links[link_begin[s], link_end[s]).
  std::vector<std::uint32_t> links;
  std::vector<std::uint32_t> link_begin;
  std::vector<std::uint32_t> link_end;
  TextSet transfer_stops;
  absl::flat_hash_map<std::string_view, TextSet> services_per_route;  // every trip record
  // Prepared before the transfer-hub checks.
  TextSet child_stops;
  TextSet stations;
  std::vector<StopCoordinate> partner_coordinates;  // stops.txt order
  // The same positions, and their grid for the transfer-partner search.
  std::vector<gtfs_platform::GeoPoint> partner_points;
  ProximityGrid partner_grid;
  // By stop index: where the transfer-partner search starts (the stop's
  // northernmost record, the later one on a tie), and the position of its last
  // stops.txt record.
  std::vector<std::optional<LatLon>> transfer_origin;
  std::vector<std::optional<LatLon>> stop_position;
};

// What preparing the maps reads.
struct NetworkSources {
  const k2::EntityRecords& records;
  const gtfs_config::ValidatorConfig& config;
  const StopTimesIndex& stop_times;
};

// The parts that prepare the maps. Each fills maps of its own, so they may
// run side by side; `sources` and `maps` must outlive them.
std::vector<std::function<void()>> network_map_parts(const NetworkSources& sources,
                                                     NetworkMaps& maps);

}  // namespace gtfs_pipeline::k6_analytics
