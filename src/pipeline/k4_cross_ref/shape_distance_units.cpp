// STM_024
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/pool_positions.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

// Ratios of the stop_times maximum to the shape maximum outside this range
// point at different units.
constexpr double kMinUnitRatio = 0.4;
constexpr double kMaxUnitRatio = 2.5;
// Trips whose rows one job of the worker pool scans.
constexpr std::size_t kTripChunk = 4096;

}  // namespace

void check_shape_distance_units(const K4Input& in, const StopTimesTables& tables, K4State& state) {
  const auto& pool = in.records.shape_ids;
  // shape_id -> largest shape_dist_traveled (0 when none is positive).
  // Gathered per shape index first (the last slot for points outside the
  // pool, which count under the empty shape_id); kUnseen marks no point.
  constexpr double kUnseen = -1.0;
  std::vector<double> max_by_index(pool.size() + 1, kUnseen);
  for (const auto& point : in.records.shapes) {
    if (std::isnan(point.shape_dist_traveled)) continue;
    double& largest =
        max_by_index[point.shape_index < pool.size() ? point.shape_index : pool.size()];
    if (largest == kUnseen) largest = 0.0;
    if (point.shape_dist_traveled > largest) largest = point.shape_dist_traveled;
  }
  absl::flat_hash_map<std::string_view, double> shape_max;
  for (std::size_t i = 0; i < max_by_index.size(); ++i) {
    if (max_by_index[i] == kUnseen) continue;
    const std::string_view shape_id = i < pool.size() ? std::string_view(pool[i]) : "";
    auto [it, inserted] = shape_max.try_emplace(shape_id, max_by_index[i]);
    if (max_by_index[i] > it->second) it->second = max_by_index[i];
  }
  if (shape_max.empty()) return;

  const auto& intern = in.records.trip_intern;
  const auto& trips = in.records.trips;
  const auto& rows = in.records.stop_times_index.rows;
  // Per shape of the trips (its first pool position): the shape's largest
  // distance when it is positive; looked up once per shape_id, not per trip.
  const PoolPositions shapes = pool_positions(intern.shape_id_pool);
  std::vector<std::optional<double>> positive_max(intern.shape_id_pool.size());
  for (std::size_t i = 0; i < shapes.first.size(); ++i) {
    if (shapes.first[i] != i) continue;
    const auto shape = shape_max.find(std::string_view(intern.shape_id_pool[i]));
    if (shape != shape_max.end() && shape->second > 0.0) positive_max[i] = shape->second;
  }
  // The shape position of a trip with an id and a shape of positive length.
  const auto shape_of = [&](const k2::trips::TripRecord& trip) -> std::uint32_t {
    if (trip.trip_id.empty()) return kNoText;
    const std::uint32_t shape = shapes.of(trip.shape_id_idx);
    return shape != kNoText && positive_max[shape] ? shape : kNoText;
  };

  // The largest shape_dist_traveled of each candidate trip's rows (-inf when
  // none is set), computed in chunks on the worker pool; each job writes only
  // its own slots.
  constexpr double kNone = -std::numeric_limits<double>::infinity();
  std::vector<double> trip_max(trips.size(), kNone);
  const std::size_t chunks = (trips.size() + kTripChunk - 1) / kTripChunk;
  gtfs_platform::worker_pool::for_each_index(chunks, [&](std::size_t chunk) {
    const std::size_t last = std::min(trips.size(), (chunk + 1) * kTripChunk);
    for (std::size_t t = chunk * kTripChunk; t < last; ++t) {
      if (shape_of(trips[t]) == kNoText) continue;
      const auto* range = tables.rows_of(t);
      if (range == nullptr) continue;
      const auto end = std::min<std::size_t>(range->second, rows.size());
      double largest = kNone;
      for (std::size_t r = range->first; r < end; ++r) {
        const float d = rows[r].shape_dist_traveled;
        if (!std::isnan(d)) largest = std::max(largest, static_cast<double>(d));
      }
      trip_max[t] = largest;
    }
  });

  // Reported once per shape: the first trip in file order whose ratio is off.
  std::vector<bool> reported(intern.shape_id_pool.size(), false);
  for (std::size_t t = 0; t < trips.size(); ++t) {
    const auto& trip = trips[t];
    const std::uint32_t shape = shape_of(trip);
    if (shape == kNoText || reported[shape]) continue;
    const double shape_total = *positive_max[shape];
    const double stop_max = trip_max[t];
    const std::string_view shape_id = intern.shape_id_pool[shape];
    if (!std::isfinite(stop_max) || !(stop_max > 0.0)) continue;
    const double ratio = stop_max / shape_total;
    if (!(ratio < kMinUnitRatio || ratio > kMaxUnitRatio)) continue;
    reported[shape] = true;
    state.emit({.code = "STM_024",
                .entity_type = gtfs_core::EntityType::Trip,
                .entity_id = std::string(trip.trip_id),
                .scope_key = std::string(trip.trip_id),
                .file = std::string(kStopTimesFile),
                .field = "shape_dist_traveled",
                .observed = fmt::format("{:.2f}", stop_max),
                .expected = fmt::format("{:.2f}", shape_total),
                .message = fmt::format("'{}' seferinin stop_times.txt'teki shape_dist_traveled "
                                       "(max {:.2f}) ile shape '{}' toplam mesafesi ({:.2f}) "
                                       "arasındaki oran {:.2f}× — birim uyumsuzluğu "
                                       "(metre/ayak/km karışımı) olabilir.",
                                       std::string_view(trip.trip_id), stop_max, shape_id,
                                       shape_total, ratio),
                .remediation = "stop_times.txt ve shapes.txt'teki shape_dist_traveled "
                               "değerlerinin aynı birimi (metre, ayak veya kilometre) "
                               "kullandığını doğrulayın."});
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
