#include "pipeline/k1_parse/geojson/polygon_contacts.hpp"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <numeric>
#include <span>
#include <utility>

#include "pipeline/k1_parse/geojson/disjoint_sets.hpp"
#include "pipeline/k1_parse/geojson/polygon_sweep.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

bool point_less(Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// A ring that holds a point: as one of its points, or on a segment.
struct Holder {
  std::uint32_t point;
  std::uint32_t ring;
  auto operator<=>(const Holder&) const = default;
};

struct PairAt {
  std::uint32_t first;
  std::uint32_t second;
  std::uint32_t point;
  auto operator<=>(const PairAt&) const = default;
};

// The pairs touching at one point, in ascending order, up to and including
// the first that closes a cycle among them: a pair is a contact there when
// one of its rings has the point as one of its own.
void pairs_at_point(std::uint32_t point, std::span<const std::uint32_t> owners,
                    std::span<const std::uint32_t> holders, std::vector<PairAt>& out) {
  std::vector<std::size_t> parent(holders.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  auto position = [&](std::uint32_t ring) {
    return static_cast<std::size_t>(std::lower_bound(holders.begin(), holders.end(), ring) -
                                    holders.begin());
  };
  // Adds the pair; true when it closes a cycle.
  auto add = [&](std::size_t a, std::size_t b) {
    out.push_back(PairAt{holders[a], holders[b], point});
    const std::size_t ra = find_root(parent, a);
    const std::size_t rb = find_root(parent, b);
    if (ra == rb) return true;
    parent[ra] = rb;
    return false;
  };
  for (std::size_t a = 0; a < holders.size(); ++a) {
    if (std::binary_search(owners.begin(), owners.end(), holders[a])) {
      for (std::size_t b = a + 1; b < holders.size(); ++b) {
        if (add(a, b)) return;
      }
    } else {
      for (auto o = std::upper_bound(owners.begin(), owners.end(), holders[a]); o != owners.end();
           ++o) {
        if (add(a, position(*o))) return;
      }
    }
  }
}

}  // namespace

std::optional<std::vector<RingContact>> ring_contacts_by_sweep(
    const std::vector<std::vector<Point>>& rings) {
  for (const std::vector<Point>& r : rings) {
    if (!orientation_is_exact(r)) return std::nullopt;
  }
  // The distinct points of all rings (-0.0 read as 0.0), and their owners.
  std::vector<std::pair<Point, std::uint32_t>> owned;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    for (const Point& p : rings[r])
      owned.emplace_back(Point{p.x + 0.0, p.y + 0.0}, static_cast<std::uint32_t>(r));
  }
  std::sort(owned.begin(), owned.end(), [](const auto& a, const auto& b) {
    return point_less(a.first, b.first) || (points_equal(a.first, b.first) && a.second < b.second);
  });
  std::vector<Point> points;
  std::vector<Holder> holders;
  std::vector<Holder> owners;
  for (const auto& [p, ring] : owned) {
    if (points.empty() || !points_equal(points.back(), p)) points.push_back(p);
    const Holder h{static_cast<std::uint32_t>(points.size() - 1), ring};
    if (owners.empty() || owners.back() != h) owners.push_back(h);
  }
  holders = owners;

  // Segments of every ring (no closing segment); ids number them all.
  std::vector<std::uint32_t> ids;
  std::vector<SweepSegment> segments;
  std::vector<std::uint32_t> ring_of;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    for (std::size_t k = 0; k + 1 < rings[r].size(); ++k) {
      // A segment of zero length holds only its own point.
      if (points_equal(rings[r][k], rings[r][k + 1])) continue;
      ids.push_back(static_cast<std::uint32_t>(ids.size()));
      segments.push_back({rings[r][k], rings[r][k + 1]});
      ring_of.push_back(static_cast<std::uint32_t>(r));
    }
  }
  SweepCallbacks callbacks;
  callbacks.on_incidence = [&](std::uint32_t point, std::uint32_t segment) {
    holders.push_back(Holder{point, ring_of[segment]});
    return false;
  };
  const SetAsideOutcome swept = sweep_setting_aside(
      ids, segments, points, callbacks, [](std::uint32_t, std::uint32_t) { return true; });
  if (swept.gave_up) return std::nullopt;
  for (const std::uint32_t id : swept.aside) {
    for (std::size_t q = 0; q < points.size(); ++q) {
      if (point_on_segment(points[q], segments[id].a, segments[id].b)) {
        holders.push_back(Holder{static_cast<std::uint32_t>(q), ring_of[id]});
      }
    }
  }
  std::sort(holders.begin(), holders.end());
  holders.erase(std::unique(holders.begin(), holders.end()), holders.end());

  std::vector<PairAt> pairs;
  std::vector<std::uint32_t> point_owners;
  std::vector<std::uint32_t> point_holders;
  std::size_t o = 0;
  for (std::size_t h = 0; h < holders.size();) {
    const std::uint32_t q = holders[h].point;
    point_owners.clear();
    point_holders.clear();
    for (; o < owners.size() && owners[o].point == q; ++o) point_owners.push_back(owners[o].ring);
    for (; h < holders.size() && holders[h].point == q; ++h)
      point_holders.push_back(holders[h].ring);
    pairs_at_point(q, point_owners, point_holders, pairs);
  }
  std::sort(pairs.begin(), pairs.end());

  std::vector<RingContact> contacts;
  for (const PairAt& p : pairs) {
    if (!contacts.empty() && contacts.back().first == p.first &&
        contacts.back().second == p.second) {
      ++contacts.back().points;
    } else {
      contacts.push_back(RingContact{p.first, p.second, 1});
    }
  }
  return contacts;
}

}  // namespace gtfs_pipeline::k1_parse
