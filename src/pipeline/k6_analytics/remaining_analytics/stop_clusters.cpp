// GEO_012, GEO_013: clusters of very close stops, and the number of stops with coordinates.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics::remaining {
namespace {

constexpr double kMetresPerKm = 1000.0;
constexpr double kNullPointDegrees = 0.1;
constexpr std::size_t kMinCellStops = 3;
constexpr std::uint32_t kMinNeighbours = 2;
// Grid cells that one task of the pool judges.
constexpr std::size_t kCellsPerRun = 512;

bool near_null_point(const LatLon& p) {
  return std::fabs(p.first) < kNullPointDegrees && std::fabs(p.second) < kNullPointDegrees;
}

// A cell's anchor (its first platform with a usable position) and how many
// other platforms of the cell lie within `limit` of it, unless the cell has
// too few stops or no anchor.
struct Cluster {
  std::size_t anchor = 0;
  std::uint32_t neighbours = 0;
};

std::optional<Cluster> judge_cell(const std::vector<k2::stops::StopRecord>& stops,
                                  const std::vector<std::size_t>& list, double limit) {
  const auto valid =
      std::count_if(list.begin(), list.end(), [&](std::size_t p) { return p < stops.size(); });
  if (static_cast<std::size_t>(valid) < kMinCellStops) return std::nullopt;
  std::size_t anchor = stops.size();
  LatLon anchor_at{};
  for (const auto p : list) {
    if (p >= stops.size() || !is_platform(stops[p])) continue;
    const auto at = recoverable_stop_coord(stops[p]);
    if (!at || near_null_point(*at)) continue;
    anchor = p;
    anchor_at = *at;
    break;
  }
  if (anchor == stops.size()) return std::nullopt;
  const auto& a = stops[anchor];
  const auto anchor_parent = parent_of(a);
  std::uint32_t count = 0;
  for (const auto p : list) {
    if (p == anchor || p >= stops.size()) continue;
    const auto& s = stops[p];
    if (!is_platform(s)) continue;
    const auto parent = parent_of(s);
    if (parent && *parent == a.stop_id) continue;
    if (anchor_parent && (*anchor_parent == s.stop_id || (parent && *parent == *anchor_parent)))
      continue;
    const auto at = recoverable_stop_coord(s);
    if (!at) continue;
    if (great_circle_km(anchor_at, *at) < limit) ++count;
  }
  return Cluster{anchor, count};
}

}  // namespace

void check_stop_clusters(RemainingJob& job) {
  const auto& stops = job.in.records.stops;
  const auto& grid = job.in.derived.stop_grid;
  if (grid.empty()) return;
  const double limit = job.in.config.stop_too_close_m / kMetresPerKm;
  // Cells in the order of their first stop in stops.txt.
  // Each stop lies in one cell, so no two cells share a first stop.
  std::vector<std::pair<std::size_t, const std::vector<std::size_t>*>> cells;
  cells.reserve(grid.size());
  for (const auto& [cell, list] : grid)
    if (!list.empty()) cells.emplace_back(list.front(), &list);
  std::sort(cells.begin(), cells.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  // The cells are judged in runs on the pool; the findings follow in cell order.
  std::vector<std::optional<Cluster>> clusters(cells.size());
  const std::size_t runs = (cells.size() + kCellsPerRun - 1) / kCellsPerRun;
  gtfs_platform::worker_pool::for_each_index(runs, [&](std::size_t r) {
    const std::size_t last = std::min(cells.size(), (r + 1) * kCellsPerRun);
    for (std::size_t c = r * kCellsPerRun; c < last; ++c)
      clusters[c] = judge_cell(stops, *cells[c].second, limit);
  });
  for (const auto& cluster : clusters) {
    if (!cluster) continue;
    const auto& a = stops[cluster->anchor];
    const std::uint32_t count = cluster->neighbours;
    if (count < kMinNeighbours) continue;
    job.emit(Finding{
        .code = "GEO_012",
        .entity_type = gtfs_core::EntityType::Stop,
        .entity_id = a.stop_id,
        .scope_key = a.stop_id,
        .file = "stops.txt",
        .line = a.line,
        .field = "stop_lat|stop_lon",
        .observed = fmt::format("{}", count + 1),
        .message =
            fmt::format("'{}' durağu (kod: '{}') çevresinde {} durak {:.0f}m içinde kümelenmiş.",
                        display_name(a), a.stop_id, count + 1, job.in.config.stop_too_close_m),
        .remediation = "Duraksallar aynı fiziksel noktayı temsil ediyorsa birleştirin."});
  }
}

void report_stop_coordinates(RemainingJob& job) {
  const auto& stops = job.in.records.stops;
  if (stops.empty()) return;
  const auto n = std::count_if(stops.begin(), stops.end(),
                               [](const auto& s) { return s.stop_lat.has_value(); });
  if (n == 0) return;
  job.emit(Finding{.code = "GEO_013",
                   .file = "stops.txt",
                   .observed = fmt::format("{}", n),
                   .message = fmt::format("Feed {} koordinatlı durak içeriyor.", n),
                   .remediation = "Bu bilgi notu; aksiyona gerek yoktur."});
}

}  // namespace gtfs_pipeline::k6_analytics::remaining
