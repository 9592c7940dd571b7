// SHP_017, SHP_014: stops out of order along their shape, and shape ends far from the end stops.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k2/stop_times/stop_times_index.hpp"
#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"
#include "pipeline/k6_analytics/speed_and_duration/segment_rules.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics::remaining {
namespace {

// Runs two checks of stops against their trip's shape. SHP_017 measures each stop's position along
// the shape, from shape_dist_traveled or by projecting its coordinates, and flags the first drop
// of more than 0.5 km behind the farthest point reached. The pool only marks which trips break. A
// serial pass in trip order then recomputes each marked break, skips reversed shapes and reports
// each shape and stop pair once. SHP_014 keeps, for each measured shape, the nearest first stop to
// its start and the nearest last stop to its end, and reports any end beyond the shape's
// threshold.
constexpr double kClosedEndsKm = 1.0;
// The order check passes over shapes whose ends are both closer than kClosedEndsKm and closer than
// this share of the length.
constexpr double kClosedEndsShare = 0.1;
// For a 12 km shape, a largest shape_dist_traveled of 11800 exceeds 1200, so every distance is
// multiplied by 0.001 and read as 11.8 km.
constexpr double kMetresScale = 100.0;  // distances this far beyond the length are metres
constexpr double kMetresToKm = 0.001;
// A stop counts as out of order only when it lies more than this many km behind the farthest
// position so far, so a drop of up to 0.5 km is accepted.
constexpr double kBackwardKm = 0.5;
// Number of rows examined after the suspect, and of rows listed on each side of it in the notice.
constexpr std::size_t kContextRows = 3;
constexpr double kMetresPerKm = 1000.0;
// Initial distance of a ShapeEndMatch, meaning no stop has been matched yet.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::uint32_t seq_or_zero(std::uint32_t sequence) {
  // A row with no sequence sorts as 0, so the stable sort puts it before numbered rows and keeps
  // its place among other such rows.
  return sequence == k2::stop_times::kNoSequence ? 0 : sequence;
}

using ShapeStop = std::pair<std::string_view, std::string_view>;

// The start or end template is chosen at run time, so it is passed through fmt::runtime.
constexpr std::string_view kStartMessage =
    "{}'{}' güzergah şeklinin başlangıç noktası, en yakın seferin ilk durağı '{}' (kod: '{}') "
    "konumundan "
    "{:.0f}m uzakta.";
constexpr std::string_view kEndMessage =
    "{}'{}' güzergah şeklinin bitiş noktası, en yakın seferin son durağı '{}' (kod: '{}') "
    "konumundan {:.0f}m "
    "uzakta.";

struct ShapeEndMatch {
  std::string_view stop_id;
  // Stays infinite while no row with coordinates has been considered, and check_shape_ends uses
  // this to leave the shape out.
  double distance = kInfinity;
  std::string_view trip_id;
};

}  // namespace

