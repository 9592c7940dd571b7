/*
 * Builds the lookup maps that the remaining analytics job reads, and holds the small helpers its
 * groups share. build_maps runs nine builders at once on the worker pool. Each builder fills its
 * own fields of one RemainingMaps from the entity records and the stop-times index, and each later
 * entry for a key replaces an earlier one. The shape builders count and group trips by their
 * integer places in the trips' pools and turn places into text only when they write the maps.
 * build_maps leaves stop_coords unset, and coords_of_row reads through it, so the caller must
 * point stop_coords at the position table before any group uses coords_of_row. The lookup helpers
 * fall back to the key itself when a map has no entry, and RemainingJob builds every notice
 * through k6_notice with the counter it shares.
 */
#include "pipeline/k6_analytics/remaining_analytics/remaining_maps.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/stop_times/stop_times_index.hpp"
#include "platform/text_order_key.hpp"
#include "platform/haversine.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics::remaining {
namespace {

constexpr double kMetresPerKm = 1000.0;

}  // namespace

std::string_view trip_shape_id(const k2::EntityRecords& records,
                               const k2::trips::TripRecord& trip) {
  // A shape_id_idx of 0 means the trip names no shape, so an empty view comes back without reading
  // the pool.
  if (trip.shape_id_idx == 0) return {};
  return k2::trips::pooled(records.trip_intern.shape_id_pool, trip.shape_id_idx);
}

std::string_view trip_route_id(const k2::EntityRecords& records,
                               const k2::trips::TripRecord& trip) {
  return k2::trips::pooled(records.trip_intern.route_id_pool, trip.route_id_idx);
}

// A place past the shape_ids table, or one whose text is empty, collapses to 0, so every point
// without a usable shape lands in one bucket that callers can index.
std::uint32_t shape_place(const k2::EntityRecords& records, std::uint32_t shape_index) {
  return shape_index < records.shape_ids.size() && !records.shape_ids[shape_index].empty()
             ? shape_index
             : 0;
}

// The empty shape_id is left out, so looking up the empty text finds nothing; if a text stood at
// two places, emplace would keep the first.
TextMap<std::uint32_t> shape_places(const k2::EntityRecords& records) {
  TextMap<std::uint32_t> places;
  places.reserve(records.shape_ids.size());
  for (std::uint32_t i = 0; i < records.shape_ids.size(); ++i)
    if (!records.shape_ids[i].empty()) places.emplace(records.shape_ids[i], i);
  return places;
}

std::optional<std::string_view> parent_of(const k2::stops::StopRecord& stop) {
  // An absent column and a value that is blank after trimming both give nullopt.
  const auto parent = k2::common::get_trimmed_field(stop.row_map, "parent_station");
  if (!parent || parent->empty()) return std::nullopt;
  return parent;
}

bool is_platform(const k2::stops::StopRecord& stop) {
  // A stop with no location_type counts the same as one with type 0.
  return !stop.location_type || *stop.location_type == 0;
}

std::string_view display_name(const k2::stops::StopRecord& stop) {
  return stop.stop_name ? std::string_view(*stop.stop_name) : std::string_view(stop.stop_id);
}

double great_circle_km(const LatLon& a, const LatLon& b) {
  // The pair is read as latitude first and longitude second, the same order nearest_on_shape uses.
  return gtfs_platform::haversine_km(a.first, a.second, b.first, b.second);
}

