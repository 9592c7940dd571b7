/*
 * Runs six independent size and geometry checks over one job input and appends their findings.
 * They cover shapes whose usable points all sit at one spot, stop coordinates shared by many
 * stops, too many stop_times rows, departures past the service-day window, trips with too many
 * stops and shapes with too many points. check_geo_shape_trip_analytics keeps the checks in a
 * fixed array and hands them to run_parts_in_order, giving each part its own notice list and
 * counter. The parts are then joined into the caller's list in array order. Each check reads only
 * the input, so none depends on another's output.
 */
#include "pipeline/k6_analytics/feed_size/feed_size.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "core/kept_text.hpp"
#include "pipeline/k6_analytics/job_parts.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;

// A later point farther than 1e-8 degree from the shape's first usable point, in latitude or
// longitude, marks the shape as moved.
constexpr double kSamePositionDegrees = 1e-8;
// A shape whose start is less than 0.1 degree from 0,0 in both latitude and longitude is not
// reported.
constexpr double kNullIslandDegrees = 0.1;
// Stops whose coordinates round to the same millionth of a degree share a key and count as one
// position.
constexpr double kCoordinateScale = 1'000'000.0;
// GEO_021 needs at least 5 located stops and fires only when more than 30% of them share a
// position.
constexpr std::size_t kMinSharedStops = 5;
constexpr double kSharedShareLimit = 0.3;
// Used when service_day_start_hour is 0. Any other start hour gives 24 plus that hour, so a start
// hour of 4 gives 28.
constexpr std::uint32_t kNoStartHourWindow = 26;
constexpr std::uint32_t kHoursPerDay = 24;

// An index past the id pool yields the empty id instead of reading out of range.
std::string_view shape_id_at(const k2::EntityRecords& records, std::uint32_t shape) {
  return shape < records.shape_ids.size() ? std::string_view(records.shape_ids[shape])
                                          : std::string_view();
}

// round(value * 1e6) half away from zero, saturated to 64 bits; NaN gives 0.
std::int64_t coordinate_key(double degrees) {
  const double scaled = std::round(degrees * kCoordinateScale);
  if (std::isnan(scaled)) return 0;
  // The bounds are ±2^63. Converting a double at or beyond them to int64 is undefined, so such
  // values, infinities included, are clamped first.
  if (scaled <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  if (scaled >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(scaled);
}

// Reports GEO_020 for each shape whose usable points all lie within 1e-8 degree of its first
// usable point, in shape_id order.
void degenerate_shapes(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto& records = input.records;
  struct ShapeStart {
    std::uint64_t count = 0;
    double lat = 0;
    double lon = 0;
    bool moved = false;
  };
  // Slots run up to the largest shape_index, so starts are indexed directly; with no points there
  // are no slots.
  std::uint32_t slots = 0;
  for (const auto& point : records.shapes) slots = std::max(slots, point.shape_index + 1);
  std::vector<ShapeStart> starts(slots);
  std::vector<std::uint32_t> order;  // shapes in order of their first usable point
  for (const auto& point : records.shapes) {
    // A point with a NaN coordinate is neither counted nor taken as a start.
    if (std::isnan(point.shape_pt_lat) || std::isnan(point.shape_pt_lon)) continue;
    auto& start = starts[point.shape_index];
    // The first usable point fixes the start and the shape's place in order. Once a shape has
    // moved, later points are no longer compared.
    if (start.count++ == 0) {
      start.lat = point.shape_pt_lat;
      start.lon = point.shape_pt_lon;
      order.push_back(point.shape_index);
    } else if (!start.moved && (std::fabs(point.shape_pt_lat - start.lat) > kSamePositionDegrees ||
                                std::fabs(point.shape_pt_lon - start.lon) > kSamePositionDegrees)) {
      start.moved = true;
    }
  }
  // What remains are shapes whose usable points never left the start.
  std::erase_if(order, [&](std::uint32_t shape) { return starts[shape].moved; });
  // The sort is stable, so shapes with equal ids keep the order of their first usable points.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return shape_id_at(records, a) < shape_id_at(records, b);
  });
  for (const auto shape : order) {
    const auto& start = starts[shape];
    if (std::fabs(start.lat) < kNullIslandDegrees && std::fabs(start.lon) < kNullIslandDegrees)
      continue;
    // A single usable point is not a degenerate shape; two or more are needed.
    if (start.count < 2) continue;
    const std::string shape_id(shape_id_at(records, shape));
    Finding f{.code = "GEO_020",
              .entity_type = EntityType::Shape,
              .entity_id = shape_id,
              .scope_key = shape_id,
              .file = "shapes.txt",
              .field = "shape_pt_lat|shape_pt_lon"};
    f.observed = fmt::format("{:.6f},{:.6f}", start.lat, start.lon);
    f.message = fmt::format(
        "'{}' şeklinin tüm {} noktası ({:.6f},{:.6f}) koordinatında — dejenere geometri.", shape_id,
        start.count, start.lat, start.lon);
    f.remediation =
        "shapes.txt'deki koordinatları gerçek güzergaha karşılık gelecek şekilde düzeltin.";
    notices.push_back(k6_notice(counter, std::move(f)));
  }
}

