// GEO_002, GEO_014, GEO_015, GEO_016, GEO_022, GEO_018, GEO_019: where the stops lie as a whole.
#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "pipeline/k6_analytics/geo_stops/geo_stop_groups.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"
#include "platform/haversine.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;

// Fewer positions than this leave far_from_median without a median, so it reports nothing.
constexpr std::size_t kMinForMedian = 3;
// With at least 100 positions, the GEO_002 threshold becomes 3 times the 99th-percentile distance
// from the median, and it never drops below 200 km.
constexpr std::size_t kMinForPercentile = 100;
constexpr double kPercentile = 0.99;
constexpr double kPercentileFactor = 3.0;
constexpr double kMinOutlierKm = 200.0;
constexpr double kWideFeedKm = 500.0;
// GEO_018 needs at least 3 positions, all inside a box whose diagonal is under 0.2 km, that is 200
// m.
constexpr std::size_t kMinForTinyFeed = 3;
constexpr double kTinyFeedKm = 0.2;
constexpr double kMetresPerKm = 1000.0;
// GEO_022 needs an absolute latitude strictly above this, so exactly 89.0 or -89.0 passes.
constexpr double kPolarLatitude = 89.0;
constexpr double kWholeDegreeTolerance = 1e-9;
// outside_japan tests this inclusive box, and the GEO_015 message repeats the same bounds as text,
// so the two must change together.
constexpr double kJapanMinLat = 20.25;
constexpr double kJapanMaxLat = 45.33;
constexpr double kJapanMinLon = 122.56;
constexpr double kJapanMaxLon = 153.59;

// The recoverable positions of the stops in file order, with each one's stop record.
struct StopPositions {
  // points[k] is the position of *stops[k]; the two vectors grow together and always have the same
  // length.
  std::vector<LatLon> points;
  std::vector<const k2::stops::StopRecord*> stops;
};

// Keeps a stop only when recoverable_stop_coord yields a position for it. A stop without one is
// absent from both vectors and from every measure built on them.
StopPositions positions_of(const k2::EntityRecords& records) {
  StopPositions out;
  for (const auto& stop : records.stops)
    if (const auto coord = recoverable_stop_coord(stop)) {
      out.points.push_back(*coord);
      out.stops.push_back(&stop);
    }
  return out;
}

// The box starts inverted, so the first value sets both ends. With no usable values, the bounds
// stay infinite.
struct Box {
  double min_lat = std::numeric_limits<double>::infinity();
  double max_lat = -std::numeric_limits<double>::infinity();
  double min_lon = std::numeric_limits<double>::infinity();
  double max_lon = -std::numeric_limits<double>::infinity();
  double diagonal_km() const {
    return gtfs_platform::haversine_km(min_lat, min_lon, max_lat, max_lon);
  }
};

// Each axis skips NaN on its own, so a stop with a NaN latitude still widens the longitude range.
Box bounding_box(const std::vector<LatLon>& coords) {
  Box box;
  for (const auto& [lat, lon] : coords) {
    if (!std::isnan(lat)) {
      box.min_lat = std::min(box.min_lat, lat);
      box.max_lat = std::max(box.max_lat, lat);
    }
    if (!std::isnan(lon)) {
      box.min_lon = std::min(box.min_lon, lon);
      box.max_lon = std::max(box.max_lon, lon);
    }
  }
  return box;
}

// The value at position k of the values sorted in their total order.
double total_order_select(std::vector<double> values, std::size_t k) {
  // std::strong_order gives doubles a total order that includes NaN, which plain < lacks and
  // nth_element needs. values is taken by value, so a caller that passes an lvalue keeps its own
  // vector unchanged. k must be below values.size().
  const auto by_total_order = [](double a, double b) { return std::strong_order(a, b) < 0; };
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end(),
                   by_total_order);
  return values[k];
}

// A stop with an id and both parsed coordinates.
bool placed(const k2::stops::StopRecord& stop) {
  // The checks that use this report the parsed stop_lat and stop_lon and key each finding by
  // stop_id.
  return !stop.stop_id.empty() && stop.stop_lat && stop.stop_lon;
}

