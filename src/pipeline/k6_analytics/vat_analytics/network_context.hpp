#pragma once
// The maps the network job prepares once and its rule groups share: route
// labels and types, trips by route, stops by route and routes by stop,
// transfer stops, services by route and the stop coordinates.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "pipeline/k6_analytics/job_inputs.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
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

// What a rule group reads and where it appends its notices.
struct NetworkContext {
  NetworkContext(const JobInput& job_input, NetworkMaps& job_maps, JobNotices& job_notices,
                 std::uint32_t& job_counter)
      : input(job_input), maps(job_maps), notices(job_notices), counter(job_counter) {}

  const JobInput& input;
  NetworkMaps& maps;
  JobNotices& notices;
  std::uint32_t& counter;

  std::string_view route_label(std::string_view route) const {
    const auto it = maps.route_labels.find(route);
    return it == maps.route_labels.end() ? route : it->second;
  }
  std::string_view stop_label(std::string_view stop) const {
    const auto it = maps.stop_names.find(stop);
    return it == maps.stop_names.end() ? stop : it->second;
  }
  void emit(gtfs_core::Notice notice) { notices.push_back(std::move(notice)); }
  void emit(Finding finding) { notices.push_back(k6_notice(counter, std::move(finding))); }
};

// The route ids of route pool indexes, ascending by bytes.
inline std::vector<std::string_view> sorted_route_ids(const NetworkContext& ctx,
                                                      std::span<const std::uint32_t> routes) {
  std::vector<std::string_view> ids;
  ids.reserve(routes.size());
  for (const auto route : routes)
    ids.push_back(k2::trips::pooled(ctx.input.records.trip_intern.route_id_pool, route));
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The keys of a map, ascending by bytes.
template <typename Map>
std::vector<std::string_view> sorted_keys(const Map& map) {
  std::vector<std::string_view> keys;
  keys.reserve(map.size());
  for (const auto& entry : map) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Topology rules.
void report_near_copy_routes(NetworkContext& ctx);  // VAT_001
void prepare_stop_kinds(NetworkContext& ctx);  // child stops and stations
void prepare_transfer_lookups(NetworkContext& ctx);
void prepare_stop_order(NetworkContext& ctx);
void prepare_stop_links(NetworkContext& ctx);
void report_hubs_without_transfers(NetworkContext& ctx);     // VAT_002
void report_isolated_clusters(NetworkContext& ctx);          // VAT_005
void report_termini_without_transfers(NetworkContext& ctx);  // VAT_007

// Statistics.
void report_duration_outliers(NetworkContext& ctx);          // VAT_003
void report_dominant_routes(NetworkContext& ctx);            // VAT_006
void report_crowded_service_calendars(NetworkContext& ctx);  // OPR_024
void report_short_average_trips(NetworkContext& ctx);        // OPR_025
void report_shared_shapes(NetworkContext& ctx);              // VAT_008

}  // namespace gtfs_pipeline::k6_analytics
