#pragma once
// Points bucketed in cells the size of a search radius, so that every point
// within the radius of a place lies in the cells next to the place's own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "platform/haversine.hpp"

namespace gtfs_pipeline::k6_analytics {

// Kilometres per degree of latitude of the proximity searches' latitude
// windows: a degree is longer than this on the 12742 km sphere, so a window of
// radius / 111 degrees holds every point within the radius.
inline constexpr double kSearchKmPerDegree = 111.0;

// A cell: a band of latitude and, within it, a slice of longitude.
struct GridCellKey {
  std::int64_t band = 0;
  std::int64_t slice = 0;
  friend bool operator==(const GridCellKey&, const GridCellKey&) = default;
  template <typename H>
  friend H AbslHashValue(H h, const GridCellKey& key) {
    return H::combine(std::move(h), key.band, key.slice);
  }
};

struct ProximityGrid {
  double band_degrees = 0;  // height of a band, a little more than the latitude window
  double radius_km = 0;
  // Point indexes grouped by cell; within a cell in the order of the points given.
  std::vector<std::uint32_t> members;
  // The cells that hold points, by band and then slice: cell c holds members
  // [cell_begin[c], cell_begin[c + 1]).
  std::vector<GridCellKey> cell_keys;
  std::vector<std::uint32_t> cell_begin;
  // The cells [first, last) of each band that holds points. A search looks a
  // band up once per cell, and the places searched one after another mostly
  // share their bands, so this small map and a band's few cells stay cached.
  absl::flat_hash_map<std::int64_t, std::pair<std::uint32_t, std::uint32_t>> band_cells;
  // Bands that hold a point off the globe: they and their neighbours have one slice.
  absl::flat_hash_set<std::int64_t> off_globe_bands;
  // Slices of the bands that hold points or places searched from, and their neighbours.
  absl::flat_hash_map<std::int64_t, std::int64_t> slices_by_band;
};

// The grid of `points` (indexes 0..n-1) for searches within radius_km and
// within a latitude window of radius_km / kSearchKmPerDegree degrees. A point
// with a longitude beyond 10,000 degrees, among the points or among the places
// searched from, puts its band and the bands next to it in one slice, so that
// it is still met by every latitude window.
ProximityGrid make_proximity_grid(std::span<const gtfs_platform::GeoPoint> points,
                                  double radius_km,
                                  std::span<const gtfs_platform::GeoPoint> searched_from = {});

// The cells to visit for a search around a place: its band and the bands on
// either side, in ascending latitude, and in each band the place's slice and
// its two neighbours (wrapping at the antimeridian), each cell once.
struct CellsAround {
  std::array<GridCellKey, 9> keys{};
  std::size_t count = 0;
  const GridCellKey* begin() const { return keys.data(); }
  const GridCellKey* end() const { return keys.data() + count; }
};
CellsAround cells_around(const ProximityGrid& grid, const gtfs_platform::GeoPoint& at);

// The member point indexes of one cell (empty when the cell holds none).
std::span<const std::uint32_t> cell_members(const ProximityGrid& grid, const GridCellKey& cell);

// Calls visit(index) for every point in the cells around `at`, cell by cell;
// stops as soon as visit returns true, and returns whether it did.
template <typename Visit>
bool any_point_around(const ProximityGrid& grid, const gtfs_platform::GeoPoint& at, Visit visit) {
  for (const auto& cell : cells_around(grid, at))
    for (const auto index : cell_members(grid, cell))
      if (visit(index)) return true;
  return false;
}

}  // namespace gtfs_pipeline::k6_analytics
