// The network job: the parts that prepare its maps, and the job, which runs
// the topology rules and the statistics side by side, their notices in a
// fixed order (VAT_001, VAT_002, VAT_003, VAT_005, VAT_006, VAT_007, OPR_024,
// OPR_025, VAT_008).
#include "pipeline/k6_analytics/vat_analytics/vat_analytics.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <iterator>
#include <string_view>
#include <vector>

#include "pipeline/k6_analytics/job_parts.hpp"
#include "pipeline/k6_analytics/vat_analytics/network_context.hpp"
#include "platform/internal_error.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using k2::trips::pooled;

void prepare_route_labels(NetworkPrep& ctx) {
  const auto& routes = ctx.input.records.routes;
  ctx.maps.route_labels.reserve(routes.size());
  ctx.maps.route_types.reserve(routes.size());
  for (const auto& route : routes) {
    ctx.maps.route_labels.insert_or_assign(route.route_id, route_label_of(route));
    if (route.route_type) ctx.maps.route_types.insert_or_assign(route.route_id, *route.route_type);
  }
}

void prepare_stop_names(NetworkPrep& ctx) {
  const auto& stops = ctx.input.records.stops;
  ctx.maps.stop_names.reserve(stops.size());
  for (const auto& stop : stops)
    if (stop.stop_name) ctx.maps.stop_names.insert_or_assign(stop.stop_id, *stop.stop_name);
}

void prepare_transfer_stops(NetworkPrep& ctx) {
  // Sorted tables repeat a from_stop_id over long runs: a row's from stop equal
  // to the previous row's is already in the set.
  std::string_view last_from;
  for (const auto& transfer : ctx.input.records.transfers) {
    if (!transfer.from_stop_id.empty() && transfer.from_stop_id != last_from) {
      ctx.maps.transfer_stops.insert(transfer.from_stop_id);
      last_from = transfer.from_stop_id;
    }
    if (!transfer.to_stop_id.empty()) ctx.maps.transfer_stops.insert(transfer.to_stop_id);
  }
}

void prepare_route_services(NetworkPrep& ctx) {
  const auto& records = ctx.input.records;
  const auto& intern = records.trip_intern;
  for (const auto& trip : records.trips)
    ctx.maps.services_per_route[pooled(intern.route_id_pool, trip.route_id_idx)].insert(
        pooled(intern.service_id_pool, trip.service_id_idx));
}

