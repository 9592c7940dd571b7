// SHP_023, SHP_028, SHP_029, STM_017, SHP_030: whether distances along shapes are usable.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <absl/container/btree_map.h>
#include <fmt/format.h>

#include "pipeline/k2/stop_times/stop_times_index.hpp"
#include "pipeline/k6_analytics/job_parts.hpp"
#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"

namespace gtfs_pipeline::k6_analytics::remaining {
namespace {

constexpr double kSameDistance = 1e-9;
constexpr double kSameDegrees = 1e-9;
constexpr double kTinyStepM = 1.1;
constexpr double kMetresPerKm = 1000.0;
// At most this many trip_ids are kept as samples for each SHP_030 notice.
constexpr std::size_t kSampleTrips = 3;
// Shapes whose repeated distances one part of the pool checks.
constexpr std::size_t kShapesPerPart = 64;

constexpr std::uint32_t sort_sequence(std::uint32_t sequence) {
  // Points without a sequence sort as 0, and the stable sort keeps their file order among equal
  // keys.
  return sequence == k2::shapes::kNoSequence ? 0 : sequence;
}

std::string_view pool_shape(const k2::EntityRecords& records, std::uint32_t shape_index) {
  // A place past the shape_ids table reads as the empty text.
  return shape_index < records.shape_ids.size() ? std::string_view(records.shape_ids[shape_index])
                                                : std::string_view();
}

// Fills in the fields shared by every shapes.txt distance notice, leaving each caller to fill in
// observed, message and remediation.
Finding shape_distance_finding(std::string_view code, std::string_view shape_id) {
  return Finding{.code = code,
                 .entity_type = gtfs_core::EntityType::Shape,
                 .entity_id = std::string(shape_id),
                 .scope_key = std::string(shape_id),
                 .file = "shapes.txt",
                 .field = "shape_dist_traveled"};
}

// SHP_023, SHP_028, SHP_029 of one shape: `list` holds the positions of its
// points, sorted here by sequence.
void check_distance_steps(RemainingJob& job, std::string_view shape_id,
                          std::vector<std::uint32_t>& list) {
  const auto& points = job.in.records.shapes;
  // With fewer than two points there is no consecutive pair to compare.
  if (list.size() < 2) return;
  std::stable_sort(list.begin(), list.end(), [&](std::uint32_t a, std::uint32_t b) {
    return sort_sequence(points[a].shape_pt_sequence) <
           sort_sequence(points[b].shape_pt_sequence);
  });
  bool same_place = false;
  bool moved = false;
  bool tiny = false;
  // Each code is emitted at most once per shape, and the loop stops early once all three have been
  // found.
  for (std::size_t k = 0; k + 1 < list.size() && !(same_place && moved && tiny); ++k) {
    const auto& a = points[list[k]];
    const auto& b = points[list[k + 1]];
    // Only consecutive pairs whose distances are equal to within 1e-9 go on; a pair with a missing
    // distance is skipped.
    if (std::isnan(a.shape_dist_traveled) || std::isnan(b.shape_dist_traveled) ||
        !(std::fabs(a.shape_dist_traveled - b.shape_dist_traveled) < kSameDistance))
      continue;
    // Coordinates equal to within 1e-9 degrees mark a duplicate point and give SHP_023.
    if (std::fabs(a.shape_pt_lat - b.shape_pt_lat) < kSameDegrees &&
        std::fabs(a.shape_pt_lon - b.shape_pt_lon) < kSameDegrees) {
      if (same_place) continue;
      same_place = true;
      auto f = shape_distance_finding("SHP_023", shape_id);
      f.observed = fmt::format("dist={:.4f}, ({:.6f},{:.6f})", a.shape_dist_traveled,
                               a.shape_pt_lat, a.shape_pt_lon);
      f.message = fmt::format(
          "{}'{}' şeklinde art arda iki noktanın shape_dist_traveled ({:.4f}) ve koordinatları "
          "aynı "
          "— tekrar eden nokta.",
          shape_route_prefix(job.maps, shape_id), shape_id, a.shape_dist_traveled);
      f.remediation = "Yinelenen shape noktasını kaldırın.";
      job.emit(std::move(f));
      continue;
    }
    const double d =
        great_circle_km({a.shape_pt_lat, a.shape_pt_lon}, {b.shape_pt_lat, b.shape_pt_lon}) *
        kMetresPerKm;
    // Otherwise the real distance decides: 1.1 m or more gives SHP_028 and less gives SHP_029. For
    // example, 5 m gives SHP_028 and 0.8 m gives SHP_029.
    if (d >= kTinyStepM) {
      if (moved) continue;
      moved = true;
      auto f = shape_distance_finding("SHP_028", shape_id);
      f.observed =
          fmt::format("dist={:.4f}, ({:.6f},{:.6f})→({:.6f},{:.6f})", a.shape_dist_traveled,
                      a.shape_pt_lat, a.shape_pt_lon, b.shape_pt_lat, b.shape_pt_lon);
      f.expected = "artan dist";
      f.message = fmt::format(
          "'{}' şeklinde art arda iki noktanın shape_dist_traveled ({:.4f}) aynı ama "
          "koordinatları "
          "farklı — mesafe artmadan konum değişmiş.",
          shape_id, a.shape_dist_traveled);
      f.remediation = "Ardışık shape noktalarına artan shape_dist_traveled değerleri atayın.";
      job.emit(std::move(f));
    } else {
      if (tiny) continue;
      tiny = true;
      auto f = shape_distance_finding("SHP_029", shape_id);
      f.observed = fmt::format("dist={:.4f}, Δ≈{:.2f}m", a.shape_dist_traveled, d);
      f.expected = "artan dist";
      f.message = fmt::format(
          "'{}' şeklinde art arda iki noktanın shape_dist_traveled ({:.4f}) aynı, koordinat "
          "farkı çok "
          "küçük (eşik altı).",
          shape_id, a.shape_dist_traveled);
      f.remediation =
          "Ardışık shape noktalarına artan shape_dist_traveled değerleri atayın ya da yinelenen "
          "noktayı kaldırın.";
      job.emit(std::move(f));
    }
  }
}

}  // namespace

void check_repeated_shape_distances(RemainingJob& job) {
  const auto& records = job.in.records;
  const auto& points = records.shapes;
  // Positions per shape place; shapes in the order of their first usable point.
  std::vector<std::vector<std::uint32_t>> positions(
      std::max<std::size_t>(records.shape_ids.size(), 1));
  std::vector<std::uint32_t> order;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Points with no latitude or longitude are left out entirely, so the steps are checked over
    // usable points only.
    if (std::isnan(points[i].shape_pt_lat) || std::isnan(points[i].shape_pt_lon)) continue;
    // Place 0 gathers points without a usable shape and is checked like any other shape, under the
    // text at place 0.
    auto& list = positions[shape_place(records, points[i].shape_index)];
    if (list.empty()) order.push_back(shape_place(records, points[i].shape_index));
    list.push_back(static_cast<std::uint32_t>(i));
  }
  // Runs of shapes are parts of their own on the pool, joined in shape order.
  const std::size_t parts = (order.size() + kShapesPerPart - 1) / kShapesPerPart;
  run_parts_in_order(
      parts,
      [&](std::size_t part, JobNotices& notices, std::uint32_t& counter) {
        // Each part appends to the notice list and counter that run_parts_in_order hands it, while
        // reading the job's inputs and maps.
        RemainingJob own{job.in, job.maps, notices, counter};
        const std::size_t last = std::min(order.size(), (part + 1) * kShapesPerPart);
        for (std::size_t o = part * kShapesPerPart; o < last; ++o) {
          check_distance_steps(own, pool_shape(records, order[o]), positions[order[o]]);
        }
      },
      job.notices, job.counter);
}

