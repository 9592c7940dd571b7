#include "pipeline/k5_derived/spatial_index.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k5_derived {
namespace {

constexpr double kGridCellDegrees = 0.5;
constexpr double kCellsPerDegree = 2.0;
// Stops one job of the worker pool places in the grid.
constexpr std::size_t kStopsPerJob = 16384;
// How many stops ahead a block fetches the record: stop records are large,
// and their misses overlap when fetched early.
constexpr std::size_t kPrefetchAhead = 16;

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

// Consecutive stops with coordinates in one cell: positions first .. end - 1.
struct CellRun {
  Cell cell;
  std::size_t first;
  std::size_t end;
};

}  // namespace

void build_spatial_index(const k2::EntityRecords& records, DerivedData& derived) {
  derived.grid_cell = kGridCellDegrees;
  // Blocks of stops find their runs on the pool; the lists are then filled
  // in stop order, a run at a time. A stop without both coordinates ends a
  // run, so a run is a whole range of positions.
  const auto& stops = records.stops;
  const std::size_t jobs = (stops.size() + kStopsPerJob - 1) / kStopsPerJob;
  std::vector<std::vector<CellRun>> runs(jobs);
  gtfs_platform::worker_pool::for_each_index(jobs, [&](std::size_t job) {
    auto& found = runs[job];
    const std::size_t end = std::min(stops.size(), (job + 1) * kStopsPerJob);
    for (std::size_t p = job * kStopsPerJob; p < end; ++p) {
      if (p + kPrefetchAhead < end) __builtin_prefetch(&stops[p + kPrefetchAhead]);
      if (!stops[p].stop_lat || !stops[p].stop_lon) continue;
      const Cell cell{grid_cell_of(*stops[p].stop_lat), grid_cell_of(*stops[p].stop_lon)};
      if (!found.empty() && found.back().end == p && found.back().cell == cell)
        ++found.back().end;
      else
        found.push_back(CellRun{cell, p, p + 1});
    }
  });
  // Neighbouring runs often share a cell: its list is looked up again only
  // when the cell changes (no key is added in between, so the list stays put).
  Cell last_cell;
  std::vector<std::size_t>* last_list = nullptr;
  for (const auto& block : runs) {
    for (const CellRun& run : block) {
      if (last_list == nullptr || run.cell != last_cell) {
        last_list = &derived.stop_grid[run.cell];
        last_cell = run.cell;
      }
      const std::size_t at = last_list->size();
      last_list->resize(at + (run.end - run.first));
      std::iota(last_list->begin() + static_cast<std::ptrdiff_t>(at), last_list->end(), run.first);
    }
  }
}

}  // namespace gtfs_pipeline::k5_derived
