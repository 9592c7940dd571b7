#pragma once
// What the network job's rule groups read: the prepared maps and the job's
// input, and where they append their notices.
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
#include "pipeline/k6_analytics/vat_analytics/network_maps.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"
#include "platform/haversine.hpp"

namespace gtfs_pipeline::k6_analytics {

// What a preparing part reads and the maps it fills.
struct NetworkPrep {
  const NetworkSources& input;
  NetworkMaps& maps;
};

// What a rule group reads and where it appends its notices.
struct NetworkContext {
  NetworkContext(const JobInput& job_input, const NetworkMaps& job_maps, JobNotices& job_notices,
                 std::uint32_t& job_counter)
      : input(job_input), maps(job_maps), notices(job_notices), counter(job_counter) {}

  const JobInput& input;
  const NetworkMaps& maps;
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
void prepare_stop_kinds(NetworkPrep& ctx);  // child stops and stations
void prepare_transfer_lookups(NetworkPrep& ctx);
void prepare_stop_order(NetworkPrep& ctx);
void prepare_stop_links(NetworkPrep& ctx);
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