void check_missing_stop_time_distances(RemainingJob& job) {
  const auto& maps = job.maps;
  const auto& index = job.in.stop_times;
  std::vector<std::pair<const TripRows*, std::uint64_t>> affected;
  for (const auto& trip : index.trips) {
    // Only trips that the index lists with a row lacking distance take part, and the stored value
    // becomes the notice's line.
    const auto row = index.trip_first_row_without_distance.find(trip.trip_id);
    if (row == index.trip_first_row_without_distance.end()) continue;
    // A trip whose route is found with a rail route_type is exempt; a trip whose route or type is
    // unknown stays affected.
    if (const auto route = maps.route_by_trip.find(trip.trip_id); route != maps.route_by_trip.end())
      if (const auto type = maps.type_by_route.find(route->second);
          type != maps.type_by_route.end() && is_rail_route_type(type->second))
        continue;
    affected.emplace_back(&trip, row->second);
  }
  // The condition also holds when the index has no source rows at all.
  const bool no_distance_anywhere =
      index.source == nullptr ||
      std::all_of(index.source->rows.begin(), index.source->rows.end(),
                  [](const auto& row) { return std::isnan(row.shape_dist_traveled); });
  // When at least two trips are affected and no stop_times row anywhere has a distance, one
  // feed-wide notice counts the trips and their distinct shapes. Otherwise, for example with one
  // affected trip, a notice is emitted for each trip.
  if (affected.size() >= 2 && no_distance_anywhere) {
    TextSet shapes;
    for (const auto& [trip, row] : affected)
      if (const auto shape = maps.shape_of(*trip)) shapes.insert(*shape);
    job.emit(Finding{
        .code = "STM_017",
        .file = "stop_times.txt",
        .field = "shape_dist_traveled",
        .observed = fmt::format("{}", affected.size()),
        .message =
            fmt::format("Feed genelinde shape_dist_traveled hiç kullanılmamış: {} güzergaha ait {} "
                        "sefer etkileniyor — durak konumları güzergah üzerinde doğrulanamıyor.",
                        shapes.size(), affected.size()),
        .remediation = "Tüm stop_times satırlarına shape_dist_traveled ekleyin ya da güzergah "
                       "bazlı mesafe verisi "
                       "sağlayın."});
    return;
  }
  // Per-trip notices follow the order of the index's trips.
  for (const auto& [trip, row] : affected) {
    const std::string_view trip_id = trip->trip_id;
    job.emit(Finding{
        .code = "STM_017",
        .entity_type = gtfs_core::EntityType::Trip,
        .entity_id = std::string(trip_id),
        .scope_key = std::string(trip_id),
        .file = "stop_times.txt",
        .line = row,
        .field = "shape_dist_traveled",
        .message =
            fmt::format("'{}' hattının{} seferinde güzergah mesafe bilgisi (shape_dist_traveled) "
                        "eksik — durak konumları doğrulanamıyor.",
                        route_or_trip(maps, trip_id), first_departure_label(maps, trip_id)),
        .remediation =
            "Tüm stop_times satırlarına shape_dist_traveled ekleyin ya da tümünden kaldırın."});
  }
}