namespace {

void build_stop_lines(const RemainingSources& input, RemainingMaps& maps) {
  const auto& records = input.records;
  maps.line_by_stop.reserve(records.stops.size());
  // If a stop_id repeats, the last stop record's line wins.
  for (const auto& stop : records.stops)
    maps.line_by_stop.insert_or_assign(stop.stop_id, stop.line);
}

void build_stop_names(const RemainingSources& input, RemainingMaps& maps) {
  maps.name_by_stop.reserve(input.records.stops.size());
  // Stops without a stop_name add nothing, so lookups for them miss and callers fall back to the
  // id.
  for (const auto& stop : input.records.stops)
    if (stop.stop_name) maps.name_by_stop.insert_or_assign(stop.stop_id, *stop.stop_name);
}

void build_trip_maps(const RemainingSources& input, RemainingMaps& maps) {
  const auto& records = input.records;
  maps.route_by_trip.reserve(records.trips.size());
  // The route_id is read from the trip pool by the trip's route place.
  for (const auto& trip : records.trips)
    maps.route_by_trip.insert_or_assign(trip.trip_id, trip_route_id(records, trip));
}

void build_departures_and_types(const RemainingSources& input, RemainingMaps& maps) {
  for (const auto& route : input.records.routes)
    if (route.route_type) maps.type_by_route.insert_or_assign(route.route_id, *route.route_type);
  // This walks the stop-times index, not trips.txt, and reads only the first row; if that row has
  // no usable departure, the trip gets no entry even when later rows have one.
  for (const auto& trip : input.stop_times.trips) {
    if (trip.rows.empty()) continue;
    const std::uint32_t s = trip.rows.front().departure;
    if (!k2::stop_times::usable_time(s)) continue;
    // Hours are not wrapped. For example, with 3600 seconds to the hour and 60 to the minute,
    // 90061 s gives 25:01:01.
    maps.first_departure_by_trip.insert_or_assign(
        trip.trip_id, ClockTime{s / kSecondsPerHour, s % kSecondsPerHour / kSecondsPerMinute,
                                s % kSecondsPerMinute});
  }
}

// route_id -> route label; a later record of a route_id wins.
TextMap<std::string_view> route_label_map(const RemainingSources& input) {
  TextMap<std::string_view> labels;
  labels.reserve(input.records.routes.size());
  for (const auto& route : input.records.routes)
    labels.insert_or_assign(route.route_id, route_label_of(route));
  return labels;
}

// The trips' shapes and routes by their places in the trips' pools: a pool
// holds each text once, the empty text at 0, so equal places mean equal texts.
struct PooledTrips {
  // This holds a reference, so a PooledTrips must not outlive the records it was built from.
  const k2::EntityRecords& records;
  // The shape's place, 0 for none.
  std::uint32_t shape_of(const k2::trips::TripRecord& trip) const {
    // A place outside the pool falls back to 0, which keeps the vector lookups in the builders
    // below in range.
    return trip.shape_id_idx < records.trip_intern.shape_id_pool.size() ? trip.shape_id_idx : 0;
  }
  // The route's place, 0 for the empty route_id.
  std::uint32_t route_of(const k2::trips::TripRecord& trip) const {
    return trip.route_id_idx < records.trip_intern.route_id_pool.size() ? trip.route_id_idx : 0;
  }
  std::string_view shape_text(std::uint32_t shape) const {
    return records.trip_intern.shape_id_pool[shape];
  }
  // The route label of every place of the route pool: label_or_id of its text.
  std::vector<std::string_view> route_labels(const TextMap<std::string_view>& labels) const {
    std::vector<std::string_view> by_place;
    by_place.reserve(records.trip_intern.route_id_pool.size());
    for (const auto& route_id : records.trip_intern.route_id_pool) {
      const auto it = labels.find(route_id);
      // A route_id with no routes.txt record keeps its own text, so every pool place has a label
      // and entry i matches place i.
      by_place.push_back(it == labels.end() ? std::string_view(route_id) : it->second);
    }
    return by_place;
  }
};

// direction_by_shape and route_label_by_shape.
void build_shape_directions(const RemainingSources& input, RemainingMaps& maps) {
  const PooledTrips pooled{input.records};
  // By shape place: whether any trip names it, its one direction and its one route.
  constexpr std::uint32_t kMixed = 0xFFFFFFFF;
  struct ShapeTrips {
    bool named = false;
    std::optional<std::uint32_t> direction;
    std::uint32_t route = 0;  // kMixed once two routes differ
  };
  // The vector is sized to the shape pool so that shape_of's places index it directly; place 0 is
  // never filled because of the skip below.
  std::vector<ShapeTrips> shapes(input.records.trip_intern.shape_id_pool.size());
  std::size_t named = 0;
  for (const auto& trip : input.records.trips) {
    const std::uint32_t s = pooled.shape_of(trip);
    if (s == 0) continue;
    auto& shape = shapes[s];
    const std::uint32_t route = pooled.route_of(trip);
    // The first trip of a shape seeds its direction and route, and later trips can only narrow
    // them.
    if (!shape.named) {
      shape = ShapeTrips{true, trip.direction_id, route};
      ++named;
      continue;
    }
    // The direction survives only when both the stored direction and this trip's direction_id are
    // present and equal. Once reset, it stays reset. For example, trips with directions 0, 0, 1
    // leave 0 and then nothing.
    if (!(shape.direction && trip.direction_id && *shape.direction == *trip.direction_id))
      shape.direction.reset();
    // A route place is always below the pool size, so once a shape is kMixed no later route can
    // match it and the shape stays mixed.
    if (shape.route != route) shape.route = kMixed;
  }
  const auto labels = pooled.route_labels(route_label_map(input));
  maps.direction_by_shape.reserve(named);
  maps.route_label_by_shape.reserve(named);
  for (std::uint32_t s = 0; s < shapes.size(); ++s) {
    const auto& shape = shapes[s];
    if (!shape.named) continue;
    maps.direction_by_shape.emplace(pooled.shape_text(s), shape.direction);
    std::optional<std::string_view> label;
    // Place 0, the empty route_id, still gets a label here: labels[0], the text found for place 0.
    if (shape.route != kMixed) label = labels[shape.route];
    maps.route_label_by_shape.emplace(pooled.shape_text(s), label);
  }
}

// route_labels_by_shape.
void build_shape_route_labels(const RemainingSources& input, RemainingMaps& maps) {
  const PooledTrips pooled{input.records};
  // The (shape, route) places of the trips with both, each pair once.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  // Unlike build_shape_directions, this also drops trips whose route place is 0.
  pairs.reserve(input.records.trips.size());
  for (const auto& trip : input.records.trips) {
    const std::uint32_t s = pooled.shape_of(trip);
    const std::uint32_t route = pooled.route_of(trip);
    if (s != 0 && route != 0) pairs.emplace_back(s, route);
  }
  // Sorting and then unique leaves each (shape, route) pair once and groups each shape's pairs
  // together for the loop below.
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  const auto labels = pooled.route_labels(route_label_map(input));
  std::vector<std::string_view> shape_labels;
  // The inner loop advances i over one run of equal shape places, and the outer loop takes up the
  // next run.
  for (std::size_t i = 0; i < pairs.size();) {
    const std::uint32_t s = pairs[i].first;
    shape_labels.clear();
    for (; i < pairs.size() && pairs[i].first == s; ++i)
      shape_labels.push_back(labels[pairs[i].second]);
    std::sort(shape_labels.begin(), shape_labels.end());
    // Two routes can share a label, so the labels are deduplicated by bytes. For example, labels
    // "10", "2", "10" become ["10", "2"].
    shape_labels.erase(std::unique(shape_labels.begin(), shape_labels.end()), shape_labels.end());
    maps.route_labels_by_shape.emplace(pooled.shape_text(s), shape_labels);
  }
}

void build_trip_shapes(const RemainingSources& input, RemainingMaps& maps) {
  const auto& index = input.stop_times;
  const auto& pool = input.records.trip_intern.shape_id_pool;
  // shape_of finds a slot as &trip - first_trip, so the index's trips vector must not be
  // reallocated while these maps are in use.
  maps.first_trip = index.trips.data();
  maps.shape_by_trip.assign(index.trips.size(), std::nullopt);
  for (const auto& trip : input.records.trips) {
    // A trip with no shape, or with a place outside the pool, keeps nullopt; a later trips.txt
    // record with the same trip_id overwrites an earlier one's slot.
    if (trip.shape_id_idx == 0 || trip.shape_id_idx >= pool.size()) continue;
    // A trip that has no stop_times rows has no position in the index and is dropped.
    const auto position = index.trip_positions.find(trip.trip_id);
    if (position != index.trip_positions.end())
      maps.shape_by_trip[position->second] = trip_shape_id(input.records, trip);
  }
}

void build_trips_by_id(const RemainingSources& input, RemainingMaps& maps) {
  // Sorted by (first bytes, trip) so that most comparisons read no text.
  std::vector<std::pair<std::uint64_t, const TripRows*>> keyed;
  keyed.reserve(input.stop_times.trips.size());
  for (const auto& trip : input.stop_times.trips)
    keyed.emplace_back(gtfs_platform::leading_bytes_key(trip.trip_id), &trip);
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    // The full trip_id is compared only when the two keys are equal. The resulting order is the
    // order in which check_reversed_shapes visits trips.
    return a.first != b.first ? a.first < b.first : a.second->trip_id < b.second->trip_id;
  });
  maps.trips_by_id.reserve(keyed.size());
  for (const auto& [key, trip] : keyed) maps.trips_by_id.push_back(trip);
}

}  // namespace

