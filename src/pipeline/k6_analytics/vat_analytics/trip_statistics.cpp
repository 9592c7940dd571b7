// VAT_003, VAT_006, OPR_024, OPR_025, VAT_008: trip durations that stand out
// among trips of one stop pattern, routes carrying most trips, too many trips
// in one service calendar, very short trips, and shapes shared by many routes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <absl/container/btree_map.h>
#include <fmt/format.h>

#include "pipeline/k2/stop_times/trip_rows.hpp"
#include "pipeline/k6_analytics/text_digest.hpp"
#include "pipeline/k6_analytics/vat_analytics/network_context.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;
using k2::stop_times::usable_time;
using k2::trips::pooled;

// Duration outliers: groups of at least this many distinct timetables with a
// median of at least two minutes; a deviation must reach five minutes.
constexpr std::size_t kMinTimetables = 4;
constexpr std::uint32_t kMinMedianSeconds = 120;
constexpr double kMinDeviationSeconds = 300.0;
// Scales a median absolute deviation to the standard deviation it matches for normally distributed
// values, so the robust spread can be compared against the configured sigma multiple.
constexpr double kMadToSigma = 1.4826;
constexpr double kSigmaTextFrom = 30.0;  // seconds of sigma from which deviations show in sigmas
// A time band gets its own median duration only when it holds at least five timetables; smaller
// bands are judged against the whole group's median.
constexpr std::size_t kMinBandEntries = 5;
// GTFS times may pass 24:00, so the hour wraps modulo a day: 25:30 becomes hour 1.
constexpr std::uint32_t kHoursPerDay = 24;
// Hours at which the time bands of the day end: night, morning peak, midday, evening peak.
constexpr std::uint32_t kBandEnds[] = {6, 10, 16, 20};
// A route dominates from this share of the trips, among this many routes and trips.
constexpr double kDominantShare = 0.4;
constexpr std::size_t kMinRoutesForShare = 3;
constexpr std::uint64_t kMinTripsForShare = 50;
constexpr double kPercent = 100.0;
// Average trips shorter than this are data errors; judged over this many trips.
constexpr std::uint64_t kMinAverageTripSeconds = 60;
constexpr std::size_t kMinSpans = 5;
// Shared shapes: at least this many routes, and more than this share of them.
constexpr std::size_t kMinSharingRoutes = 3;
constexpr double kSharedShapeShare = 0.3;
// Trips keyed by one task of the duration check.
constexpr std::size_t kTripsPerBlock = 4096;

// Trips with a shape are grouped by shape, and trips without one by route. The kind is part of the
// key, so a shape id and a route id with the same text never merge into one group.
enum class GroupKind : std::uint8_t { Shape, Route };
using DurationKey = std::tuple<GroupKind, std::uint64_t, std::string_view>;

// One keyed trip: its running time from the first row's departure to the last row's arrival, and
// that first departure. The ids are views, not owned strings.
struct DurationTrip {
  std::string_view trip_id;
  std::uint32_t duration = 0;
  std::uint32_t departure = 0;
  std::string_view route;
};

// Trips with the same duration and the same departure collapse into one timetable, and count
// records how many trips did so. Repeated copies of a timetable therefore weigh once in the
// medians.
struct Timetable {
  std::uint32_t duration = 0;
  std::uint32_t departure = 0;
  std::string_view representative;  // smallest trip_id with this timetable
  std::uint32_t count = 0;
  std::string_view route;  // of the first trip with it
};

// Counts the band ends the hour has reached. 05:59 falls in band 0 (night), 08:00 in band 1, 12:00
// in band 2, 17:00 in band 3, and 21:00 in band 4 (after the evening peak).
std::size_t band_of(std::uint32_t departure) {
  const std::uint32_t hour = departure / kSecondsPerHour % kHoursPerDay;
  std::size_t band = 0;
  while (band < std::size(kBandEnds) && hour >= kBandEnds[band]) ++band;
  return band;
}