void check_shapes_missing_distances(RemainingJob& job) {
  const auto& records = job.in.records;
  struct Counts {
    std::uint32_t points = 0;
    std::uint32_t with_distance = 0;
  };
  // By shape place; place 0 (the empty shape_id) counts nothing.
  std::vector<Counts> counts(records.shape_ids.size());
  for (const auto& point : records.shapes) {
    const std::uint32_t place = shape_place(records, point.shape_index);
    if (place == 0) continue;
    auto& c = counts[place];
    ++c.points;
    if (!std::isnan(point.shape_dist_traveled)) ++c.with_distance;
  }
  const TextMap<std::uint32_t> places = shape_places(records);
  struct Affected {
    Counts counts;
    std::uint32_t trips = 0;
    std::vector<std::string_view> samples = {};
  };
  absl::btree_map<std::string_view, Affected> affected;
  // Each trips.txt record counts, so a trip_id that repeats adds to the trip count again.
  for (const auto& trip : records.trips) {
    const auto shape_id = trip_shape_id(records, trip);
    if (shape_id.empty()) continue;
    const TripRows* rows = job.in.stop_times.find(trip.trip_id);
    // A shape's gaps matter only to trips whose stop_times rows use distances, so trips without
    // rows, or whose rows all lack distances, are ignored.
    if (rows == nullptr || std::all_of(rows->rows.begin(), rows->rows.end(), [](const auto& row) {
          return std::isnan(row.shape_dist_traveled);
        }))
      continue;
    const auto place = places.find(shape_id);
    // A shape_id with no points in shapes.txt has no place and is skipped.
    if (place == places.end()) continue;
    const Counts& c = counts[place->second];
    // Shapes whose points all carry a distance are skipped.
    if (c.points == 0 || c.with_distance == c.points) continue;
    // The counts are copied on a shape's first trip, and up to three trip_ids are sampled in
    // trips.txt order.
    auto [it, inserted] = affected.try_emplace(shape_id, Affected{.counts = c});
    ++it->second.trips;
    if (it->second.samples.size() < kSampleTrips) it->second.samples.push_back(trip.trip_id);
  }
  // The btree_map yields one notice for each shape, in shape_id order.
  for (const auto& [shape_id, shape] : affected) {
    const std::uint32_t points = shape.counts.points;
    const std::uint32_t with = shape.counts.with_distance;
    const std::uint32_t missing = points > with ? points - with : 0;
    auto f = shape_distance_finding("SHP_030", shape_id);
    f.observed = fmt::format("{}/{} shape noktası", with, points);
    f.expected = "tüm shape noktalarında değer";
    f.message = fmt::format(
        "'{}' shape'i kullanan {} trip stop_times.txt'te shape_dist_traveled kullanıyor, ancak "
        "shape "
        "noktalarının {}/{} tanesinde shapes.txt shape_dist_traveled değeri eksik.",
        shape_id, shape.trips, missing, points);
    f.remediation =
        "İlgili shape noktalarına stop_times.txt ile aynı birimde shape_dist_traveled ekleyin veya "
        "bu "
        "alanı ilgili trip'lerin stop_times kayıtlarından tutarlı biçimde kaldırın.";
    job.emit(std::move(f),
             gtfs_core::notice::Details{
                 {"shape_point_count", fmt::format("{}", points)},
                 {"shape_points_with_dist", fmt::format("{}", with)},
                 {"shape_points_missing_dist", fmt::format("{}", missing)},
                 {"affected_trip_count", fmt::format("{}", shape.trips)},
                 {"representative_trip_ids", fmt::format("{}", fmt::join(shape.samples, ","))}});
  }
}

}  // namespace gtfs_pipeline::k6_analytics::remaining