RemainingMaps build_maps(const RemainingSources& input) {
  // Each part fills maps of its own, so the parts run side by side.
  RemainingMaps maps;
  // Every lambda captures input and maps by reference and writes only its own fields;
  // label_by_route is filled directly here.
  const std::function<void()> parts[] = {
      [&] { build_stop_lines(input, maps); },  [&] { build_stop_names(input, maps); },
      [&] { build_trip_maps(input, maps); },   [&] { build_departures_and_types(input, maps); },
      [&] { maps.label_by_route = route_label_map(input); },
      [&] { build_shape_directions(input, maps); },
      [&] { build_shape_route_labels(input, maps); },
      [&] { build_trip_shapes(input, maps); }, [&] { build_trips_by_id(input, maps); }};
  gtfs_platform::worker_pool::for_each_index(std::size(parts), [&](std::size_t i) { parts[i](); });
  return maps;
}

const LatLon* RemainingMaps::coords_of_row(std::uint32_t stop_idx) const {
  // An index at or past the end of the table reads its last entry, which the header gives as the
  // empty stop_id's position. For example, with 5 entries, stop_idx 7 reads entry 4.
  const std::size_t i = stop_idx < stop_coords->size() ? stop_idx : stop_coords->size() - 1;
  const auto& position = (*stop_coords)[i];
  return position ? &*position : nullptr;
}

