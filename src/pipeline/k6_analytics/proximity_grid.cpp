#include "pipeline/k6_analytics/proximity_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>
#include <tuple>

#include "platform/coordinates.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_platform::GeoPoint;
using gtfs_platform::kEarthDiameterKm;
using gtfs_platform::kMaxAbsLatitude;
using gtfs_platform::kMaxAbsLongitude;
using gtfs_platform::kRadiansPerDegree;

// Bands and slices are a little wider than the radius needs, far above the
// rounding of the distance and of the cell arithmetic.
constexpr double kCellMargin = 1e-4;
// Latitudes beyond this share the outermost bands (all of them lie off the globe).
constexpr double kBandClampDegrees = 91.0;
// Longitudes up to this far from 0 are brought into [-180, 180] by whole
// turns; the distance of such points rounds by far less than the margin.
constexpr double kWrappedLongitude = 1e4;
constexpr double kFullTurnDegrees = 360.0;
// Fewer slices than this would visit one slice twice: the band is one slice then.
constexpr std::int64_t kMinSlices = 3;
constexpr std::int64_t kMaxSlices = std::int64_t{1} << 40;

// A longitude too large to bring into one turn: its band and the bands next
// to it are one slice. (Bands that reach latitude 90 are one slice anyway.)
bool off_globe(const GeoPoint& p) { return !(std::fabs(p.lon) <= kWrappedLongitude); }

std::int64_t band_of(const ProximityGrid& grid, double lat) {
  const double clamped = std::clamp(lat, -kBandClampDegrees, kBandClampDegrees);
  return static_cast<std::int64_t>(std::floor(clamped / grid.band_degrees));
}

// Slices of a band: each at least as wide as the longitude difference of two
// points within the radius anywhere in the band or its neighbours, from
// cos(lat1)·cos(lat2)·sin²(Δlon/2) ≤ sin²(d / diameter).
std::int64_t measured_slices(const ProximityGrid& grid, std::int64_t band) {
  for (std::int64_t b = band - 1; b <= band + 1; ++b)
    if (grid.off_globe_bands.contains(b)) return 1;
  const double h = grid.band_degrees;
  const double lowest = static_cast<double>(band - 1) * h;
  const double highest = static_cast<double>(band + 2) * h;
  const double widest_lat = std::max(std::fabs(lowest), std::fabs(highest)) + h;
  if (widest_lat >= kMaxAbsLatitude) return 1;
  const double cos_min = std::cos(widest_lat * kRadiansPerDegree);
  const double half_sine = std::sin(grid.radius_km / kEarthDiameterKm) / cos_min;
  if (!(half_sine < 1.0)) return 1;
  const double width = 2.0 * std::asin(half_sine) / kRadiansPerDegree * (1.0 + kCellMargin);
  const double slices = std::floor(kFullTurnDegrees / width);
  if (!(slices >= static_cast<double>(kMinSlices))) return 1;
  return std::min(static_cast<std::int64_t>(slices), kMaxSlices);
}

std::int64_t slice_of(double lon, std::int64_t slices) {
  if (slices == 1) return 0;
  const double width = kFullTurnDegrees / static_cast<double>(slices);
  const double at = std::floor((std::remainder(lon, kFullTurnDegrees) + kMaxAbsLongitude) / width);
  const auto slice = static_cast<std::int64_t>(std::clamp(at, 0.0, static_cast<double>(slices)));
  return slice % slices;  // 180 degrees east is 180 degrees west
}

std::int64_t slices_of(const ProximityGrid& grid, std::int64_t band) {
  const auto it = grid.slices_by_band.find(band);
  return it != grid.slices_by_band.end() ? it->second : measured_slices(grid, band);
}

}  // namespace