namespace {

// Trips whose stop order one task of the pool checks.
constexpr std::size_t kTripsPerRun = 256;

// The first row (in sequence order) that lies well behind the farthest
// position reached before it, with no row just after it ahead of that.
struct OrderBreak {
  // Index into the sorted rows, the suspect's position in km, and the farthest position reached
  // before it.
  std::size_t suspect = 0;
  double suspect_position = 0;
  double prev = 0;
};

// The break of a trip along its shape, if the trip's stops have one; `rows`
// receives the trip's rows by sequence.
std::optional<OrderBreak> find_order_break(const RemainingJob& job, const TripRows& trip,
                                           const ShapeAlong& along,
                                           std::vector<CompactStopTime>& rows) {
  const auto& maps = job.maps;
  const MeasuredShape& shape = *along.shape;
  const double length = shape.measures.cum_km.back();
  const double ends = along.ends_km;
  // Both conditions must hold: a 20 km shape with ends_km 0.5 is skipped, while a 3 km shape with
  // 0.5 is checked because 0.3 is not above 0.5.
  if (ends < kClosedEndsKm && kClosedEndsShare * length > ends) return std::nullopt;
  // Rows by sequence; they mostly come in that order already, and a stable
  // sort of sorted rows is a copy.
  const auto by_sequence = [](const CompactStopTime& a, const CompactStopTime& b) {
    return seq_or_zero(a.stop_sequence) < seq_or_zero(b.stop_sequence);
  };
  // rows is reused by the caller across trips; assign replaces its contents.
  rows.assign(trip.rows.begin(), trip.rows.end());
  if (!std::is_sorted(rows.begin(), rows.end(), by_sequence))
    std::stable_sort(rows.begin(), rows.end(), by_sequence);

  const auto with_distance =
      std::count_if(rows.begin(), rows.end(),
                    [](const CompactStopTime& r) { return !std::isnan(r.shape_dist_traveled); });
  // A trip with distances on only some of its rows is not judged at all; either all rows carry
  // shape_dist_traveled or none do.
  if (with_distance != 0 && static_cast<std::size_t>(with_distance) != rows.size())
    return std::nullopt;
  const bool distance_mode = with_distance != 0;
  double scale = 1.0;
  if (distance_mode) {
    double m = 0.0;
    for (const auto& r : rows) m = std::max(m, static_cast<double>(r.shape_dist_traveled));
    if (m > kMetresScale * length) scale = kMetresToKm;
  }
  const auto& measured = job.in.measured_shapes;

  // prev starts at -1, so the first stop cannot trigger a break unless its position is below -1.5
  // km.
  double prev = -1.0;
  std::size_t suspect = rows.size();
  double suspect_position = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    double position = 0;
    if (distance_mode) {
      position = rows[i].shape_dist_traveled * scale;
    } else {
      const LatLon* at = maps.coords_of_row(rows[i].stop_idx);
      // In coordinate mode, a row without coordinates is skipped and leaves prev unchanged.
      if (at == nullptr) continue;
      position = stop_km_along(shape, measured.slot_of(rows[i].stop_idx), *at);
    }
    // e.g. with prev at 3.2 km and a position of 2.6 km, 2.6 < 2.7, so the row becomes the
    // suspect; only the first such row is kept.
    if (position < prev - kBackwardKm) {
      suspect = i;
      suspect_position = position;
      break;
    }
    // prev is the running maximum, so one far stop raises the bar for every later one.
    prev = std::max(prev, position);
  }
  if (suspect == rows.size()) return std::nullopt;

  // Up to three rows after the suspect, or fewer at the end of the trip.
  const std::size_t after_end = std::min(rows.size(), suspect + 1 + kContextRows);
  bool stray = false;
  for (std::size_t i = suspect + 1; i < after_end && !stray; ++i) {
    double position = 0.0;
    if (distance_mode) {
      if (!std::isnan(rows[i].shape_dist_traveled)) position = rows[i].shape_dist_traveled * scale;
    } else if (const LatLon* at = maps.coords_of_row(rows[i].stop_idx); at != nullptr) {
      position = stop_km_along(shape, measured.slot_of(rows[i].stop_idx), *at);
    }
    // A row without a position counts as 0 km. Any following row past prev dismisses the break, so
    // a suspect is reported only when its next rows stay at or behind prev.
    stray = position > prev;
  }
  if (stray) return std::nullopt;
  return OrderBreak{suspect, suspect_position, prev};
}

}  // namespace

