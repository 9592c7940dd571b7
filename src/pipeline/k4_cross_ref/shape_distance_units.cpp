// STM_024
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

// Ratios of the stop_times maximum to the shape maximum outside this range
// point at different units.
constexpr double kMinUnitRatio = 0.4;
constexpr double kMaxUnitRatio = 2.5;

}  // namespace

void check_shape_distance_units(const K4Input& in, K4State& state) {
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
  const auto& index = in.records.stop_times_index;
  absl::flat_hash_set<std::string_view> reported;
  for (const auto& trip : in.records.trips) {
    if (trip.trip_id.empty()) continue;
    if (trip.shape_id_idx == 0 || trip.shape_id_idx >= intern.shape_id_pool.size()) continue;
    const std::string_view shape_id = intern.shape_id_pool[trip.shape_id_idx];
    if (shape_id.empty()) continue;
    const auto shape = shape_max.find(shape_id);
    if (shape == shape_max.end() || !(shape->second > 0.0) || reported.contains(shape_id)) continue;
    const auto range = index.trip_ranges.find(trip.trip_id);
    if (range == index.trip_ranges.end()) continue;
    const auto end = std::min<std::size_t>(range->second.second, index.rows.size());
    if (range->second.first >= end) continue;
    double stop_max = -std::numeric_limits<double>::infinity();
    for (std::size_t r = range->second.first; r < end; ++r) {
      const float d = index.rows[r].shape_dist_traveled;
      if (!std::isnan(d)) stop_max = std::max(stop_max, static_cast<double>(d));
    }
    if (!std::isfinite(stop_max) || !(stop_max > 0.0)) continue;
    const double ratio = stop_max / shape->second;
    if (!(ratio < kMinUnitRatio || ratio > kMaxUnitRatio)) continue;
    reported.insert(shape_id);
    state.emit({.code = "STM_024",
                .entity_type = gtfs_core::EntityType::Trip,
                .entity_id = std::string(trip.trip_id),
                .scope_key = std::string(trip.trip_id),
                .file = std::string(kStopTimesFile),
                .field = "shape_dist_traveled",
                .observed = fmt::format("{:.2f}", stop_max),
                .expected = fmt::format("{:.2f}", shape->second),
                .message = fmt::format("'{}' seferinin stop_times.txt'teki shape_dist_traveled "
                                       "(max {:.2f}) ile shape '{}' toplam mesafesi ({:.2f}) "
                                       "arasındaki oran {:.2f}× — birim uyumsuzluğu "
                                       "(metre/ayak/km karışımı) olabilir.",
                                       std::string_view(trip.trip_id), stop_max, shape_id,
                                       shape->second, ratio),
                .remediation = "stop_times.txt ve shapes.txt'teki shape_dist_traveled "
                               "değerlerinin aynı birimi (metre, ayak veya kilometre) "
                               "kullandığını doğrulayın."});
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