// Placed stops in file order.
template <typename Visit>
void for_each_placed_stop(const k2::EntityRecords& records, Visit visit) {
  for (const auto& stop : records.stops)
    if (placed(stop)) visit(stop, *stop.stop_lat, *stop.stop_lon);
}

// Fills the fields every per-stop finding shares; near_pole narrows field to stop_lat.
Finding stop_finding(std::string_view code, const k2::stops::StopRecord& stop) {
  return {.code = code,
          .entity_type = EntityType::Stop,
          .entity_id = stop.stop_id,
          .scope_key = stop.stop_id,
          .file = "stops.txt",
          .line = stop.line,
          .field = "stop_lat|stop_lon"};
}

// Every stop with both parsed coordinates (and an id) that lies farther from the
// median position than the threshold. Each distance is measured once: the
// percentile and the findings share it (the formula gives the same bits in
// either direction).
void far_from_median(const StopPositions& positions, JobNotices& notices, std::uint32_t& counter) {
  const auto& coords = positions.points;
  const std::size_t n = coords.size();
  if (n < kMinForMedian) return;
  std::vector<double> lats;
  std::vector<double> lons;
  lats.reserve(n);
  lons.reserve(n);
  for (const auto& [lat, lon] : coords) {
    lats.push_back(lat);
    lons.push_back(lon);
  }
  double med_lat = 0;
  double med_lon = 0;
  // The two medians are chosen side by side, each moving its own vector. For even n, index n / 2
  // is the upper middle: latitudes 1, 2, 3, 4 give 3. Each axis is chosen on its own, so the
  // median point need not be any stop's position.
  gtfs_platform::worker_pool::for_each_index(2, [&](std::size_t axis) {
    if (axis == 0)
      med_lat = total_order_select(std::move(lats), n / 2);
    else
      med_lon = total_order_select(std::move(lons), n / 2);
  });
  const auto median = gtfs_platform::geo_point(med_lat, med_lon);
  // Each part writes its own contiguous slice of distances, so no element is shared between
  // threads.
  std::vector<double> distances(n);
  const std::size_t parts = stop_parts(n);
  // Ceiling division: 40000 stops in 2 parts give 20000 per part. The std::min clamps keep the
  // last slice, and any empty one, inside [0, n).
  const std::size_t per_part = (n + parts - 1) / parts;
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t p) {
    for (std::size_t k = std::min(p * per_part, n); k < std::min((p + 1) * per_part, n); ++k)
      distances[k] = gtfs_platform::haversine_km(
          median, gtfs_platform::geo_point(coords[k].first, coords[k].second));
  });
  double threshold = kMinOutlierKm;
  if (n >= kMinForPercentile) {
    const auto at = static_cast<std::size_t>(static_cast<double>(n) * kPercentile);
    // distances is passed as an lvalue, so the selection works on a copy and keeps the per-stop
    // order below. For example, n = 1000 gives index 990; a distance of 50 km there scales to 150
    // km, and the floor raises that to 200 km. A NaN product leaves the threshold at 200 km.
    const double scaled = kPercentileFactor * total_order_select(distances, std::min(at, n - 1));
    if (!std::isnan(scaled)) threshold = std::max(scaled, kMinOutlierKm);
  }
  for (std::size_t k = 0; k < n; ++k) {
    const auto& stop = *positions.stops[k];
    // Positions come from recoverable coordinates, so a stop without an id or a parsed coordinate
    // still counts toward the median and the percentile but gets no finding.
    if (!placed(stop)) continue;
    const auto [lat, lon] = coords[k];  // the parsed position
    // Positions near latitude 0, longitude 0 are left to GEO_016.
    if (near_null_island(lat, lon)) continue;
    const double d = distances[k];
    // The negation also skips a NaN distance.
    if (!(d > threshold)) continue;
    auto f = stop_finding("GEO_002", stop);
    f.observed = fmt::format("({:.5f},{:.5f}) — median'dan {:.0f}km", lat, lon, d);
    f.expected = fmt::format("≤ {:.0f}km (feed medianından)", threshold);
    f.message = fmt::format(
        "'{}' durağı (kod: '{}') feed medianından {:.0f}km uzakta (eşik {:.0f}km) — koordinat "
        "hatası olabilir.",
        display_name_of(stop), stop.stop_id, d, threshold);
    f.remediation = "stop_lat ve stop_lon değerlerini doğrulayın.";
    auto notice = k6_notice(counter, std::move(f));
    // details is engaged, empty, before its three entries go in.
    notice.details.emplace();
    notice.details->emplace("dist_km", fmt::format("{:.1f}", d));
    notice.details->emplace("med_lat", fmt::format("{:.6f}", med_lat));
    notice.details->emplace("med_lon", fmt::format("{:.6f}", med_lon));
    notices.push_back(std::move(notice));
  }
}

