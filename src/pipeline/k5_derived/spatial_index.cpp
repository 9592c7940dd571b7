#include "pipeline/k5_derived/spatial_index.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace gtfs_pipeline::k5_derived {
namespace {

constexpr double kGridCellDegrees = 0.5;
constexpr double kCellsPerDegree = 2.0;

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
  // Neighbouring stops mostly share a cell: its list is looked up again only
  // when the cell changes (no key is added in between, so the list stays put).
  std::pair<std::int32_t, std::int32_t> last_cell;
  std::vector<std::size_t>* last_list = nullptr;
  for (std::size_t p = 0; p < records.stops.size(); ++p) {
    const auto& stop = records.stops[p];
    if (!stop.stop_lat || !stop.stop_lon) continue;
    const std::pair cell{grid_cell_of(*stop.stop_lat), grid_cell_of(*stop.stop_lon)};
    if (last_list == nullptr || cell != last_cell) {
      last_list = &derived.stop_grid[cell];
      last_cell = cell;
    }
    last_list->push_back(p);
  }
}

}  // namespace gtfs_pipeline::k5_derived