// Trips by route and the stops and routes that meet along them, by the
// route's pool index and the stop's index.
void prepare_routes_and_stops(NetworkPrep& ctx) {
  const auto& records = ctx.input.records;
  const auto& intern = records.trip_intern;
  absl::flat_hash_map<std::string_view, std::uint32_t> trip_route_index;  // every trip record
  trip_route_index.reserve(records.trips.size());
  for (const auto& trip : records.trips)
    trip_route_index.insert_or_assign(trip.trip_id, trip.route_id_idx);

  const auto& index = ctx.input.stop_times;
  const std::size_t stop_count = index.stop_count();
  // The route last added to each stop: trips of one route mostly follow each
  // other, so the same route is not added again.
  auto& routes_of_stop = ctx.maps.routes_of_stop;
  routes_of_stop.assign(stop_count, {});
  std::vector<std::uint32_t> last_route_of_stop(stop_count, kNoRoute);
  ctx.maps.route_of_trip.assign(index.trips.size(), kNoRoute);
  // Trips and stops gathered by route pool index first; every index outside
  // the pool reads as the empty route_id and shares the last slot.
  const std::size_t pool_size = intern.route_id_pool.size();
  const auto slot_of = [&](std::uint32_t route_idx) {
    return route_idx < pool_size ? route_idx : pool_size;
  };
  std::vector<std::uint32_t> trips_of_slot(pool_size + 1, 0);
  std::vector<std::vector<std::uint32_t>> stops_of_slot(pool_size + 1);
  // The last trip walked: a repeat of it on the same route meets no new stop.
  const TripRows* previous = nullptr;
  std::uint32_t previous_route = kNoRoute;
  for (std::size_t t = 0; t < index.trips.size(); ++t) {
    const auto& trip = index.trips[t];
    const auto found = trip_route_index.find(trip.trip_id);
    if (found == trip_route_index.end()) continue;
    const std::uint32_t route_idx = found->second;
    ctx.maps.route_of_trip[t] = route_idx;
    ++trips_of_slot[slot_of(route_idx)];
    if (previous != nullptr && previous_route == route_idx &&
        same_stop_sequence(previous->rows, trip.rows))
      continue;
    previous = &trip;
    previous_route = route_idx;
    auto& stops = stops_of_slot[slot_of(route_idx)];
    for (const auto& row : trip.rows) {
      if (row.stop_idx >= stop_count || index.stop_id_of(row.stop_idx).empty()) continue;
      auto& last = last_route_of_stop[row.stop_idx];
      if (last == route_idx) continue;
      last = route_idx;
      stops.push_back(row.stop_idx);
      routes_of_stop[row.stop_idx].push_back(route_idx);
    }
  }
  // Then by route_id: equal texts at several pool indexes join.
  for (std::size_t slot = 0; slot <= pool_size; ++slot) {
    if (trips_of_slot[slot] == 0) continue;
    const auto route = pooled(intern.route_id_pool, static_cast<std::uint32_t>(slot));
    ctx.maps.trips_per_route[route] += trips_of_slot[slot];
    auto& stops = ctx.maps.stops_per_route[route];
    stops.reserve(stops.size() + stops_of_slot[slot].size());
    stops.insert(stops_of_slot[slot].begin(), stops_of_slot[slot].end());
  }
  for (auto& routes : routes_of_stop) {
    std::sort(routes.begin(), routes.end());
    routes.erase(std::unique(routes.begin(), routes.end()), routes.end());
  }
}

}  // namespace

std::vector<std::function<void()>> network_map_parts(const NetworkSources& sources,
                                                     NetworkMaps& maps) {
  using Part = void (*)(NetworkPrep&);
  static constexpr Part kParts[] = {prepare_routes_and_stops, prepare_transfer_lookups,
                                    prepare_stop_kinds,       prepare_route_services,
                                    prepare_stop_order,       prepare_stop_names,
                                    prepare_route_labels,     prepare_transfer_stops,
                                    prepare_stop_links};
  std::vector<std::function<void()>> parts;
  for (const Part part : kParts)
    parts.emplace_back([&sources, &maps, part] {
      NetworkPrep prep{sources, maps};
      part(prep);
    });
  return parts;
}

namespace {

// The context of a rule group: the input, the maps the stage prepared, the
// group's list and counter.
NetworkContext context_of(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  // The stage prepares the maps before the jobs start.
  if (input.network == nullptr)
    throw gtfs_platform::InternalError("k6: ağ haritaları hazırlanmadan ağ işi çalıştı");
  return NetworkContext(input, *input.network, notices, counter);
}

template <void (*Group)(NetworkContext&)>
void run_group(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  NetworkContext ctx = context_of(input, notices, counter);
  Group(ctx);
}

// The rule groups only read the maps: each appends to its own list, and the
// lists join in this order. Costs are rough milliseconds on one thread for a
// national-scale feed.
constexpr JobGroup kGroups[] = {{1, run_group<report_near_copy_routes>},
                               {72, run_group<report_hubs_without_transfers>},
                               {35, run_group<report_duration_outliers>},
                               {19, run_group<report_isolated_clusters>},
                               {1, run_group<report_dominant_routes>},
                               {18, run_group<report_termini_without_transfers>},
                               {8, run_group<report_crowded_service_calendars>},
                               {30, run_group<report_short_average_trips>},
                               {7, run_group<report_shared_shapes>}};

}  // namespace

std::span<const JobGroup> vat_analytics_groups() { return kGroups; }

void check_vat_analytics(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  run_parts_in_order(
      std::size(kGroups),
      [&](std::size_t i, JobNotices& list, std::uint32_t& part_counter) {
        kGroups[i].run(input, list, part_counter);
      },
      notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
