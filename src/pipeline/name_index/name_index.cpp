/*
 * Fills a NameIndex from the entity records in four passes: stop and route names, trip attributes
 * with shape and route relations, each trip's first departure and stop sequence, and the ordered
 * points of each shape. build_name_index first decides whether shape coordinates are skipped and
 * whether a Selection narrows what is kept. The trip and stop-time passes then consult that
 * Selection. Texts are copied into the index as std::string, while the dedup sets hold views into
 * the records for one pass only.
 */
#include "pipeline/name_index/name_index.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <absl/container/flat_hash_set.h>

#include "pipeline/name_index/selection.hpp"

namespace gtfs_pipeline::name_index {
namespace {

using gtfs_core::result::NameIndex;
using k2::trips::pooled;

constexpr std::uint32_t kSecondsPerHour = 3600;
constexpr std::uint32_t kSecondsPerMinute = 60;
constexpr std::uint32_t kHoursPerDay = 24;
constexpr std::uint32_t kOutboundDirection = 0;
constexpr std::uint32_t kInboundDirection = 1;
constexpr std::string_view kOutboundLabel = "Gidiş";
constexpr std::string_view kInboundLabel = "Dönüş";

std::string two_digits(std::uint32_t v) {
  return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

// "HH:MM" of a time of the service day, hours modulo 24, seconds dropped.
std::string clock_time(std::uint32_t seconds) {
  // Example: 90300 seconds is hour 25, written 01, plus 300 seconds past the hour, minute 05,
  // giving "01:05".
  return two_digits(seconds / kSecondsPerHour % kHoursPerDay) + ":" +
         two_digits(seconds % kSecondsPerHour / kSecondsPerMinute);
}

// Only direction 0 and 1 get a label; any other value or a missing direction yields an empty view,
// which still takes part in the shape-route dedup below.
std::string_view direction_label(const std::optional<std::uint32_t>& direction) {
  if (direction == kOutboundDirection) return kOutboundLabel;
  if (direction == kInboundDirection) return kInboundLabel;
  return {};
}

void add_stops_and_routes(const k2::EntityRecords& records, NameIndex& index) {
  for (const auto& stop : records.stops) {
    // insert_or_assign lets a later record with the same id overwrite an earlier one; coordinates
    // are kept only when both latitude and longitude are present.
    if (stop.stop_name) index.stops.insert_or_assign(stop.stop_id, *stop.stop_name);
    if (stop.stop_lat && stop.stop_lon)
      index.stop_coords.insert_or_assign(stop.stop_id, std::pair{*stop.stop_lat, *stop.stop_lon});
  }
  for (const auto& route : records.routes) {
    // The short name wins whenever it is present, even if empty; the long name is used only when
    // the short one is absent.
    if (route.route_short_name)
      index.routes.insert_or_assign(route.route_id, *route.route_short_name);
    else if (route.route_long_name)
      index.routes.insert_or_assign(route.route_id, *route.route_long_name);
  }
}

void add_trips(const k2::EntityRecords& records, const Selection& selection, NameIndex& index) {
  const auto& intern = records.trip_intern;
  absl::flat_hash_set<std::tuple<std::string_view, std::string_view, std::string_view>>
      shape_route_seen;
  absl::flat_hash_set<std::pair<std::string_view, std::string_view>> route_shape_seen;
  for (const auto& trip : records.trips) {
    const std::string_view route = pooled(intern.route_id_pool, trip.route_id_idx);
    const auto shape = trip_shape(records, trip);
    if (selection.trip_passes(trip.trip_id)) {
      // Index 0 means no headsign, and an index past the pool is skipped rather than read.
      if (trip.trip_headsign_idx != 0 && trip.trip_headsign_idx < intern.trip_headsign_pool.size())
        index.trips.insert_or_assign(trip.trip_id,
                                     intern.trip_headsign_pool[trip.trip_headsign_idx]);
      index.trip_routes.insert_or_assign(trip.trip_id, std::string(route));
      if (trip.direction_id)
        index.trip_directions.insert_or_assign(trip.trip_id, std::to_string(*trip.direction_id));
      if (shape) index.trip_shapes.insert_or_assign(trip.trip_id, std::string(*shape));
    }
    // Shape relations are gated by the shape alone: a trip that fails the selection still
    // contributes its route and direction label when its shape passes.
    if (!shape || !selection.shape_passes(*shape)) continue;
    const std::string_view label = direction_label(trip.direction_id);
    // Each (shape, route, label) triple is recorded once, in the order trips first show it;
    // try_emplace below keeps the first passing trip per shape.
    if (shape_route_seen.emplace(*shape, route, label).second)
      index.shape_routes[std::string(*shape)].emplace_back(std::string(route), std::string(label));
    if (selection.trip_passes(trip.trip_id))
      index.shape_trips.try_emplace(std::string(*shape), trip.trip_id);
    if (route_shape_seen.emplace(route, *shape).second)
      index.route_shapes[std::string(route)].emplace_back(*shape);
  }
}

void add_stop_times(const k2::EntityRecords& records, const Selection& selection,
                    NameIndex& index) {
  const auto& st = records.stop_times_index;
  for (const auto& [trip_id, range] : st.trip_ranges) {
    if (!selection.trip_passes(trip_id)) continue;
    // An end past the table is clamped to its size; an empty range sets no first departure but
    // still creates an empty stop list through operator[] below.
    const std::size_t end = std::min<std::size_t>(range.second, st.rows.size());
    if (range.first < end && k2::stop_times::usable_time(st.rows[range.first].departure))
      index.trip_first_dep.insert_or_assign(std::string(trip_id),
                                            clock_time(st.rows[range.first].departure));
    auto& stops = index.trip_stops[std::string(trip_id)];
    for (std::size_t i = range.first; i < end; ++i) {
      const auto idx = st.rows[i].stop_idx;
      if (idx == k2::stop_times::kNoStop) continue;
      const std::string_view stop = k2::stop_times::stop_text(st, idx).value_or(std::string_view());
      // Consecutive repeats of one stop collapse, so A, A, B becomes A, B; a stop index without
      // text adds an empty name.
      if (stops.empty() || stops.back() != stop) stops.emplace_back(stop);
    }
  }
}

void add_shape_coords(const k2::EntityRecords& records, NameIndex& index) {
  struct Point {
    std::string_view shape_id;
    std::uint32_t sequence;
    double lat;
    double lon;
  };
  std::vector<Point> points;
  for (const auto& p : records.shapes) {
    // Points lacking a coordinate are dropped; a shape index outside shape_ids files the point
    // under the empty id, and a missing sequence sorts as 0.
    if (std::isnan(p.shape_pt_lat) || std::isnan(p.shape_pt_lon)) continue;
    const std::string_view shape_id = p.shape_index < records.shape_ids.size()
                                          ? std::string_view(records.shape_ids[p.shape_index])
                                          : std::string_view();
    const std::uint32_t sequence =
        p.shape_pt_sequence == k2::shapes::kNoSequence ? 0 : p.shape_pt_sequence;
    points.push_back({shape_id, sequence, p.shape_pt_lat, p.shape_pt_lon});
  }
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
    return std::tie(a.shape_id, a.sequence) < std::tie(b.shape_id, b.sequence);
  });
  std::vector<gtfs_core::result::Coord>* list = nullptr;
  std::string_view current;
  for (const auto& p : points) {
    // After the stable sort each shape's points are contiguous, so the map is looked up once per
    // shape and points go in by sequence, ties in file order.
    if (!list || p.shape_id != current) {
      current = p.shape_id;
      list = &index.shape_coords[std::string(current)];
    }
    list->emplace_back(p.lat, p.lon);
  }
}

}  // namespace

NameIndex build_name_index(const NameIndexInput& input) {
  const auto& records = input.records;
  NameIndex index;
  // Coordinates are deferred for any large feed and for any feed with at least
  // kDeferredShapePoints points; only a large feed is narrowed, and a default Selection lets
  // everything pass.
  index.map_data_deferred = input.large_feed || records.shapes.size() >= kDeferredShapePoints;
  const Selection selection =
      input.large_feed ? select_referenced(records, input.final_notices) : Selection{};
  add_stops_and_routes(records, index);
  add_trips(records, selection, index);
  add_stop_times(records, selection, index);
  if (!index.map_data_deferred) add_shape_coords(records, index);
  return index;
}

}  // namespace gtfs_pipeline::name_index