// Measures every recoverable position, placed or not, and emits at most one feed-level notice. A
// NaN diagonal fails the test.
void wide_feed(const std::vector<LatLon>& coords, JobNotices& notices, std::uint32_t& counter) {
  if (coords.empty()) return;
  const Box box = bounding_box(coords);
  const double diag = box.diagonal_km();
  if (!(diag > kWideFeedKm)) return;
  notices.push_back(k6_notice(
      counter,
      {.code = "GEO_014",
       .entity_type = EntityType::Feed,
       .file = "stops.txt",
       .observed = fmt::format("{:.0f} km", diag),
       .message = fmt::format(
           "Feed coğrafi kapsamı geniş: {:.0f}km köşegen (bbox: {:.3f},{:.3f} → {:.3f},{:.3f}).",
           diag, box.min_lat, box.min_lon, box.max_lat, box.max_lon),
       .remediation = "Bu bilgi notu; büyük ağlar için beklenen bir durumdur."}));
}

// Only the first feed_info row is read, and any feed_lang starting with "ja" counts.
bool japanese_feed(const k2::EntityRecords& records) {
  return !records.feed_info.empty() && records.feed_info.front().feed_lang.starts_with("ja") &&
         !records.stops.empty();
}

// Emits one GEO_015 per placed stop outside the box: (35.68, 139.69) yields nothing, while (35.68,
// 121.0) lies west of 122.56 and yields a notice.
void outside_japan(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  if (!japanese_feed(input.records)) return;
  for_each_placed_stop(input.records, [&](const auto& stop, double lat, double lon) {
    if (lat >= kJapanMinLat && lat <= kJapanMaxLat && lon >= kJapanMinLon && lon <= kJapanMaxLon)
      return;
    auto f = stop_finding("GEO_015", stop);
    f.observed = fmt::format("{:.6f},{:.6f}", lat, lon);
    f.message = fmt::format(
        "'{}' durağının koordinatları ({:.6f},{:.6f}) Japonya sınırları dışında (lat: "
        "20.25–45.33, lon: 122.56–153.59).",
        display_name_of(stop), lat, lon);
    f.remediation = "stop_lat ve stop_lon değerlerinin doğru olduğunu kontrol edin.";
    notices.push_back(k6_notice(counter, std::move(f)));
  });
}

// Both bounds are strict: (0.05, -0.02) yields GEO_016, while (0.1, 0) does not.
void at_null_island(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  for_each_placed_stop(input.records, [&](const auto& stop, double lat, double lon) {
    if (!near_null_island(lat, lon)) return;
    auto f = stop_finding("GEO_016", stop);
    f.observed = fmt::format("{:.6f},{:.6f}", lat, lon);
    f.message = fmt::format(
        "'{}' durağının koordinatları ({:.6f},{:.6f}) Null Island yakınında — olası koordinat "
        "hatası.",
        display_name_of(stop), lat, lon);
    f.remediation =
        "stop_lat ve stop_lon değerlerinin gerçek konuma karşılık geldiğini doğrulayın.";
    notices.push_back(k6_notice(counter, std::move(f)));
  });
}

