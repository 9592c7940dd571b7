/*
 * Decides whether two location zones overlap by testing each ring of one against each ring of the
 * other: first for a proper crossing of two edges, then for either ring's first point lying inside
 * the other ring. zones_overlap checks every edge pair directly. ZoneOverlapCache instead builds a
 * box index over the edges of each ring of the second zone on its first use, and it remembers each
 * unordered pair's answer, keyed by the zones' addresses.
 */
#include "pipeline/k4_cross_ref/zone_overlap.hpp"

#include <cstddef>
#include <cstdint>

#include "pipeline/k1_parse/geojson/polygon_primitives.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using k1_parse::BoxIndex;
using k1_parse::Point;
using Ring = std::vector<Point>;

// Rings of fewer points enclose nothing.
constexpr std::size_t kMinRingPoints = 3;

k1_parse::BoxIndex ring_edge_index(const Ring& ring) {
  std::vector<k1_parse::Box> boxes;
  boxes.reserve(ring.size());
  // Box q covers the edge from point q to point q + 1, which lets the query callback in
  // rings_cross turn a box position back into an edge. A closing edge from the last point to the
  // first exists only when the ring repeats its first point at the end.
  for (std::size_t q = 0; q + 1 < ring.size(); ++q)
    boxes.push_back(k1_parse::segment_box(ring[q], ring[q + 1]));
  return k1_parse::build_box_index(boxes);
}

// Some edge of a crosses some edge of b properly; b's edges come through its
// index (edges whose boxes do not meet cannot cross).
bool rings_cross(const Ring& a, const Ring& b, const BoxIndex* b_edges) {
  for (std::size_t p = 0; p + 1 < a.size(); ++p) {
    if (b_edges == nullptr) {
      for (std::size_t q = 0; q + 1 < b.size(); ++q)
        if (k1_parse::segments_cross(a[p], a[p + 1], b[q], b[q + 1])) return true;
      continue;
    }
    const auto box = k1_parse::segment_box(a[p], a[p + 1]);
    const bool crossed = k1_parse::query_box_index(*b_edges, box, [&](std::uint32_t q) {
      // The bound check keeps q + 1 inside b, even if the index reports a position past b's last
      // edge.
      return q + 1 < b.size() && k1_parse::segments_cross(a[p], a[p + 1], b[q], b[q + 1]);
    });
    if (crossed) return true;
  }
  return false;
}

bool geometries_overlap(const k1_parse::LocationGeometry& a, const k1_parse::LocationGeometry& b,
                        const std::vector<BoxIndex>* b_edges) {
  if (a.rings.empty() || b.rings.empty()) return false;
  for (const auto& ra : a.rings) {
    if (ra.size() < kMinRingPoints) continue;
    for (std::size_t k = 0; k < b.rings.size(); ++k) {
      const auto& rb = b.rings[k];
      if (rb.size() < kMinRingPoints) continue;
      // If there is no index for ring k, rings_cross falls back to comparing every edge pair.
      const BoxIndex* index = b_edges != nullptr && k < b_edges->size() ? &(*b_edges)[k] : nullptr;
      if (rings_cross(ra, rb, index)) return true;
      // Catches a ring lying wholly inside the other, where no edges cross.
      if (point_in_ring(ra.front(), rb)) return true;
      if (point_in_ring(rb.front(), ra)) return true;
    }
  }
  return false;
}

}  // namespace

bool point_in_ring(Point p, const Ring& ring) {
  const std::size_t n = ring.size();
  if (n == 0) return false;
  bool inside = false;
  std::size_t j = n - 1;
  for (std::size_t k = 0; k < n; ++k) {
    const Point pk = ring[k];
    const Point pj = ring[j];
    // The straddle test makes sure pj.y differs from pk.y, so the division never divides by zero.
    // For example, with p = (0, 0.5) and an edge from (1, 0) to (1, 1), the edge straddles y = 0.5
    // and meets it at x = 1; since 0 < 1, inside flips.
    if ((pk.y > p.y) != (pj.y > p.y) && p.x < (pj.x - pk.x) * (p.y - pk.y) / (pj.y - pk.y) + pk.x)
      inside = !inside;
    j = k;
  }
  return inside;
}

bool zones_overlap(const k1_parse::LocationGeometry& a, const k1_parse::LocationGeometry& b) {
  return geometries_overlap(a, b, nullptr);
}

const std::vector<BoxIndex>& ZoneOverlapCache::edges(const k1_parse::LocationGeometry& zone) {
  // Only the first request for a zone builds its indexes; later requests return the stored vector.
  auto [it, inserted] = edges_.try_emplace(&zone);
  if (inserted) {
    it->second.reserve(zone.rings.size());
    for (const auto& ring : zone.rings) it->second.push_back(ring_edge_index(ring));
  }
  return it->second;
}

bool ZoneOverlapCache::overlap(const k1_parse::LocationGeometry& a,
                               const k1_parse::LocationGeometry& b) {
  // The answer does not depend on the order of the two zones.
  const auto key =
      std::less<Zone>{}(&a, &b) ? std::pair<Zone, Zone>{&a, &b} : std::pair<Zone, Zone>{&b, &a};
  if (const auto it = answers_.find(key); it != answers_.end()) return it->second;
  // Only b's edges are indexed. Which zone is b depends on the order of the first call for the
  // pair; later calls in either order get the stored answer.
  const bool answer = geometries_overlap(a, b, &edges(b));
  answers_.emplace(key, answer);
  return answer;
}

}  // namespace gtfs_pipeline::k4_cross_ref