std::uint32_t stop_key(const StopTimesIndex& index, std::uint32_t stop_idx) {
  // Every row whose stop_id is empty shares one key, so caches keyed by stop_key project them only
  // once.
  return index.stop_id_of(stop_idx).empty() ? kEmptyStopKey : stop_idx;
}

std::string shape_route_prefix(const RemainingMaps& maps, std::string_view shape_id) {
  const auto it = maps.route_labels_by_shape.find(shape_id);
  if (it == maps.route_labels_by_shape.end() || it->second.empty()) return {};
  // The labels are already sorted and deduplicated; their count picks between the singular and
  // plural wording.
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
  // Seconds are dropped, and hours of 24 or more print as they are, for example " 25:01".
  return fmt::format(" {:02}:{:02}", it->second.hours, it->second.minutes);
}

void RemainingJob::emit(Finding finding, std::optional<gtfs_core::notice::Details> details) {
  notices.push_back(make(std::move(finding), std::move(details)));
}

gtfs_core::Notice RemainingJob::make(Finding finding,
                                     std::optional<gtfs_core::notice::Details> details) {
  // k6_notice gets the job's counter reference, so every RemainingJob built over the same counter
  // feeds the same numbering.
  auto notice = k6_notice(counter, std::move(finding));
  // A notice keeps whatever details k6_notice gave it unless details are passed in here.
  if (details) notice.details = std::move(details);
  return notice;
}

double RemainingJob::stop_shape_threshold_km(std::string_view shape_id) const {
  // Shapes in in.rail use the rail distance, and the metres are divided into kilometres. For
  // example, 300 m gives 0.3 km.
  return (is_rail_shape(shape_id) ? in.config.stop_far_from_shape_m_rail
                                  : in.config.stop_far_from_shape_m) /
         kMetresPerKm;
}

}  // namespace gtfs_pipeline::k6_analytics::remaining
