#pragma once
// The lookup maps of the remaining analytics job, built once before the jobs
// start, and the context every group of the job reads and appends its
// notices through.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "core/notice.hpp"
#include "pipeline/k6_analytics/job_inputs.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"

namespace gtfs_pipeline::k6_analytics::remaining {

template <typename Value>
using TextMap = absl::flat_hash_map<std::string_view, Value>;
using TextSet = absl::flat_hash_set<std::string_view>;

struct ClockTime {
  std::uint32_t hours = 0;  // not reduced modulo 24
  std::uint32_t minutes = 0;
  std::uint32_t seconds = 0;
};

// Texts are views of the records; a later record with the same key replaces
// an earlier one unless stated.
struct RemainingMaps {
  // The position of each stop_id of the stop-times pool, by stop index, and
  // last that of the empty stop_id: the measured shapes' stop positions, to
  // which whoever builds the maps points it.
  const std::vector<std::optional<LatLon>>* stop_coords = nullptr;
  TextMap<std::uint64_t> line_by_stop;
  TextMap<std::string_view> name_by_stop;
  TextMap<std::string_view> route_by_trip;
  TextMap<std::uint32_t> type_by_route;
  TextMap<ClockTime> first_departure_by_trip;
  TextMap<std::string_view> label_by_route;
  // Present only when every trip of the shape has the same direction_id.
  TextMap<std::optional<std::uint32_t>> direction_by_shape;
  // Present only when every trip of the shape has the same route_id.
  TextMap<std::optional<std::string_view>> route_label_by_shape;
  // Labels of the routes of a shape's trips, sorted by bytes.
  TextMap<std::vector<std::string_view>> route_labels_by_shape;
  // The shape_id of each trip of the stop-times index, by its position there:
  // that of the last trips.txt record of the trip with a shape_id in the pool.
  std::vector<std::optional<std::string_view>> shape_by_trip;
  const TripRows* first_trip = nullptr;  // the index's trips, for positions
  std::vector<const TripRows*> trips_by_id;  // by trip_id bytes

  // The position of a stop_times row's stop, or nullptr.
  const LatLon* coords_of_row(std::uint32_t stop_idx) const;
  // The shape_id of a trip of the stop-times index, if any.
  std::optional<std::string_view> shape_of(const TripRows& trip) const {
    return shape_by_trip.empty() ? std::nullopt : shape_by_trip[&trip - first_trip];
  }
};

// One number per distinct stop_id of stop_times rows: the stop index, or
// kEmptyStopKey for rows whose stop_id reads as the empty text.
inline constexpr std::uint32_t kEmptyStopKey = 0xFFFFFFFF;
std::uint32_t stop_key(const StopTimesIndex& index, std::uint32_t stop_idx);

// What building the maps reads.
struct RemainingSources {
  const k2::EntityRecords& records;
  const StopTimesIndex& stop_times;
};

// Every map but stop_coords.
RemainingMaps build_maps(const RemainingSources& input);

// "[10, 2] kodlu hatlara ait " of a shape's route labels; empty without any.
std::string shape_route_prefix(const RemainingMaps& maps, std::string_view shape_id);

// The route label of a route_id: label_by_route, else the route_id itself.
std::string_view label_or_id(const RemainingMaps& maps, std::string_view route_id);

// A trip's route_id from route_by_trip, else the trip_id itself.
std::string_view route_or_trip(const RemainingMaps& maps, std::string_view trip_id);

// " HH:MM" of the trip's first departure, else the empty text.
std::string first_departure_label(const RemainingMaps& maps, std::string_view trip_id);

// What a group reads and where it appends its notices.
struct RemainingJob {
  const JobInput& in;
  const RemainingMaps& maps;
  JobNotices& notices;
  std::uint32_t& counter;

  // Builds the notice with the job's counter and appends it.
  void emit(Finding finding, std::optional<gtfs_core::notice::Details> details = std::nullopt);
  // Builds the notice with the job's counter without appending it.
  gtfs_core::Notice make(Finding finding,
                         std::optional<gtfs_core::notice::Details> details = std::nullopt);

  bool is_rail_shape(std::string_view shape_id) const {
    return in.rail.shape_ids.contains(shape_id);
  }
  // The stop-to-shape threshold of a shape, in kilometres.
  double stop_shape_threshold_km(std::string_view shape_id) const;
};

// Shape_id of a trip from the pool; empty for index 0 or past the pool.
std::string_view trip_shape_id(const k2::EntityRecords& records, const k2::trips::TripRecord& trip);
std::string_view trip_route_id(const k2::EntityRecords& records, const k2::trips::TripRecord& trip);

// A shape point's place in the shapes' shape_id pool. The pool holds each
// shape_id once, except that the empty one may stand at a second place; it
// and points outside the pool join place 0 (the empty shape_id).
std::uint32_t shape_place(const k2::EntityRecords& records, std::uint32_t shape_index);
// The place of every shape_id of that pool but the empty one.
TextMap<std::uint32_t> shape_places(const k2::EntityRecords& records);

// A stop's parent_station, trimmed; nothing when the column is absent or blank.
std::optional<std::string_view> parent_of(const k2::stops::StopRecord& stop);
// location_type absent or 0.
bool is_platform(const k2::stops::StopRecord& stop);
// stop_name when present, else stop_id.
std::string_view display_name(const k2::stops::StopRecord& stop);

// Great-circle distance in kilometres.
double great_circle_km(const LatLon& a, const LatLon& b);

}  // namespace gtfs_pipeline::k6_analytics::remaining