void check_stop_order_along_shapes(RemainingJob& job, ShapeTravel& travel) {
  const auto& maps = job.maps;
  const auto& index = job.in.stop_times;
  const auto& trips = maps.trips_by_id;
  // Which trips break their order, in runs of trips on the pool (the reversed
  // shapes are passed over below); the findings follow in trip order.
  std::vector<char> breaks(trips.size(), 0);
  // Runs of 256 trips, rounded up. Each task has its own rows buffer and writes only its own slots
  // of breaks. These are stored as char so that neighbouring slots are separate bytes rather than
  // packed bits.
  const std::size_t runs = (trips.size() + kTripsPerRun - 1) / kTripsPerRun;
  gtfs_platform::worker_pool::for_each_index(runs, [&](std::size_t r) {
    std::vector<CompactStopTime> rows;
    const std::size_t last = std::min(trips.size(), (r + 1) * kTripsPerRun);
    for (std::size_t t = r * kTripsPerRun; t < last; ++t) {
      const auto shape_id = maps.shape_of(*trips[t]);
      if (!shape_id) continue;
      // Trips without a shape or without a measured shape are never marked.
      const auto along = measure_along(job.in, *shape_id);
      if (along && find_order_break(job, *trips[t], *along, rows)) breaks[t] = 1;
    }
  });
  absl::flat_hash_set<ShapeStop> reported;
  std::vector<CompactStopTime> rows;
  for (std::size_t t = 0; t < trips.size(); ++t) {
    if (!breaks[t]) continue;
    const TripRows* trip = trips[t];
    const std::string_view shape_id = *maps.shape_of(*trip);
    // Reversed shapes are filtered only here, after the pool, so breaks may be set for trips that
    // are then passed over.
    if (travel.reversed_shapes.contains(shape_id)) continue;
    const ShapeAlong* along = shape_along(travel, job.in, shape_id);
    // The break is recomputed serially to get the sorted rows and positions for the message, this
    // time through shape_along on travel rather than measure_along.
    const auto found = find_order_break(job, *trip, *along, rows);
    const std::size_t suspect = found->suspect;
    const double suspect_position = found->suspect_position;
    const double prev = found->prev;
    const std::size_t after_end = std::min(rows.size(), suspect + 1 + kContextRows);

    const auto& bad = rows[suspect];
    const auto stop_id = index.stop_id_of(bad.stop_idx);
    // Each pair of shape and suspect stop is reported once, for the first trip in trip order that
    // hits it.
    if (!reported.insert(ShapeStop{shape_id, stop_id}).second) continue;

    // The guard keeps the index from wrapping below zero when the suspect is among the first three
    // rows.
    const std::size_t before_begin = suspect >= kContextRows ? suspect - kContextRows : 0;
    std::vector<std::string_view> ctx_a, ctx_b;
    std::vector<std::uint32_t> seq_a, seq_b;
    // ctx_a holds up to three rows after the suspect and ctx_b up to three rows before it, with
    // their sequences in seq_a and seq_b.
    for (std::size_t i = suspect + 1; i < after_end; ++i) {
      ctx_a.push_back(index.stop_id_of(rows[i].stop_idx));
      seq_a.push_back(seq_or_zero(rows[i].stop_sequence));
    }
    for (std::size_t i = before_begin; i < suspect; ++i) {
      ctx_b.push_back(index.stop_id_of(rows[i].stop_idx));
      seq_b.push_back(seq_or_zero(rows[i].stop_sequence));
    }
    // Falls back to the stop_id when the stop has no name.
    const auto name = maps.name_by_stop.find(stop_id);
    job.emit(
        Finding{.code = "SHP_017",
                .entity_type = gtfs_core::EntityType::Trip,
                .entity_id = std::string(trip->trip_id),
                .scope_key = std::string(shape_id),
                .file = "stop_times.txt",
                .line = bad.row,
                .field = "stop_sequence",
                .observed = fmt::format("{}", seq_or_zero(bad.stop_sequence)),
                .message = fmt::format(
                    "'{}' hattının{} seferinde '{}' (kod: '{}') {}. sıradaki durak güzergah sırası "
                    "bozuk — "
                    "başlangıca uzaklığı önceki durağın gerisinde ({:.0f}m < {:.0f}m).",
                    route_or_trip(maps, trip->trip_id), first_departure_label(maps, trip->trip_id),
                    name == maps.name_by_stop.end() ? stop_id : name->second, stop_id,
                    seq_or_zero(bad.stop_sequence), suspect_position * kMetresPerKm,
                    prev * kMetresPerKm),
                .remediation =
                    "Projeksiyon döngü veya aynı yolun tekrar kullanımında belirsiz olabilir. "
                    "Haritada doğrulayın; desen bilinçliyse işlem gerekmez."},
        gtfs_core::notice::Details{{"bad_stop", std::string(stop_id)},
                                   {"ctx_a", fmt::format("{}", fmt::join(ctx_a, ","))},
                                   {"ctx_b", fmt::format("{}", fmt::join(ctx_b, ","))},
                                   {"seq_a", fmt::format("{}", fmt::join(seq_a, ","))},
                                   {"seq_b", fmt::format("{}", fmt::join(seq_b, ","))},
                                   {"shape_id", std::string(shape_id)}});
  }
}