// Takes its argument by value, so sorting leaves the caller's vector untouched. For an even count
// it returns the upper middle value: {1,2,3,4} gives 3. The input must not be empty; the callers
// ensure this by their size checks.
template <typename T>
T value_at_middle(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The map merges trips with equal (duration, departure). The result is then reordered by
// representative trip_id, so findings come out in trip_id order rather than time order.
// stable_sort keeps the map's time order where two representatives are equal.
std::vector<Timetable> timetables_of(const std::vector<DurationTrip>& trips) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, Timetable> by_times;
  for (const auto& trip : trips) {
    auto [it, fresh] =
        by_times.try_emplace({trip.duration, trip.departure},
                             Timetable{trip.duration, trip.departure, trip.trip_id, 0, trip.route});
    // A fresh entry already holds this trip as representative; later trips only replace it with a
    // smaller id.
    if (!fresh && trip.trip_id < it->second.representative)
      it->second.representative = trip.trip_id;
    ++it->second.count;
  }
  std::vector<Timetable> entries;
  entries.reserve(by_times.size());
  for (auto& [times, entry] : by_times) entries.push_back(entry);
  std::stable_sort(entries.begin(), entries.end(), [](const Timetable& a, const Timetable& b) {
    return a.representative < b.representative;
  });
  return entries;
}

// Finds the expected duration for each timetable from the median of its time band. It takes
// residuals from that expectation and estimates sigma as the median absolute deviation of the
// residuals around their own median. Example: durations 1800, 1800, 1860, 1920 and 2700 s, all in
// one band, give a band median of 1860 and residuals -60, -60, 0, 60, 840. Their median is 0 and
// the MAD is 60, so sigma is about 89. The 840 s timetable is then flagged whenever the limit
// stays below 840.
void judge_duration_group(NetworkContext& ctx, const std::vector<DurationTrip>& trips) {
  const auto entries = timetables_of(trips);
  const std::size_t n = entries.size();
  // Counts distinct timetables, not trips, so ten copies of one schedule do not meet this minimum.
  if (n < kMinTimetables) return;
  std::vector<std::uint32_t> durations;
  durations.reserve(n);
  for (const auto& e : entries) durations.push_back(e.duration);
  const std::uint32_t median = value_at_middle(durations);
  if (median < kMinMedianSeconds) return;
  // Four band ends give five bands.
  std::vector<std::uint32_t> band_durations[std::size(kBandEnds) + 1];
  for (const auto& e : entries) band_durations[band_of(e.departure)].push_back(e.duration);
  std::uint32_t expected_of_band[std::size(kBandEnds) + 1];
  for (std::size_t b = 0; b < std::size(band_durations); ++b)
    expected_of_band[b] =
        band_durations[b].size() >= kMinBandEntries ? value_at_middle(band_durations[b]) : median;
  std::vector<double> residuals;
  residuals.reserve(n);
  for (const auto& e : entries)
    residuals.push_back(static_cast<double>(e.duration) -
                        static_cast<double>(expected_of_band[band_of(e.departure)]));
  // The spread is measured around the residuals' median, but the outlier test below uses the raw
  // residual from the expected duration.
  const double middle = value_at_middle(residuals);
  std::vector<double> spread;
  spread.reserve(n);
  for (const auto r : residuals) spread.push_back(std::fabs(r - middle));
  const double sigma = value_at_middle(spread) * kMadToSigma;
  const double limit = sigma * ctx.input.config.duration_outlier_sigma;

  for (std::size_t i = 0; i < n; ++i) {
    const auto& e = entries[i];
    const double r = residuals[i];
    const double deviation = std::fabs(r);
    // A deviation must always be at least 300 s. When sigma is under 1, which happens when most
    // timetables match their expectation exactly, that minimum alone decides.
    const bool outlier = deviation >= kMinDeviationSeconds && (sigma < 1.0 || deviation > limit);
    if (!outlier) continue;
    const std::uint32_t expected = expected_of_band[band_of(e.departure)];
    const std::string_view direction = r < 0 ? "beklenenden kısa" : "beklenenden uzun";
    // Wide groups report the deviation in sigma units. Narrow ones report it in rounded minutes: r
    // = -420 s gives "-7dk".
    const std::string deviation_text =
        sigma >= kSigmaTextFrom
            ? fmt::format("{:.1f}σ, {}", r / (sigma / kMadToSigma), direction)
            : fmt::format("{}dk, {}", static_cast<std::int64_t>(std::round(r / kSecondsPerMinute)),
                          direction);
    const std::string repeat =
        e.count >= 2 ? fmt::format(" Aynı tarife {} sefer kaydında tekrarlanıyor.", e.count)
                     : std::string();
    const std::string trip(e.representative);
    auto notice = k6_notice(
        ctx.counter,
        Finding{
            .code = "VAT_003",
            .entity_type = EntityType::Trip,
            .entity_id = trip,
            .scope_key = trip,
            .file = "stop_times.txt",
            .field = "trip_id",
            .observed = fmt::format("{}min (hour-based expected {}min)",
                                    e.duration / kSecondsPerMinute, expected / kSecondsPerMinute),
            .message = fmt::format(
                "'{}' hattının '{}' {:02}:{:02} kalkışlı seferinin süresi {}dk — bu saatte "
                "beklenen ~{}dk ({}).{}",
                ctx.route_label(e.route), trip, e.departure / kSecondsPerHour,
                e.departure % kSecondsPerHour / kSecondsPerMinute, e.duration / kSecondsPerMinute,
                expected / kSecondsPerMinute, deviation_text, repeat),
            .remediation = "stop_times.txt zaman değerlerini ve sefer güzergahını doğrulayın."});
    // Details are attached only when the flagged timetable stands for two or more trip records.
    if (e.count >= 2)
      notice.details = gtfs_core::notice::Details{{"duplicate_trips", fmt::format("{}", e.count)}};
    ctx.emit(std::move(notice));
  }
}

}  // namespace