// Reports GEO_021 when too large a share of stops, location_type 0 or unset, sit on a coordinate
// key used by another such stop.
void shared_stop_positions(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  absl::flat_hash_map<std::pair<std::int64_t, std::int64_t>, std::uint64_t> per_position;
  per_position.reserve(input.records.stops.size());
  std::uint64_t total = 0;
  for (const auto& stop : input.records.stops) {
    // Stations and other location types, and stops lacking either coordinate, are left out of both
    // the shared count and the total.
    if (!stop.stop_lat || !stop.stop_lon) continue;
    if (stop.location_type && *stop.location_type != 0) continue;
    ++total;
    ++per_position[{coordinate_key(*stop.stop_lat), coordinate_key(*stop.stop_lon)}];
  }
  std::uint64_t shared = 0;
  // Every stop at a shared key counts. For example, 3 stops on one key and 2 on another give
  // shared = 5.
  for (const auto& [position, count] : per_position)
    if (count >= 2) shared += count;
  if (total < kMinSharedStops) return;
  const double share = static_cast<double>(shared) / static_cast<double>(total);
  // For example, 10 stops with 3 shared give exactly 0.3 and no finding, while 4 shared give 0.4
  // and a finding.
  if (!(share > kSharedShareLimit)) return;
  const double percentage = share * 100.0;
  Finding f{.code = "GEO_021", .entity_type = EntityType::Feed, .file = "stops.txt"};
  f.observed = fmt::format("{:.0f}%", percentage);
  f.expected = "≤30%";
  f.message = fmt::format(
      "{}/{} durak ({:.0f}%) koordinatını başka bir durakla paylaşıyor — sistematik koordinat "
      "sorunu.",
      shared, total, percentage);
  f.remediation = "stops.txt'deki tekrar eden koordinatları düzeltin.";
  notices.push_back(k6_notice(counter, std::move(f)));
}

void oversized_feed(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const std::uint64_t rows = input.records.stop_times_index.record_count;
  // The finding needs a row count strictly above the configured maximum.
  if (rows <= input.config.max_total_stop_times) return;
  Finding f{.code = "STM_044", .entity_type = EntityType::Feed, .file = "stop_times.txt"};
  f.observed = std::to_string(rows);
  f.expected = "≤2.000.000";
  f.message = fmt::format(
      "stop_times.txt'de {} satır var — WASM tüketicileri için ciddi bellek/performans riski.",
      rows);
  f.remediation = "Büyük feed'leri zaman veya coğrafi bölgeye göre parçalara bölün.";
  notices.push_back(k6_notice(counter, std::move(f)));
}

void late_departures(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const std::uint32_t start_hour = input.config.service_day_start_hour;
  const std::uint64_t usual_window =
      start_hour != 0 ? std::uint64_t{kHoursPerDay} + start_hour : kNoStartHourWindow;
  const std::uint64_t rail_window = input.config.service_day_window_hours_rail;
  // This is the smaller of the two windows in seconds: any trip with no departure beyond it is
  // within its own window, whichever window applies.
  const std::uint64_t lowest_limit = std::min(usual_window, rail_window) * kSecondsPerHour;
  // Finds the first row whose usable departure is strictly later than the limit; a departure
  // exactly at the limit passes.
  const auto beyond = [](std::span<const CompactStopTime> rows, std::uint64_t limit) {
    return std::find_if(rows.begin(), rows.end(), [&](const CompactStopTime& row) {
      return k2::stop_times::usable_time(row.departure) && row.departure > limit;
    });
  };
  for (const auto& trip : input.stop_times.trips) {
    // Most trips end before either window does: those need no rail lookup.
    if (beyond(trip.rows, lowest_limit) == trip.rows.end()) continue;
    const std::uint64_t window =
        input.rail.trip_ids.contains(trip.trip_id) ? rail_window : usual_window;
    // The trip is rechecked against its own window, since the lowest limit may belong to the other
    // kind of trip.
    const auto late = beyond(trip.rows, window * kSecondsPerHour);
    if (late == trip.rows.end()) continue;
    const auto& row = *late;
    // Hours are not wrapped at 24, so a departure of 27 h 5 min 9 s prints as 27:05:09.
    const std::uint32_t h = row.departure / kSecondsPerHour;
    const std::uint32_t m = row.departure % kSecondsPerHour / kSecondsPerMinute;
    const std::uint32_t s = row.departure % kSecondsPerMinute;
    const std::string trip_id(gtfs_core::notice::kept_text(trip.trip_id));
    Finding f{.code = "STM_045",
              .entity_type = EntityType::Trip,
              .entity_id = trip_id,
              .scope_key = trip_id,
              .file = "stop_times.txt",
              .line = row.row,
              .field = "departure_time"};
    f.observed = clock_hms(row.departure);
    f.expected = fmt::format("≤{}:00:00", window);
    f.message = fmt::format(
        "'{}' seferinde {:02}:{:02}:{:02} kalkış saati — servis günü penceresini ({} saat) "
        "aşıyor.",
        trip_id, h, m, s, window);
    f.remediation =
        "departure_time ve service_day_start_hour ayarını kontrol edin; bu pencereyi aşan "
        "değerler genellikle veri hatasıdır.";
    notices.push_back(k6_notice(counter, std::move(f)));
  }
}

