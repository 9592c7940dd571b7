#pragma once
// What the speed and duration rules share: the job's lookup tables, the
// values of the trip being checked, and the state kept across trips.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>

#include "core/notice.hpp"
#include "pipeline/k6_analytics/job_inputs.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/shape_measures.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"

namespace gtfs_pipeline::k6_analytics {

template <typename Value>
using TextMap = absl::flat_hash_map<std::string_view, Value>;

// Route type given to trips whose route is unknown (bus).
inline constexpr std::uint32_t kDefaultRouteType = 3;

using gtfs_config::max_speed_kmh;

// A trip whose route type was found only after trimming white space, and the
// file whose identifier carried it.
struct WhitespaceJoin {
  std::uint32_t route_type = kDefaultRouteType;
  std::string_view file;
};

// What trips.txt says of a trip (the last record of a trip_id wins; the route
// type stays from an earlier record when the later one's route has none).
struct TripInfo {
  std::optional<std::uint32_t> route_type;
  std::string_view route_id;
  std::string_view direction = "-";
  std::string_view service;
  std::string_view headsign;  // empty: none
  std::string_view shape_id;  // empty: none (the last record naming one wins)
};

struct SpeedTables {
  // Position and non-empty name of the stops by stop index of the stop-times
  // index (the last stops.txt record of a stop_id that gives one), and of the
  // stop_id "" for rows without a stop.
  std::vector<std::optional<LatLon>> coords_by_stop_index;
  std::optional<LatLon> coords_without_stop;
  std::vector<std::string_view> names_by_stop_index;
  std::string_view name_without_stop;
  TextMap<TripInfo> trips;
  std::size_t trips_with_route_type = 0;
  TextMap<WhitespaceJoin> whitespace_joins;
  TextMap<std::string_view> route_labels;

  // The stop's name, else its stop_id (stop_id is that of stop_idx).
  std::string_view stop_label(std::uint32_t stop_idx, std::string_view stop_id) const;
  const std::optional<LatLon>& coords_of(std::uint32_t stop_idx) const;
};

SpeedTables build_speed_tables(const JobInput& input);
// The trips' shape_ids (TripInfo::shape_id) for the shape projection.
void build_shape_tables(const JobInput& input, SpeedTables& tables);

// The values of one trip that every rule reads.
struct TripValues {
  std::string_view trip_id;
  std::span<const CompactStopTime> rows;
  std::optional<std::uint32_t> known_route_type;  // from trips.txt and routes.txt
  std::string_view headsign;
  std::string_view shape_id;  // empty: none
  std::uint32_t route_type = kDefaultRouteType;
  double speed_limit_kmh = 0;
  std::optional<std::string_view> join_file;
  double join_speed_limit_kmh = 0;
  std::string_view route_key;
  std::string_view route_label;
  std::string_view direction_label;
  std::string_view service_label;
  std::string first_departure_label;
  std::string departure_suffix;
  std::vector<std::optional<LatLon>> row_coords;
};

void fill_trip_values(const JobInput& input, const SpeedTables& tables, const TripRows& trip,
                      TripValues& values);

// Texts of a row.
std::string sequence_text(const CompactStopTime& row);

// (route_key, direction, first stop_id, second stop_id), compared as byte texts.
using PlaceKey = std::tuple<std::string_view, std::string_view, std::string_view, std::string_view>;

struct Stm014Seg {
  std::vector<std::string_view> trips;
  std::string_view route_label;
  double limit = 0;
  std::uint64_t line = 0;
  double speed_min = 0;
  double speed_max = 0;
  std::optional<std::string_view> join_file;
  std::uint32_t seq_a = 0;
  std::uint32_t seq_b = 0;
  bool unexplained = false;
};

struct Stm061Pair {
  std::vector<std::string_view> trips;
  std::string_view route_label;
  double limit = 0;
  double dist_km = 0;
  std::uint64_t line = 0;
  double speed_min = 0;
  double speed_max = 0;
  std::uint32_t seq_a = 0;
  std::uint32_t seq_b = 0;
};

struct RepeatedTimes {
  std::string_view example_trip;
  std::uint64_t longest_run = 0;
  std::uint64_t trip_count = 0;
  std::uint64_t line = 0;
};

// Whether (line, trip) is the better example of a route's repeated times than
// (kept_line, kept_trip): a non-zero line wins over 0, then the smaller line,
// then the smaller trip_id.
inline bool better_repeated_example(std::uint64_t line, std::string_view trip,
                                    std::uint64_t kept_line, std::string_view kept_trip) {
  const auto rank = [](std::uint64_t l) { return std::pair(l == 0, l); };
  return std::tuple(rank(line), trip) < std::tuple(rank(kept_line), kept_trip);
}

// State that lives for the whole job. Ordered maps: their notices come out in
// key order.
struct SpeedJobState {
  std::vector<gtfs_core::Notice> held_stm007;
  // Great-circle distance by (stop index, stop index) of the stop-times index,
  // kNoStop for rows whose stop is outside it: many trips share a segment.
  absl::flat_hash_map<std::uint64_t, double> distance_cache;
  absl::btree_map<std::string_view, RepeatedTimes> repeated_times;
  absl::btree_map<PlaceKey, Stm014Seg> segments;
  absl::btree_map<PlaceKey, Stm061Pair> pairs;
};

// A Trip notice of stop_times.txt about the trip being checked.
Finding trip_finding(std::string_view code, const TripValues& trip,
                     std::optional<std::uint64_t> line, std::optional<std::string> field);

// Great-circle distance in km.
double distance_km(const LatLon& a, const LatLon& b);

// distance_km of the positions of two rows' stops (a at stop_a, b at stop_b),
// computed once per pair of stops.
double stop_distance_km(SpeedJobState& state, const SpeedTables& tables, std::uint32_t stop_a,
                        std::uint32_t stop_b, const LatLon& a, const LatLon& b);

}  // namespace gtfs_pipeline::k6_analytics
