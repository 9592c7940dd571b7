#include "pipeline/k6_analytics/remaining_analytics/remaining_maps.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include <absl/container/btree_set.h>
#include <fmt/format.h>

#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/stop_times/stop_times_index.hpp"
#include "platform/haversine.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics::remaining {
namespace {

constexpr double kMetresPerKm = 1000.0;

}  // namespace

std::string_view trip_shape_id(const k2::EntityRecords& records,
                               const k2::trips::TripRecord& trip) {
  if (trip.shape_id_idx == 0) return {};
  return k2::trips::pooled(records.trip_intern.shape_id_pool, trip.shape_id_idx);
}

std::string_view trip_route_id(const k2::EntityRecords& records,
                               const k2::trips::TripRecord& trip) {
  return k2::trips::pooled(records.trip_intern.route_id_pool, trip.route_id_idx);
}

std::optional<std::string_view> parent_of(const k2::stops::StopRecord& stop) {
  const auto parent = k2::common::get_trimmed_field(stop.row_map, "parent_station");
  if (!parent || parent->empty()) return std::nullopt;
  return parent;
}

bool is_platform(const k2::stops::StopRecord& stop) {
  return !stop.location_type || *stop.location_type == 0;
}

std::string_view display_name(const k2::stops::StopRecord& stop) {
  return stop.stop_name ? std::string_view(*stop.stop_name) : std::string_view(stop.stop_id);
}

double great_circle_km(const LatLon& a, const LatLon& b) {
  return gtfs_platform::haversine_km(a.first, a.second, b.first, b.second);
}

namespace {

void build_stop_lines(const JobInput& input, RemainingMaps& maps) {
  const auto& records = input.records;
  maps.line_by_stop.reserve(records.stops.size());
  for (const auto& stop : records.stops)
    maps.line_by_stop.insert_or_assign(stop.stop_id, stop.line);
}

void build_stop_names(const JobInput& input, RemainingMaps& maps) {
  for (const auto& stop : input.records.stops)
    if (stop.stop_name) maps.name_by_stop.insert_or_assign(stop.stop_id, *stop.stop_name);
}

void build_trip_maps(const JobInput& input, RemainingMaps& maps) {
  const auto& records = input.records;
  maps.route_by_trip.reserve(records.trips.size());
  for (const auto& trip : records.trips)
    maps.route_by_trip.insert_or_assign(trip.trip_id, trip_route_id(records, trip));
}

void build_departures_and_types(const JobInput& input, RemainingMaps& maps) {
  for (const auto& route : input.records.routes)
    if (route.route_type) maps.type_by_route.insert_or_assign(route.route_id, *route.route_type);
  for (const auto& trip : input.stop_times.trips) {
    if (trip.rows.empty()) continue;
    const std::uint32_t s = trip.rows.front().departure;
    if (!k2::stop_times::usable_time(s)) continue;
    maps.first_departure_by_trip.insert_or_assign(
        trip.trip_id, ClockTime{s / kSecondsPerHour, s % kSecondsPerHour / kSecondsPerMinute,
                                s % kSecondsPerMinute});
  }
}

// Route labels, and the shape maps that name them.
void build_route_and_shape_maps(const JobInput& input, RemainingMaps& maps) {
  const auto& records = input.records;
  maps.label_by_route.reserve(records.routes.size());
  for (const auto& route : records.routes)
    maps.label_by_route.insert_or_assign(route.route_id, route_label_of(route));

  TextMap<std::optional<std::string_view>> route_by_shape;
  for (const auto& trip : records.trips) {
    const auto shape_id = trip_shape_id(records, trip);
    if (shape_id.empty()) continue;
    const auto [direction, first] =
        maps.direction_by_shape.try_emplace(shape_id, trip.direction_id);
    if (!first &&
        !(direction->second && trip.direction_id && *direction->second == *trip.direction_id))
      direction->second.reset();
    const auto route_id = trip_route_id(records, trip);
    const auto [route, new_shape] = route_by_shape.try_emplace(shape_id, route_id);
    if (!new_shape && route->second && *route->second != route_id) route->second.reset();
  }
  for (const auto& [shape_id, route_id] : route_by_shape) {
    std::optional<std::string_view> label;
    if (route_id) label = label_or_id(maps, *route_id);
    maps.route_label_by_shape.emplace(shape_id, label);
  }

  TextMap<absl::btree_set<std::string_view>> labels;
  for (const auto& trip : records.trips) {
    const auto route_id = trip_route_id(records, trip);
    const auto shape_id = trip_shape_id(records, trip);
    if (route_id.empty() || shape_id.empty()) continue;
    labels[shape_id].insert(label_or_id(maps, route_id));
  }
  maps.route_labels_by_shape.reserve(labels.size());
  for (const auto& [shape_id, set] : labels)
    maps.route_labels_by_shape.emplace(shape_id,
                                       std::vector<std::string_view>(set.begin(), set.end()));
}


void build_trip_shapes(const JobInput& input, RemainingMaps& maps) {
  const auto& index = input.stop_times;
  const auto& pool = input.records.trip_intern.shape_id_pool;
  maps.first_trip = index.trips.data();
  maps.shape_by_trip.assign(index.trips.size(), std::nullopt);
  for (const auto& trip : input.records.trips) {
    if (trip.shape_id_idx == 0 || trip.shape_id_idx >= pool.size()) continue;
    const auto position = index.trip_positions.find(trip.trip_id);
    if (position != index.trip_positions.end())
      maps.shape_by_trip[position->second] = trip_shape_id(input.records, trip);
  }
}

void build_trips_by_id(const JobInput& input, RemainingMaps& maps) {
  maps.trips_by_id.reserve(input.stop_times.trips.size());
  for (const auto& trip : input.stop_times.trips) maps.trips_by_id.push_back(&trip);
  std::sort(maps.trips_by_id.begin(), maps.trips_by_id.end(),
            [](const TripRows* a, const TripRows* b) { return a->trip_id < b->trip_id; });
}

}  // namespace