// Reports STM_043 for trips with more stop_times rows than max_stops_per_trip. Only trips that
// also appear in trips.txt are reported; if trips.txt has no records, none are.
void long_trips(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  absl::flat_hash_set<std::string_view> listed;  // filled when the first long trip shows up
  for (const auto& trip : input.stop_times.trips) {
    const std::uint64_t count = trip.rows.size();
    if (count <= input.config.max_stops_per_trip) continue;
    // The id set is built only once an over-long trip turns up, so feeds without one never pay for
    // it.
    if (listed.empty())
      for (const auto& record : input.records.trips) listed.insert(record.trip_id);
    if (!listed.contains(trip.trip_id)) continue;
    const std::string trip_id(gtfs_core::notice::kept_text(trip.trip_id));
    Finding f{.code = "STM_043",
              .entity_type = EntityType::Trip,
              .entity_id = trip_id,
              .scope_key = trip_id,
              .file = "stop_times.txt"};
    f.observed = std::to_string(count);
    f.expected = "≤200";
    f.message = fmt::format("'{}'{} seferinde {} durak var — olası veri birleştirme hatası.",
                            trip_id, departure_suffix_of(trip.rows.front().departure), count);
    f.remediation =
        "Bu sefer için stop_times.txt'i gözden geçirin; seferler mantıksal segmentlere "
        "ayrılabilir.";
    notices.push_back(k6_notice(counter, std::move(f)));
  }
}

// Reports SHP_026 for shapes with more points than max_shape_points. Unlike degenerate_shapes,
// this counts every point, including those with NaN coordinates.
void oversized_shapes(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto& records = input.records;
  // Point counts per shape, every point counted, in order of first appearance.
  // Indexes past the pool name the empty shape_id, as index 0 does.
  const auto pool_slot = [&](std::uint32_t shape) {
    return shape < records.shape_ids.size() ? shape : 0;
  };
  // At least one slot is kept, so slot 0 exists even when the id pool is empty.
  std::vector<std::uint64_t> counts(std::max<std::size_t>(records.shape_ids.size(), 1), 0);
  std::vector<std::uint32_t> order;
  for (const auto& point : records.shapes) {
    const std::uint32_t slot = pool_slot(point.shape_index);
    // The first point of a slot fixes its place in the report order. Out-of-pool indexes merge
    // into slot 0.
    if (counts[slot]++ == 0) order.push_back(slot);
  }
  for (const auto slot : order) {
    const std::uint64_t count = counts[slot];
    if (count <= input.config.max_shape_points) continue;
    const std::string id(shape_id_at(records, slot));
    Finding f{.code = "SHP_026",
              .entity_type = EntityType::Shape,
              .entity_id = id,
              .scope_key = id,
              .file = "shapes.txt"};
    f.observed = std::to_string(count);
    f.expected = "≤5000";
    f.message = fmt::format(
        "'{}' şeklinde {} nokta var — harita render performansını olumsuz etkiler.", id, count);
    f.remediation = "shapes.txt'i basitleştirmek için Douglas-Peucker vb. bir algoritma kullanın.";
    notices.push_back(k6_notice(counter, std::move(f)));
  }
}

}  // namespace

void check_geo_shape_trip_analytics(const JobInput& input, JobNotices& notices,
                                    std::uint32_t& counter) {
  // Independent checks over different files: they run side by side and their
  // notices join in this order.
  using Check = void (*)(const JobInput&, JobNotices&, std::uint32_t&);
  // The order of this array is the order in which each check's notices reach the caller.
  constexpr std::array<Check, 6> kChecks = {degenerate_shapes, shared_stop_positions,
                                            oversized_feed,    late_departures,
                                            long_trips,        oversized_shapes};
  run_parts_in_order(
      kChecks.size(),
      [&](std::size_t part, JobNotices& list, std::uint32_t& numbered) {
        kChecks[part](input, list, numbered);
      },
      notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
