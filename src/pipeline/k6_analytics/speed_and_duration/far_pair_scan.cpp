#include "pipeline/k6_analytics/speed_and_duration/far_pair_scan.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/haversine.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using k2::stop_times::usable_time;

// Rows per block of the bound tree; trips of at most two blocks are scanned
// row by row.
constexpr std::size_t kRowsPerBlock = 16;

// Trips of at least twice this many rows are searched in parts side by side.
constexpr std::size_t kRowsPerSearchPart = 16384;

// Slack on the distance bounds below, far above the rounding of either formula.
constexpr double kBoundSlack = 1.001;

// Kilometres per radian of arc on the Earth's surface.
constexpr double kKmPerRadian = gtfs_platform::kEarthDiameterKm / 2;

// R·(|Δlat| + |Δlon|) in radians is never shorter than the great circle,
// whatever the latitudes: the haversine term is at most sin²(|Δlat|/2) +
// sin²(|Δlon|/2) <= sin²((|Δlat| + |Δlon|)/2) while |Δlat| + |Δlon| < π, and
// beyond that the bound exceeds half the circumference.
double path_bound_km(double dlat, double dlon) {
  return kKmPerRadian * gtfs_platform::kRadiansPerDegree * (dlat + dlon) * kBoundSlack;
}

bool finite(const LatLon& at) { return std::isfinite(at.first) && std::isfinite(at.second); }

// What a run of rows can offer as the later row of a pair: the box around the
// positions and the range of arrivals of its rows that can be one (a usable
// arrival and finite coordinates), and the latest usable arrival of any row,
// which decides where a scan stops.
struct RowSpan {
  double min_lat = std::numeric_limits<double>::infinity();
  double max_lat = -std::numeric_limits<double>::infinity();
  double min_lon = std::numeric_limits<double>::infinity();
  double max_lon = -std::numeric_limits<double>::infinity();
  std::uint32_t min_arrival = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t max_arrival = 0;
  bool partners = false;
  std::uint32_t latest_arrival = 0;
  bool timed = false;
};

void add_row(RowSpan& span, const CompactStopTime& row, const std::optional<LatLon>& at) {
  if (!usable_time(row.arrival)) return;
  span.timed = true;
  span.latest_arrival = std::max(span.latest_arrival, row.arrival);
  if (!at || !finite(*at)) return;
  span.partners = true;
  span.min_lat = std::min(span.min_lat, at->first);
  span.max_lat = std::max(span.max_lat, at->first);
  span.min_lon = std::min(span.min_lon, at->second);
  span.max_lon = std::max(span.max_lon, at->second);
  span.min_arrival = std::min(span.min_arrival, row.arrival);
  span.max_arrival = std::max(span.max_arrival, row.arrival);
}

RowSpan joined(const RowSpan& a, const RowSpan& b) {
  RowSpan span;
  span.min_lat = std::min(a.min_lat, b.min_lat);
  span.max_lat = std::max(a.max_lat, b.max_lat);
  span.min_lon = std::min(a.min_lon, b.min_lon);
  span.max_lon = std::max(a.max_lon, b.max_lon);
  span.min_arrival = std::min(a.min_arrival, b.min_arrival);
  span.max_arrival = std::max(a.max_arrival, b.max_arrival);
  span.partners = a.partners || b.partners;
  span.latest_arrival = std::max(a.latest_arrival, b.latest_arrival);
  span.timed = a.timed || b.timed;
  return span;
}

// A complete binary tree over blocks of kRowsPerBlock rows: node k joins
// nodes 2k and 2k + 1, the blocks are its leaves from index `leaves` on.
// Trips of at most two blocks have none.
struct BoundTree {
  std::vector<RowSpan> nodes;
  std::size_t leaves = 0;
};

