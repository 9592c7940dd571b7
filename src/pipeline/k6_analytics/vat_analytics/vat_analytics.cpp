// The network job: prepares the shared maps, then runs the topology rules and
// the statistics side by side, their notices in a fixed order (VAT_001,
// VAT_002, VAT_003, VAT_005, VAT_006, VAT_007, OPR_024, OPR_025, VAT_008).
#include "pipeline/k6_analytics/vat_analytics/vat_analytics.hpp"

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <vector>

#include "pipeline/k6_analytics/vat_analytics/network_context.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using k2::trips::pooled;

void prepare(NetworkContext& ctx) {
  const auto& records = ctx.input.records;
  const auto& intern = records.trip_intern;
  for (const auto& route : records.routes) {
    ctx.maps.route_labels.insert_or_assign(route.route_id, route_label_of(route));
    if (route.route_type) ctx.maps.route_types.insert_or_assign(route.route_id, *route.route_type);
  }
  for (const auto& trip : records.trips) {
    const auto route = pooled(intern.route_id_pool, trip.route_id_idx);
    ctx.maps.trip_routes.insert_or_assign(trip.trip_id, route);
    ctx.maps.services_per_route[route].insert(pooled(intern.service_id_pool, trip.service_id_idx));
  }
  for (const auto& stop : records.stops)
    if (stop.stop_name) ctx.maps.stop_names.insert_or_assign(stop.stop_id, *stop.stop_name);

  const auto& index = ctx.input.stop_times;
  absl::flat_hash_map<std::uint32_t, TextSet> routes_per_stop_index;
  // The route last added for each stop index: trips of one route mostly
  // follow each other, so the same route text is not hashed again.
  std::vector<std::string_view> last_route_of_stop(
      index.source == nullptr ? 0 : index.source->stop_intern.size());
  const auto same_text = [](std::string_view a, std::string_view b) {
    return a.data() == b.data() && a.size() == b.size();
  };
  for (const auto& trip : index.trips) {
    const auto route = ctx.maps.trip_routes.find(trip.trip_id);
    if (route == ctx.maps.trip_routes.end()) continue;
    ++ctx.maps.trips_per_route[route->second];
    auto& stops = ctx.maps.stops_per_route[route->second];
    for (const auto& row : trip.rows) {
      if (index.stop_id_of(row.stop_idx).empty()) continue;
      if (row.stop_idx < last_route_of_stop.size()) {
        auto& last = last_route_of_stop[row.stop_idx];
        if (last.data() != nullptr && same_text(last, route->second)) continue;
        last = route->second;
      }
      stops.insert(row.stop_idx);
      routes_per_stop_index[row.stop_idx].insert(route->second);
    }
  }
  for (auto& [stop_idx, routes] : routes_per_stop_index)
    ctx.maps.routes_per_stop.emplace(index.stop_id_of(stop_idx), std::move(routes));
  // Sorted tables repeat a from_stop_id over long runs: a row's from stop equal
  // to the previous row's is already in the set.
  std::string_view last_from;
  for (const auto& transfer : records.transfers) {
    if (!transfer.from_stop_id.empty() && transfer.from_stop_id != last_from) {
      ctx.maps.transfer_stops.insert(transfer.from_stop_id);
      last_from = transfer.from_stop_id;
    }
    if (!transfer.to_stop_id.empty()) ctx.maps.transfer_stops.insert(transfer.to_stop_id);
  }
}

}  // namespace

void check_vat_analytics(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  NetworkMaps maps;
  {
    NetworkContext ctx(input, maps, notices, counter);
    prepare(ctx);
    prepare_transfer_lookups(ctx);
  }
  // The rule groups only read the maps: they run side by side, each into its
  // own list, and the lists join in this order.
  using Group = void (*)(NetworkContext&);
  static constexpr Group kGroups[] = {report_near_copy_routes,
                                      report_hubs_without_transfers,
                                      report_duration_outliers,
                                      report_isolated_clusters,
                                      report_dominant_routes,
                                      report_termini_without_transfers,
                                      report_crowded_service_calendars,
                                      report_short_average_trips,
                                      report_shared_shapes};
  constexpr std::size_t kCount = std::size(kGroups);
  std::array<JobNotices, kCount> lists;
  std::array<std::uint32_t, kCount> counters{};
  gtfs_platform::worker_pool::for_each_index(kCount, [&](std::size_t i) {
    NetworkContext ctx(input, maps, lists[i], counters[i]);
    kGroups[i](ctx);
  });
  for (std::size_t i = 0; i < kCount; ++i) {
    shift_numbers(lists[i], counter);
    counter += counters[i];
    for (auto& notice : lists[i]) notices.push_back(std::move(notice));
  }
}

}  // namespace gtfs_pipeline::k6_analytics