// The first pass keys trips in parallel blocks. Each block writes only its own slots of keyed, so
// the blocks need no locking. The grouping pass then runs serially in trip index order, so group
// order and finding order do not depend on thread timing.
void report_duration_outliers(NetworkContext& ctx) {
  const auto& records = ctx.input.records;
  const auto& index = ctx.input.stop_times;
  absl::flat_hash_map<std::string_view, std::string_view> trip_shapes;
  for (const auto& trip : records.trips)
    if (const auto shape = pooled(records.trip_intern.shape_id_pool, trip.shape_id_idx);
        !shape.empty())
      trip_shapes.insert_or_assign(trip.trip_id, shape);
  // Each trip's group key and times, side by side in blocks of trips.
  const std::size_t stop_count = index.stop_count();
  std::vector<std::optional<std::pair<DurationKey, DurationTrip>>> keyed(index.trips.size());
  // Ceiling division: 10000 trips give 3 blocks, and the last block covers 8192 through 9999.
  const std::size_t blocks = (index.trips.size() + kTripsPerBlock - 1) / kTripsPerBlock;
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t block) {
    const std::size_t last = std::min(index.trips.size(), (block + 1) * kTripsPerBlock);
    for (std::size_t t = block * kTripsPerBlock; t < last; ++t) {
      const auto& trip = index.trips[t];
      // A duration needs a first and a last row; trips without a known route are skipped as well.
      if (trip.rows.size() < 2) continue;
      const std::uint32_t route_idx = ctx.maps.route_of_trip[t];
      if (route_idx == kNoRoute) continue;
      const auto route = pooled(records.trip_intern.route_id_pool, route_idx);
      const std::uint32_t departure = trip.rows.front().departure;
      const std::uint32_t arrival = trip.rows.back().arrival;
      // Trips with unusable times or a zero or negative span stay empty and drop out of the
      // grouping.
      if (!usable_time(departure) || !usable_time(arrival) || departure >= arrival) continue;
      // The stop pattern by stop index: equal ids share one, and every row
      // without a stop id in the pool counts as the same stop.
      TextDigest digest;
      for (const auto& row : trip.rows)
        digest.add_u32(row.stop_idx < stop_count ? row.stop_idx : k2::stop_times::kNoStop);
      const auto shape = trip_shapes.find(trip.trip_id);
      const DurationKey key = shape != trip_shapes.end()
                                  ? DurationKey{GroupKind::Shape, digest.finish(), shape->second}
                                  : DurationKey{GroupKind::Route, digest.finish(), route};
      // The group key combines the stop-pattern digest with the shape id or the route id, so one
      // shape group may hold trips of several routes.
      keyed[t].emplace(key, DurationTrip{trip.trip_id, arrival - departure, departure, route});
    }
  });
  // Groups in order of their first trip.
  absl::flat_hash_map<DurationKey, std::size_t> group_of;
  std::vector<std::vector<DurationTrip>> groups;
  for (const auto& entry : keyed) {
    if (!entry) continue;
    // A new key takes the next group index; an existing key appends to its group.
    const auto [it, fresh] = group_of.try_emplace(entry->first, groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(entry->second);
  }
  for (const auto& group : groups) judge_duration_group(ctx, group);
}