RemainingMaps build_maps(const JobInput& input) {
  // Each part fills maps of its own, so the parts run side by side.
  RemainingMaps maps;
  maps.stop_coords = &input.measured_shapes.stop_coords;
  const std::function<void()> parts[] = {
      [&] { build_stop_lines(input, maps); },  [&] { build_stop_names(input, maps); },
      [&] { build_trip_maps(input, maps); },   [&] { build_departures_and_types(input, maps); },
      [&] { build_route_and_shape_maps(input, maps); },
      [&] { build_trip_shapes(input, maps); }, [&] { build_trips_by_id(input, maps); }};
  gtfs_platform::worker_pool::run_all(parts);
  return maps;
}

const LatLon* RemainingMaps::coords_of_row(std::uint32_t stop_idx) const {
  const std::size_t i = stop_idx < stop_coords->size() ? stop_idx : stop_coords->size() - 1;
  const auto& position = (*stop_coords)[i];
  return position ? &*position : nullptr;
}

std::uint32_t stop_key(const StopTimesIndex& index, std::uint32_t stop_idx) {
  return index.stop_id_of(stop_idx).empty() ? kEmptyStopKey : stop_idx;
}

std::string shape_route_prefix(const RemainingMaps& maps, std::string_view shape_id) {
  const auto it = maps.route_labels_by_shape.find(shape_id);
  if (it == maps.route_labels_by_shape.end() || it->second.empty()) return {};
  return fmt::format("[{}] kodlu {} ait ", fmt::join(it->second, ", "),
                     it->second.size() == 1 ? "hatta" : "hatlara");
}

std::string_view label_or_id(const RemainingMaps& maps, std::string_view route_id) {
  const auto it = maps.label_by_route.find(route_id);
  return it == maps.label_by_route.end() ? route_id : it->second;
}

std::string_view route_or_trip(const RemainingMaps& maps, std::string_view trip_id) {
  const auto it = maps.route_by_trip.find(trip_id);
  return it == maps.route_by_trip.end() ? trip_id : it->second;
}

std::string first_departure_label(const RemainingMaps& maps, std::string_view trip_id) {
  const auto it = maps.first_departure_by_trip.find(trip_id);
  if (it == maps.first_departure_by_trip.end()) return {};
  return fmt::format(" {:02}:{:02}", it->second.hours, it->second.minutes);
}

void RemainingJob::emit(Finding finding, std::optional<gtfs_core::notice::Details> details) {
  notices.push_back(make(std::move(finding), std::move(details)));
}

gtfs_core::Notice RemainingJob::make(Finding finding,
                                     std::optional<gtfs_core::notice::Details> details) {
  auto notice = k6_notice(counter, std::move(finding));
  if (details) notice.details = std::move(details);
  return notice;
}

double RemainingJob::stop_shape_threshold_km(std::string_view shape_id) const {
  return (is_rail_shape(shape_id) ? in.config.stop_far_from_shape_m_rail
                                  : in.config.stop_far_from_shape_m) /
         kMetresPerKm;
}

}  // namespace gtfs_pipeline::k6_analytics::remaining