// Needs only an id and a parsed latitude, so a stop without stop_lon is still checked. A NaN
// latitude fails the comparison.
void near_pole(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  for (const auto& stop : input.records.stops) {
    if (stop.stop_id.empty() || !stop.stop_lat || !(std::fabs(*stop.stop_lat) > kPolarLatitude))
      continue;
    auto f = stop_finding("GEO_022", stop);
    f.field = "stop_lat";
    f.observed = fmt::format("{:.6f}", *stop.stop_lat);
    f.message =
        fmt::format("'{}' durağının enlemi ({:.6f}) kutba aşırı yakın — olası koordinat hatası.",
                    display_name_of(stop), *stop.stop_lat);
    f.remediation = "stop_lat değerinin gerçek konuma karşılık geldiğini doğrulayın.";
    notices.push_back(k6_notice(counter, std::move(f)));
  }
}

// Metres truncated toward zero, saturated; NaN gives 0.
std::uint64_t whole_metres(double metres) {
  // A single test catches zero, negative values and NaN.
  if (!(metres > 0)) return 0;
  // Values at or above 2^64 do not fit std::uint64_t, so they saturate. Below that, the cast
  // truncates: 153.7 gives 153.
  constexpr double kFirstUnrepresentable = 18446744073709551616.0;  // 2^64
  if (metres >= kFirstUnrepresentable) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(metres);
}

// The observed text rounds while the message truncates: a diagonal of 0.1496 km shows as 150m in
// observed and 149m in the message.
void tiny_feed(const std::vector<LatLon>& coords, JobNotices& notices, std::uint32_t& counter) {
  if (coords.size() < kMinForTinyFeed) return;
  const double diag = bounding_box(coords).diagonal_km();
  if (!(diag < kTinyFeedKm)) return;
  const double metres = diag * kMetresPerKm;
  notices.push_back(k6_notice(
      counter,
      {.code = "GEO_018",
       .entity_type = EntityType::Feed,
       .file = std::string(),
       .observed = fmt::format("{:.0f}m", metres),
       .expected = "≥200m",
       .message = fmt::format(
           "Feed'deki tüm {} durak {}m'lik bir alan içinde — test/yer tutucu veri olabilir.",
           coords.size(), whole_metres(metres)),
       .remediation = "Gerçek durak koordinatlarını stops.txt'e ekleyin."}));
}

bool whole_degree(double v) { return std::fabs(v - std::round(v)) < kWholeDegreeTolerance; }

void whole_degree_positions(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  for_each_placed_stop(input.records, [&](const auto& stop, double lat, double lon) {
    // A stop at (0, 0) is both whole-degree and near null island; this skip leaves it to GEO_016
    // alone.
    if (near_null_island(lat, lon) || !whole_degree(lat) || !whole_degree(lon)) return;
    auto f = stop_finding("GEO_019", stop);
    f.observed = fmt::format("{:.0f},{:.0f}", lat, lon);
    f.message = fmt::format(
        "'{}' durağının koordinatları ({:.0f},{:.0f}) tam sayı — düşük hassasiyetli veya yer "
        "tutucu veri.",
        display_name_of(stop), lat, lon);
    f.remediation = "stop_lat ve stop_lon değerlerini en az 5 ondalık basamakla güncelleyin.";
    notices.push_back(k6_notice(counter, std::move(f)));
  });
}

}  // namespace

// The call order fixes the order of the notices. positions is built once and shared by
// far_from_median, wide_feed and tiny_feed; the other checks read the stop records directly.
void check_stop_spread(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto positions = positions_of(input.records);
  far_from_median(positions, notices, counter);
  wide_feed(positions.points, notices, counter);
  outside_japan(input, notices, counter);
  at_null_island(input, notices, counter);
  near_pole(input, notices, counter);
  tiny_feed(positions.points, notices, counter);
  whole_degree_positions(input, notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