ProximityGrid make_proximity_grid(std::span<const GeoPoint> points, double radius_km,
                                  std::span<const GeoPoint> searched_from) {
  ProximityGrid grid;
  grid.radius_km = radius_km;
  grid.band_degrees = radius_km / kSearchKmPerDegree * (1.0 + kCellMargin);
  // A radius that is not a positive number makes one cell of everything.
  if (!(grid.band_degrees > 0)) grid.band_degrees = std::numeric_limits<double>::infinity();
  for (const auto span : {points, searched_from})
    for (const auto& p : span)
      if (off_globe(p)) grid.off_globe_bands.insert(band_of(grid, p.lat));
  // The bands of the points and places, each once, and those next to them.
  std::vector<std::int64_t> homes;
  homes.reserve(points.size() + searched_from.size());
  for (const auto span : {points, searched_from})
    for (const auto& p : span) homes.push_back(band_of(grid, p.lat));
  std::sort(homes.begin(), homes.end());
  homes.erase(std::unique(homes.begin(), homes.end()), homes.end());
  for (const std::int64_t home : homes)
    for (std::int64_t band = home - 1; band <= home + 1; ++band)
      if (!grid.slices_by_band.contains(band))
        grid.slices_by_band.emplace(band, measured_slices(grid, band));
  // Each point's cell beside it, sorted by cell and then by point. Points
  // given by latitude mostly share the band of the one before.
  struct Keyed {
    GridCellKey key;
    std::uint32_t point = 0;
  };
  std::vector<Keyed> keyed(points.size());
  std::optional<std::pair<std::int64_t, std::int64_t>> last_band;  // band, its slices
  for (std::uint32_t i = 0; i < points.size(); ++i) {
    const std::int64_t band = band_of(grid, points[i].lat);
    if (!last_band || last_band->first != band) last_band.emplace(band, slices_of(grid, band));
    keyed[i] = {{band, slice_of(points[i].lon, last_band->second)}, i};
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.key.band, a.key.slice, a.point) < std::tie(b.key.band, b.key.slice, b.point);
  });
  grid.members.resize(points.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) grid.members[i] = keyed[i].point;
  for (std::uint32_t begin = 0; begin < keyed.size();) {
    const auto& key = keyed[begin].key;
    std::uint32_t end = begin + 1;
    while (end < keyed.size() && keyed[end].key == key) ++end;
    const auto cell = static_cast<std::uint32_t>(grid.cell_keys.size());
    ++grid.band_cells.try_emplace(key.band, cell, cell).first->second.second;
    grid.cell_keys.push_back(key);
    grid.cell_begin.push_back(begin);
    begin = end;
  }
  grid.cell_begin.push_back(static_cast<std::uint32_t>(keyed.size()));
  return grid;
}

CellsAround cells_around(const ProximityGrid& grid, const GeoPoint& at) {
  CellsAround around;
  const std::int64_t home = band_of(grid, at.lat);
  for (std::int64_t band = home - 1; band <= home + 1; ++band) {
    const std::int64_t slices = slices_of(grid, band);
    const std::int64_t middle = slice_of(at.lon, slices);
    if (slices == 1) {
      around.keys[around.count++] = {band, 0};
      continue;
    }
    for (const std::int64_t step : {slices - 1, std::int64_t{0}, std::int64_t{1}})
      around.keys[around.count++] = {band, (middle + step) % slices};
  }
  return around;
}

std::span<const std::uint32_t> cell_members(const ProximityGrid& grid, const GridCellKey& cell) {
  const auto band = grid.band_cells.find(cell.band);
  if (band == grid.band_cells.end()) return {};
  const auto first = grid.cell_keys.begin() + band->second.first;
  const auto last = grid.cell_keys.begin() + band->second.second;
  const auto it = std::lower_bound(
      first, last, cell.slice,
      [](const GridCellKey& key, std::int64_t slice) { return key.slice < slice; });
  if (it == last || it->slice != cell.slice) return {};
  const auto c = static_cast<std::size_t>(it - grid.cell_keys.begin());
  return std::span(grid.members)
      .subspan(grid.cell_begin[c], grid.cell_begin[c + 1] - grid.cell_begin[c]);
}

}  // namespace gtfs_pipeline::k6_analytics