BoundTree bound_tree(std::span<const CompactStopTime> rows,
                     std::span<const std::optional<LatLon>> coords) {
  BoundTree tree;
  if (rows.size() <= 2 * kRowsPerBlock) return tree;
  const std::size_t blocks = (rows.size() + kRowsPerBlock - 1) / kRowsPerBlock;
  tree.leaves = std::bit_ceil(blocks);
  tree.nodes.assign(2 * tree.leaves, RowSpan{});
  for (std::size_t j = 0; j < rows.size(); ++j)
    add_row(tree.nodes[tree.leaves + j / kRowsPerBlock], rows[j], coords[j]);
  for (std::size_t node = tree.leaves - 1; node >= 1; --node)
    tree.nodes[node] = joined(tree.nodes[2 * node], tree.nodes[2 * node + 1]);
  return tree;
}

class FarPairSearch {
 public:
  FarPairSearch(std::span<const CompactStopTime> rows,
                std::span<const std::optional<LatLon>> coords, double extent_km, double limit_kmh,
                const BoundTree& tree)
      : rows_(rows),
        coords_(coords),
        extent_km_(extent_km),
        limit_kmh_(limit_kmh),
        tree_(tree.nodes),
        leaves_(tree.leaves) {}

  // The first fastest pair whose earlier row lies in [first, last).
  std::optional<FarPair> run(std::size_t first, std::size_t last) {
    const std::size_t n = rows_.size();
    const bool indexed = leaves_ != 0;
    for (std::size_t i = first; i < last; ++i) {
      if (!coords_[i] || !usable_time(rows_[i].departure)) continue;
      if (i + 2 >= n) break;
      if (!indexed) {
        scan_rows(i, i + 2, n);
      } else if (finite(*coords_[i])) {
        // Rows with a coordinate that is not finite have no distance to anything.
        scan_tree(i);
      }
    }
    return kept_;
  }

 private:
  // The scan from row i stops at a row whose arrival leaves time enough to
  // cover the trip's extent at the limit: nothing later is reached too fast.
  bool stops_scan(std::size_t i, std::uint32_t arrival) const {
    if (arrival <= rows_[i].departure) return false;
    const double hours = static_cast<double>(arrival - rows_[i].departure) / kSecondsPerHourF;
    return extent_km_ <= limit_kmh_ * hours;
  }

  // Rows [first, last) as later rows of a pair with row i, in order; true when
  // the scan from i stops among them.
  bool scan_rows(std::size_t i, std::size_t first, std::size_t last) {
    const auto& from = rows_[i];
    for (std::size_t j = first; j < last; ++j) {
      const auto& to = rows_[j];
      if (!usable_time(to.arrival) || to.arrival <= from.departure) continue;
      const double hours = static_cast<double>(to.arrival - from.departure) / kSecondsPerHourF;
      if (extent_km_ <= limit_kmh_ * hours) return true;
      if (!coords_[j]) continue;
      // Told without trigonometry: too close, or too far in time to beat the
      // pair kept (or the limit).
      const double reach_km = path_bound_km(std::fabs(coords_[i]->first - coords_[j]->first),
                                            std::fabs(coords_[i]->second - coords_[j]->second));
      if (reach_km <= kDistantPairKm || reach_km <= speed_to_beat() * hours) continue;
      const double d = distance_km(*coords_[i], *coords_[j]);
      if (!(d > kDistantPairKm)) continue;
      const double speed = d / hours;
      if (speed > limit_kmh_ && (!kept_ || speed > kept_->speed))
        kept_ = FarPair{.i = i, .j = j, .km = d, .speed = speed};
    }
    return false;
  }

  // A pair is kept when it is faster than this.
  double speed_to_beat() const { return kept_ ? kept_->speed : limit_kmh_; }

