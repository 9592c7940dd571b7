/*
 * Checks one GeoJSON polygon of a feature and records its outer ring. Rings that are arrays of at
 * least two elements are taken. Closure is checked on their raw first and last elements. Each ring
 * is then reduced to the positions that parse, and those point lists feed first the validity check
 * and then the area check. Every notice goes through push_notice, which sets its field to
 * "coordinates" and passes the shared counter to make_file_notice, so notices come out in closure,
 * validity, area order. Only the first taken ring is added to the geometry, after its points widen
 * the geometry's box.
 */
#include "pipeline/k1_parse/geojson/polygon_rings.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "pipeline/k1_parse/geojson/polygon_validity.hpp"
#include "pipeline/k1_parse/k1_notice.hpp"
#include "platform/float_format.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

using gtfs_core::EntityType;
using gtfs_platform::format_text_float;
using gtfs_platform::JsonArray;
using gtfs_platform::JsonValue;

// A ring is an array of at least this many elements; others are skipped.
constexpr std::size_t kMinRingElements = 2;

// A position is an array whose first two elements are numbers (x = lon,
// y = lat); further elements (altitude) are ignored.
std::optional<Point> as_position(const JsonValue& v) {
  // Non-arrays, arrays with fewer than two elements and non-numeric coordinates all yield nothing,
  // so the caller drops that position instead of rejecting the ring.
  const JsonArray* a = v.as_array();
  if (a == nullptr || a->size() < 2) return std::nullopt;
  Point p;
  if (!gtfs_platform::json_number_as_f64((*a)[0], p.x)) return std::nullopt;
  if (!gtfs_platform::json_number_as_f64((*a)[1], p.y)) return std::nullopt;
  return p;
}

void push_notice(std::uint32_t& counter, std::string_view file,
                 std::vector<gtfs_core::Notice>& notices, Finding f) {
  f.field = std::string("coordinates");
  notices.push_back(make_file_notice(counter, file, std::move(f)));
}

// LOC_004 for the first taken ring whose first and last positions differ.
void check_closure(std::uint32_t& counter, std::string_view file, std::uint64_t feature,
                   const std::vector<const JsonArray*>& taken,
                   std::vector<gtfs_core::Notice>& notices) {
  // Rings whose first or last element is not a position are passed over. The return after the
  // first notice keeps LOC_004 to one per polygon. For example, first [0,0] against last
  // [0,0.00000002] differ by 2e-8 > 1e-8, so the ring counts as open.
  for (const JsonArray* ring : taken) {
    const std::optional<Point> first = as_position(ring->front());
    const std::optional<Point> last = as_position(ring->back());
    if (!first || !last) continue;
    if (std::fabs(first->x - last->x) > kRingClosureTolerance ||
        std::fabs(first->y - last->y) > kRingClosureTolerance) {
      push_notice(
          counter, file, notices,
          {.code = "LOC_004",
           .line = feature,
           .message =
               fmt::format("'{}' özellik {} Polygon ring'i kapalı değil — ilk nokta [{},{}] son "
                           "nokta [{},{}] ile eşleşmiyor.",
                           file, feature, format_text_float(first->x), format_text_float(first->y),
                           format_text_float(last->x), format_text_float(last->y)),
           .remediation = "GeoJSON Polygon ring'inin ilk ve son koordinatı aynı olmalıdır."});
      return;
    }
  }
}

// x and y are tested separately, so a point with one NaN coordinate still widens the box along its
// other axis.
void widen(LocationGeometry& g, const std::vector<Point>& ring) {
  for (const Point& p : ring) {
    if (!std::isnan(p.x)) {
      g.min_lon = std::min(g.min_lon, p.x);
      g.max_lon = std::max(g.max_lon, p.x);
    }
    if (!std::isnan(p.y)) {
      g.min_lat = std::min(g.min_lat, p.y);
      g.max_lat = std::max(g.max_lat, p.y);
    }
  }
}

}  // namespace

void check_polygon_rings(std::uint32_t& counter, std::string_view file, std::uint64_t feature,
                         const JsonArray& rings, std::vector<gtfs_core::Notice>& notices,
                         LocationGeometry& geometry) {
  // Ring order is kept, so index 0 is the first taken ring, which the area and geometry steps
  // treat as the outer ring.
  std::vector<const JsonArray*> taken;
  for (const JsonValue& r : rings) {
    const JsonArray* a = r.as_array();
    if (a != nullptr && a->size() >= kMinRingElements) taken.push_back(a);
  }
  check_closure(counter, file, feature, taken, notices);

  // points[k] holds only the positions of taken[k] that parse, so a ring can be shorter than its
  // array. positions totals the kept points over all rings.
  std::vector<std::vector<Point>> points(taken.size());
  std::size_t positions = 0;
  for (std::size_t k = 0; k < taken.size(); ++k) {
    for (const JsonValue& v : *taken[k]) {
      if (const std::optional<Point> p = as_position(v)) points[k].push_back(*p);
    }
    positions += points[k].size();
  }

  if (const std::optional<std::string> reason = polygon_invalidity_reason(points)) {
    push_notice(counter, file, notices,
                {.code = "LOC_011",
                 .line = feature,
                 .observed = *reason,
                 .message = fmt::format(
                     "'{}' özellik {} poligonu OpenGIS Simple Features 6.1.11'e göre geçersiz: {}.",
                     file, feature, *reason),
                 .remediation = "Poligon halkalarını kendini kesmeyecek şekilde düzeltin; "
                                "delikleri dış ring'in içinde tutun."});
  }

  // Area is the outer ring's area minus the summed hole areas, each taken as a magnitude so
  // winding direction does not matter. It is clamped at zero when the holes exceed the outer ring.
  // For example, outer 600 km² minus holes of 150 km² gives 450 km², which raises no notice.
  if (positions > 2 && !taken.empty()) {
    double holes = 0.0;
    for (std::size_t k = 1; k < points.size(); ++k)
      holes += std::fabs(ring_signed_area_km2(points[k]));
    double area = std::fabs(ring_signed_area_km2(points[0])) - holes;
    if (area < 0.0) area = 0.0;
    if (area > kMaxZoneAreaKm2) {
      // Whole square kilometres, an exact half to the even neighbour.
      const std::string shown = fmt::format("{:.0f}", area);
      push_notice(
          counter, file, notices,
          {.code = "LOC_006",
           .line = feature,
           .observed = fmt::format("{}km²", shown),
           .message =
               fmt::format("'{}' özellik {} Polygon alanı çok büyük (~{}km²) — GTFS Flex bölgesi "
                           "için gerçekçi değil.",
                           file, feature, shown),
           .remediation = "Bölge geometrisini gerçek hizmet alanını kapsayacak şekilde küçültün."});
    }
  }

  // points[0] is moved out, leaving it empty. Nothing later in the function reads it.
  if (!taken.empty()) {
    widen(geometry, points[0]);
    geometry.rings.push_back(std::move(points[0]));
  }
}

}  // namespace gtfs_pipeline::k1_parse