void check_shape_ends(RemainingJob& job) {
  const auto& maps = job.maps;
  const auto& index = job.in.stop_times;
  // Matches by the shape's place among the measured shapes (those of at least two points).
  const auto& measured = job.in.measured_shapes;
  // Slots follow measured.shapes; shape_ids[s] stays empty for a shape that no trip reaches.
  std::vector<std::string_view> shape_ids(measured.shapes.size());
  std::vector<ShapeEndMatch> start_matches(measured.shapes.size());
  std::vector<ShapeEndMatch> end_matches(measured.shapes.size());
  const auto consider = [&](ShapeEndMatch& match, const LatLon& end_point,
                            const CompactStopTime& row, std::string_view trip_id) {
    const LatLon* at = maps.coords_of_row(row.stop_idx);
    if (at == nullptr) return;
    const double d = great_circle_km(end_point, *at);
    // Only a strictly nearer row replaces the match, so among equally near rows the first trip
    // considered keeps it.
    if (d < match.distance) match = ShapeEndMatch{index.stop_id_of(row.stop_idx), d, trip_id};
  };
  // Trips in the order of their first row in stop_times.txt: the first of equally near trips wins.
  for (const auto& trip : index.trips) {
    const auto shape_id = maps.shape_of(trip);
    if (!shape_id || trip.rows.empty()) continue;
    const auto s = measured.by_id.find(*shape_id);
    if (s == measured.by_id.end()) continue;
    const auto& points = *measured.shapes[s->second].points;
    shape_ids[s->second] = *shape_id;
    // The shape's start point is matched with the trip's first stored row, and its end point with
    // the last stored row.
    consider(start_matches[s->second], points.front(), trip.rows.front(), trip.trip_id);
    consider(end_matches[s->second], points.back(), trip.rows.back(), trip.trip_id);
  }
  // Shapes in shape_id order.
  std::vector<std::uint32_t> order;
  // A shape enters the report only if at least one trip row had coordinates for one of its ends.
  for (std::size_t s = 0; s < shape_ids.size(); ++s)
    if (std::isfinite(start_matches[s].distance) || std::isfinite(end_matches[s].distance))
      order.push_back(static_cast<std::uint32_t>(s));
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return shape_ids[a] < shape_ids[b]; });
  const auto report = [&](const std::vector<ShapeEndMatch>& matches, bool start) {
    for (const auto s : order) {
      const std::string_view shape_id = shape_ids[s];
      const ShapeEndMatch& match = matches[s];
      const double threshold_km = job.stop_shape_threshold_km(shape_id);
      // A match is reported only when it is strictly farther than the shape's own threshold; e.g.
      // a match 420 m away with a 300 m threshold gives observed 420m and expected ≤ 300m.
      if (!(std::isfinite(match.distance) && threshold_km < match.distance)) continue;
      const auto name = maps.name_by_stop.find(match.stop_id);
      const std::string_view stop_name =
          name == maps.name_by_stop.end() ? match.stop_id : name->second;
      job.emit(
          Finding{.code = "SHP_014",
                  .entity_type = gtfs_core::EntityType::Shape,
                  .entity_id = std::string(shape_id),
                  .scope_key = std::string(shape_id),
                  .file = "shapes.txt",
                  .field = "shape_pt_sequence",
                  .observed = fmt::format("{:.0f}m", match.distance * kMetresPerKm),
                  .expected = fmt::format("≤ {:.0f}m", threshold_km * kMetresPerKm),
                  .message = fmt::format(fmt::runtime(start ? kStartMessage : kEndMessage),
                                         shape_route_prefix(maps, shape_id), shape_id, stop_name,
                                         match.stop_id, match.distance * kMetresPerKm),
                  .remediation =
                      start ? "Bu uzantı bilinçliyse işlem gerekmez; değilse shape başlangıcını "
                              "ve ilk durağı doğrulayın."
                            : "Bu uzantı bilinçliyse işlem gerekmez; değilse shape bitişini ve "
                              "son durağı doğrulayın."},
          gtfs_core::notice::Details{{"endpoint", start ? "start" : "end"},
                                     {"problem_stop", std::string(match.stop_id)},
                                     {"trip_id", std::string(match.trip_id)}});
    }
  };
  // All start findings are emitted before all end findings, and each set is in shape_id order.
  report(start_matches, true);
  report(end_matches, false);
}

}  // namespace gtfs_pipeline::k6_analytics::remaining