  // Whether a row of the span could pair with row i faster than the pair kept
  // (or the limit): within reach of the span's box at its earliest arrival.
  bool may_pair(std::size_t i, const RowSpan& span) const {
    const std::uint32_t departure = rows_[i].departure;
    if (!span.partners || span.max_arrival <= departure) return false;
    const auto& [lat, lon] = *coords_[i];
    const double reach_km =
        path_bound_km(std::max(std::fabs(lat - span.min_lat), std::fabs(lat - span.max_lat)),
                      std::max(std::fabs(lon - span.min_lon), std::fabs(lon - span.max_lon)));
    if (reach_km <= kDistantPairKm) return false;
    if (span.min_arrival <= departure) return true;
    const double hours = static_cast<double>(span.min_arrival - departure) / kSecondsPerHourF;
    return !(reach_km <= speed_to_beat() * hours);
  }

  // The scan from row i through the tree: the block holding row i + 2, then
  // the right sibling of each of its ancestors that is a left child, from the
  // bottom up, which covers the later rows in order. A node's bounds hold for
  // every node below it, so a sibling passed over here is one the search from
  // the root would have passed over too.
  void scan_tree(std::size_t i) {
    std::size_t width = kRowsPerBlock;
    std::size_t first = (i + 2) / kRowsPerBlock * kRowsPerBlock;
    std::size_t node = leaves_ + first / kRowsPerBlock;
    if (visit(i, node, first, first + width)) return;
    for (; node > 1; node /= 2, width *= 2) {
      if (node % 2 == 1) {
        first -= width;
      } else if (visit(i, node + 1, first + width, first + 2 * width)) {
        return;
      }
    }
  }

  // Node `node` of the tree covers rows [first, last); true when the scan from
  // row i stops in it. Left before right, so rows are taken in order.
  bool visit(std::size_t i, std::size_t node, std::size_t first, std::size_t last) {
    if (last <= i + 2 || first >= rows_.size()) return false;
    const RowSpan& span = tree_[node];
    const bool may_stop = span.timed && stops_scan(i, span.latest_arrival);
    if (!may_stop && !may_pair(i, span)) return false;
    if (node >= leaves_) return scan_rows(i, std::max(first, i + 2), std::min(last, rows_.size()));
    const std::size_t middle = first + (last - first) / 2;
    return visit(i, 2 * node, first, middle) || visit(i, 2 * node + 1, middle, last);
  }

  std::span<const CompactStopTime> rows_;
  std::span<const std::optional<LatLon>> coords_;
  double extent_km_;
  double limit_kmh_;
  std::span<const RowSpan> tree_;
  std::size_t leaves_;
  std::optional<FarPair> kept_;
};

}  // namespace

std::optional<FarPair> fastest_far_pair(std::span<const CompactStopTime> rows,
                                        std::span<const std::optional<LatLon>> coords,
                                        double extent_km, double limit_kmh) {
  const BoundTree tree = bound_tree(rows, coords);
  const std::size_t n = rows.size();
  // Most trips are short: the processors are asked only about a long one.
  const std::size_t parts =
      n < 2 * kRowsPerSearchPart
          ? 1
          : std::max<std::size_t>(1, std::min(gtfs_platform::worker_pool::available_processors(),
                                              n / kRowsPerSearchPart));
  if (parts == 1) return FarPairSearch(rows, coords, extent_km, limit_kmh, tree).run(0, n);
  // Each part searches from its own earlier rows with a bound of its own; the
  // fastest of the parts' pairs wins, the earliest part among equals, which
  // is the pair one search in row order keeps.
  const std::size_t per_part = (n + parts - 1) / parts;
  std::vector<std::optional<FarPair>> found(parts);
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t p) {
    found[p] = FarPairSearch(rows, coords, extent_km, limit_kmh, tree)
                   .run(std::min(p * per_part, n), std::min((p + 1) * per_part, n));
  });
  std::optional<FarPair> kept;
  for (const auto& pair : found)
    if (pair && (!kept || pair->speed > kept->speed)) kept = pair;
  return kept;
}

}  // namespace gtfs_pipeline::k6_analytics