// Needs at least three routes and at least 50 trips in total. Example: routes with 60, 30 and 10
// trips give a total of 100, and only the first is flagged as "60/100 (%60)". More than one route
// can be flagged: with 40, 40 and 20 trips, both 40% routes reach the share.
void report_dominant_routes(NetworkContext& ctx) {
  std::uint64_t total = 0;
  for (const auto& [route, count] : ctx.maps.trips_per_route) total += count;
  if (ctx.maps.trips_per_route.size() < kMinRoutesForShare || total < kMinTripsForShare) return;
  // Walking the keys in sorted order keeps the findings in a stable order.
  for (const auto route : sorted_keys(ctx.maps.trips_per_route)) {
    const std::uint32_t count = ctx.maps.trips_per_route.at(route);
    const double share = static_cast<double>(count) / static_cast<double>(total);
    if (share < kDominantShare) continue;
    ctx.emit(Finding{
        .code = "VAT_006",
        .entity_type = EntityType::Route,
        .entity_id = std::string(route),
        .scope_key = std::string(route),
        .file = "routes.txt",
        .field = "route_id",
        .observed = fmt::format("{}/{} (%{:.0f})", count, total, share * kPercent),
        .message = fmt::format(
            "'{}' hattı feed'deki {} seferin {}'ini (%{:.0f}) oluşturuyor — hizmet yoğunluğu "
            "dengesiz.",
            ctx.route_label(route), total, count, share * kPercent),
        .remediation = "Yüksek sefer yoğunluğu operasyonel bir gerçeği yansıtıyorsa bu bilgi "
                       "notudur. Değilse diğer "
                       "hatlara sefer ekleyin."});
  }
}

// Counts trips per (route, service) pair, skipping trips with an empty route. An empty service id
// still forms its own pair. The btree_map emits findings in sorted pair order.
void report_crowded_service_calendars(NetworkContext& ctx) {
  const auto& records = ctx.input.records;
  const auto& intern = records.trip_intern;
  absl::btree_map<std::pair<std::string_view, std::string_view>, std::uint64_t> counts;
  for (const auto& trip : records.trips) {
    const auto route = pooled(intern.route_id_pool, trip.route_id_idx);
    if (!route.empty()) ++counts[{route, pooled(intern.service_id_pool, trip.service_id_idx)}];
  }
  const std::uint32_t max_trips = ctx.input.config.max_trips_per_route;
  for (const auto& [key, count] : counts) {
    // A pair exactly at the configured maximum passes; only a count above it is reported.
    if (count <= max_trips) continue;
    const auto [route, service] = key;
    const auto label = ctx.route_label(route);
    auto notice = k6_notice(
        ctx.counter,
        Finding{.code = "OPR_024",
                .entity_type = EntityType::Route,
                .entity_id = std::string(route),
                .scope_key = std::string(route),
                .file = "trips.txt",
                .observed = fmt::format("{}", count),
                .expected = fmt::format("≤{}", max_trips),
                .message = fmt::format(
                    "'{}' kodlu hat '{}' çalışma takviminde {} sefer içeriyor — veri birleştirme "
                    "sorunu olabilir.",
                    label, service, count),
                .remediation =
                    "Bu seferlerin doğru route_id ve service_id'ye atandığını kontrol edin."});
    notice.service_id = std::string(service);
    notice.details = gtfs_core::notice::Details{{"route_label", std::string(label)}};
    ctx.emit(std::move(notice));
  }
}

