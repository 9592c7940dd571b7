#include "pipeline/k5_derived/spatial_index.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k5_derived {
namespace {

constexpr double kGridCellDegrees = 0.5;
constexpr double kCellsPerDegree = 2.0;
// Stops one job of the worker pool places in the grid.
constexpr std::size_t kStopsPerJob = 16384;

using Cell = std::pair<std::int32_t, std::int32_t>;  // (latitude cell, longitude cell)

// floor(2 * value) as a signed 32-bit cell, saturated; NaN gives 0.
std::int32_t grid_cell_of(double degrees) {
  const double cell = std::floor(degrees * kCellsPerDegree);
  if (std::isnan(cell)) return 0;
  if (cell <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (cell >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(cell);
}

}  // namespace

void build_spatial_index(const k2::EntityRecords& records, DerivedData& derived) {
  derived.grid_cell = kGridCellDegrees;
  // The cell of every stop with both coordinates, worked out in blocks on the
  // pool; the lists are then filled in stop order.
  const auto& stops = records.stops;
  std::vector<std::optional<Cell>> cells(stops.size());
  const std::size_t jobs = (stops.size() + kStopsPerJob - 1) / kStopsPerJob;
  gtfs_platform::worker_pool::for_each_index(jobs, [&](std::size_t job) {
    const std::size_t end = std::min(stops.size(), (job + 1) * kStopsPerJob);
    for (std::size_t p = job * kStopsPerJob; p < end; ++p)
      if (stops[p].stop_lat && stops[p].stop_lon)
        cells[p] = Cell{grid_cell_of(*stops[p].stop_lat), grid_cell_of(*stops[p].stop_lon)};
  });
  // Neighbouring stops mostly share a cell: its list is looked up again only
  // when the cell changes (no key is added in between, so the list stays put).
  Cell last_cell;
  std::vector<std::size_t>* last_list = nullptr;
  for (std::size_t p = 0; p < stops.size(); ++p) {
    if (!cells[p]) continue;
    if (last_list == nullptr || *cells[p] != last_cell) {
      last_list = &derived.stop_grid[*cells[p]];
      last_cell = *cells[p];
    }
    last_list->push_back(p);
  }
}

}  // namespace gtfs_pipeline::k5_derived