// Each trip's span runs from its earliest to its latest usable departure, and arrival times are
// ignored. Trips with one usable time or a zero span add nothing. Example: spans of 30, 40, 50, 60
// and 70 s give a mean of 250 / 5 = 50, which is under 60, so one feed-level finding follows.
void report_short_average_trips(NetworkContext& ctx) {
  const auto& index = ctx.input.records.stop_times_index;
  std::uint64_t sum = 0, spans = 0;
  for (const auto& [trip_id, range] : index.trip_ranges) {
    std::uint32_t earliest = 0, latest = 0;
    bool any = false;
    for (const auto& row : k2::stop_times::trip_rows(index, range, trip_id)) {
      if (!usable_time(row.departure)) continue;
      earliest = any ? std::min(earliest, row.departure) : row.departure;
      latest = any ? std::max(latest, row.departure) : row.departure;
      any = true;
    }
    if (any && latest > earliest) {
      sum += latest - earliest;
      ++spans;
    }
  }
  if (spans < kMinSpans) return;
  // Integer division truncates: a mean of 59.9 s becomes 59 and is reported.
  const std::uint64_t mean = sum / spans;
  if (mean >= kMinAverageTripSeconds) return;
  ctx.emit(Finding{
      .code = "OPR_025",
      .entity_type = EntityType::Feed,
      .file = "stop_times.txt",
      .observed = fmt::format("{}s", mean),
      .expected = "≥60s",
      .message =
          fmt::format("Ortalama sefer süresi {} saniye — bu kadar kısa süreler genellikle veri "
                      "hatasını gösterir.",
                      mean),
      .remediation =
          "stop_times.txt'deki departure_time ve arrival_time değerlerini kontrol edin."});
}

// n_routes counts records in routes.txt, including routes with no trips. The limit is ceil(0.3 ×
// n_routes). With 10 routes the limit is 3, so a shape must be used by at least 4 routes. With 5
// routes the limit is 2, so the floor of 3 routes decides instead.
void report_shared_shapes(NetworkContext& ctx) {
  const auto& records = ctx.input.records;
  const std::size_t n_routes = records.routes.size();
  if (n_routes < kMinSharingRoutes) return;
  const auto& intern = records.trip_intern;
  absl::flat_hash_map<std::string_view, TextSet> shape_routes;
  for (const auto& trip : records.trips) {
    const auto shape = pooled(intern.shape_id_pool, trip.shape_id_idx);
    const auto route = pooled(intern.route_id_pool, trip.route_id_idx);
    if (!shape.empty() && !route.empty()) shape_routes[shape].insert(route);
  }
  const auto limit =
      static_cast<std::uint64_t>(std::ceil(kSharedShapeShare * static_cast<double>(n_routes)));
  for (const auto shape : sorted_keys(shape_routes)) {
    // k counts the routes gathered for the shape; trips with an empty shape or an empty route were
    // left out.
    const std::size_t k = shape_routes.at(shape).size();
    if (k < kMinSharingRoutes || k <= limit) continue;
    const double share = static_cast<double>(k) / static_cast<double>(n_routes) * kPercent;
    ctx.emit(
        Finding{.code = "VAT_008",
                .entity_type = EntityType::Shape,
                .entity_id = std::string(shape),
                .file = "trips.txt",
                .observed = fmt::format("{:.0f}% ({} routes)", share, k),
                .expected = fmt::format("≤{} routes", limit),
                .message = fmt::format(
                    "'{}' shape'i {} hatta ({:.0f}%) kullanılıyor — olası yanlış shape ataması.",
                    shape, k, share),
                .remediation = "Her hat ve yön için ayrı shape_id tanımlayın."});
  }
}

}  // namespace gtfs_pipeline::k6_analytics
