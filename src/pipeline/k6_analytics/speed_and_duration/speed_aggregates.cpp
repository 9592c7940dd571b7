/*
 * Gathers over-limit segments and distant stop pairs across trips, keyed by route, direction and
 * the two stop ids, and emits one notice per key. record_over_limit_segment, called from
 * judge_segments, fills state.segments, and record_distant_pair fills state.pairs.
 * merge_speed_state folds a state built elsewhere into an earlier one, preserving order. The
 * report functions then turn each place into an STM_014 or STM_061 notice.
 * release_departures_before_arrivals either passes the held STM_007 notices through or replaces
 * them with one summary.
 */
#include "pipeline/k6_analytics/speed_and_duration/speed_aggregates.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "pipeline/common/timing.hpp"
#include "pipeline/k6_analytics/speed_and_duration/far_pair_scan.hpp"
#include "platform/haversine.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using k2::stop_times::usable_time;

// At most 12 distinct trips are listed in details. More than 50 held STM_007 notices are
// summarised, with five example trips. The speed tolerances decide when a minimum and maximum
// speed are shown as one value.
constexpr std::size_t kListedTrips = 12;
constexpr std::size_t kHeldRowNoticeCap = 50;
constexpr std::size_t kRowNoticeExamples = 5;
constexpr double kSameSegmentSpeed = 0.05;
constexpr double kSamePairSpeed = 0.5;

// Takes its argument by value, then sorts and deduplicates it, so the result is in lexicographic
// order.
std::vector<std::string_view> distinct_trips(std::vector<std::string_view> trips) {
  std::sort(trips.begin(), trips.end());
  trips.erase(std::unique(trips.begin(), trips.end()), trips.end());
  return trips;
}

std::string first_trips(const std::vector<std::string_view>& trips) {
  const std::size_t n = std::min(trips.size(), kListedTrips);
  return fmt::format("{}",
                     fmt::join(trips.begin(), trips.begin() + static_cast<std::ptrdiff_t>(n), ","));
}

// The id has the form route:direction:stop_a→stop_b.
std::string place_id(const PlaceKey& key) {
  return fmt::format("{}:{}:{}→{}", std::get<0>(key), std::get<1>(key), std::get<2>(key),
                     std::get<3>(key));
}

gtfs_core::notice::Details place_details(const PlaceKey& key, std::string_view route_label,
                                         std::size_t trip_count) {
  return {
      {"stop_a", std::string(std::get<2>(key))},       {"stop_b", std::string(std::get<3>(key))},
      {"route_id", std::string(std::get<0>(key))},     {"route_label", std::string(route_label)},
      {"direction_id", std::string(std::get<1>(key))}, {"trip_count", std::to_string(trip_count)}};
}

Finding place_finding(std::string_view code, const PlaceKey& key, std::uint64_t line) {
  return Finding{.code = code,
                 .entity_type = gtfs_core::EntityType::Route,
                 .entity_id = place_id(key),
                 .scope_key = std::string(std::get<0>(key)),
                 .file = "stop_times.txt",
                 .line = line,
                 .field = "arrival_time"};
}

}  // namespace

// The first trip at a place fixes the label, limit and sequences, and the line is the smallest
// over all trips. The place is marked unexplained if any one trip's speed is not covered by its
// join limit, and that mark is never cleared here.
void record_over_limit_segment(SpeedJobState& state, const TripValues& trip,
                               std::string_view stop_a, std::string_view stop_b, double speed,
                               std::uint64_t line, std::uint32_t seq_a, std::uint32_t seq_b) {
  const PlaceKey key{trip.route_key, trip.direction_label, stop_a, stop_b};
  auto [it, inserted] = state.segments.try_emplace(key);
  auto& seg = it->second;
  if (inserted) {
    seg.route_label = trip.route_label;
    seg.limit = trip.speed_limit_kmh;
    seg.line = line;
    seg.speed_min = seg.speed_max = speed;
    seg.seq_a = seq_a;
    seg.seq_b = seq_b;
  }
  seg.speed_min = std::min(seg.speed_min, speed);
  seg.speed_max = std::max(seg.speed_max, speed);
  seg.line = std::min(seg.line, line);
  seg.trips.push_back(trip.trip_id);
  if (trip.join_file && trip.join_speed_limit_kmh >= speed)
    seg.join_file = trip.join_file;
  else
    seg.unexplained = true;
}

// Builds the bounding box of the trip's located rows, skipping NaN components. Its diagonal
// decides whether to search at all: a box 0.1° of latitude tall, about 11 km, is searched. The
// negated comparison also returns when the diagonal is NaN. Otherwise the diagonal becomes the
// extent handed to fastest_far_pair.
void record_distant_pair(const JobInput& input, const TripValues& trip, SpeedJobState& state) {
  const auto& rows = trip.rows;
  const auto& coords = trip.row_coords;
  double min_lat = std::numeric_limits<double>::infinity();
  double max_lat = -min_lat;
  double min_lon = min_lat;
  double max_lon = -min_lat;
  bool any = false;
  for (const auto& coord : coords) {
    if (!coord) continue;
    any = true;
    if (!std::isnan(coord->first)) {
      min_lat = std::min(min_lat, coord->first);
      max_lat = std::max(max_lat, coord->first);
    }
    if (!std::isnan(coord->second)) {
      min_lon = std::min(min_lon, coord->second);
      max_lon = std::max(max_lon, coord->second);
    }
  }
  if (!any) return;
  const double diag = distance_km({min_lat, min_lon}, {max_lat, max_lon});
  if (!(diag > kDistantPairKm)) return;

  const auto kept = fastest_far_pair(rows, coords, diag, trip.speed_limit_kmh);
  if (!kept) return;
  const auto& a = rows[kept->i];
  const auto& b = rows[kept->j];
  // The place key is built from the stop ids of the pair found. A trip adds at most one pair here.
  const PlaceKey key{trip.route_key, trip.direction_label, input.stop_times.stop_id_of(a.stop_idx),
                     input.stop_times.stop_id_of(b.stop_idx)};
  auto [it, inserted] = state.pairs.try_emplace(key);
  auto& pair = it->second;
  if (inserted) {
    pair.route_label = trip.route_label;
    pair.limit = trip.speed_limit_kmh;
    pair.dist_km = kept->km;
    pair.line = b.row;
    pair.speed_min = pair.speed_max = kept->speed;
    pair.seq_a = a.stop_sequence == k2::stop_times::kNoSequence ? 0 : a.stop_sequence;
    pair.seq_b = b.stop_sequence == k2::stop_times::kNoSequence ? 0 : b.stop_sequence;
  }
  pair.speed_min = std::min(pair.speed_min, kept->speed);
  pair.speed_max = std::max(pair.speed_max, kept->speed);
  pair.line = std::min<std::uint64_t>(pair.line, b.row);
  pair.trips.push_back(trip.trip_id);
}

// Appends later's data after into's, as if later's trips came after. Inserted entries are moved
// out of later, so later holds moved-from values afterwards. The held notices are moved and then
// cleared.
void merge_speed_state(SpeedJobState& into, SpeedJobState& later) {
  for (auto& notice : later.held_stm007) into.held_stm007.push_back(std::move(notice));
  later.held_stm007.clear();

  for (const auto& [route_key, entry] : later.repeated_times) {
    // A new route copies the entry. An existing route takes the longer run, adds the trip counts,
    // and lets better_repeated_example choose the example.
    const auto [it, inserted] = into.repeated_times.try_emplace(route_key, entry);
    if (inserted) continue;
    auto& kept = it->second;
    kept.longest_run = std::max(kept.longest_run, entry.longest_run);
    kept.trip_count += entry.trip_count;
    if (better_repeated_example(entry.line, entry.example_trip, kept.line, kept.example_trip)) {
      kept.line = entry.line;
      kept.example_trip = entry.example_trip;
    }
  }

  // The first trip at a place fixes its label, limit and sequences; a later
  // trip that names a join file replaces the earlier one.
  for (auto& [key, seg] : later.segments) {
    const auto [it, inserted] = into.segments.try_emplace(key);
    auto& kept = it->second;
    if (inserted) {
      kept = std::move(seg);
      continue;
    }
    kept.speed_min = std::min(kept.speed_min, seg.speed_min);
    kept.speed_max = std::max(kept.speed_max, seg.speed_max);
    kept.line = std::min(kept.line, seg.line);
    kept.trips.insert(kept.trips.end(), seg.trips.begin(), seg.trips.end());
    if (seg.join_file) kept.join_file = seg.join_file;
    kept.unexplained = kept.unexplained || seg.unexplained;
  }

  // For pairs, as for segments, the earlier distance, label, limit and sequences stay. Only the
  // speed range, the line and the trip list change.
  for (auto& [key, pair] : later.pairs) {
    const auto [it, inserted] = into.pairs.try_emplace(key);
    auto& kept = it->second;
    if (inserted) {
      kept = std::move(pair);
      continue;
    }
    kept.speed_min = std::min(kept.speed_min, pair.speed_min);
    kept.speed_max = std::max(kept.speed_max, pair.speed_max);
    kept.line = std::min(kept.line, pair.line);
    kept.trips.insert(kept.trips.end(), pair.trips.begin(), pair.trips.end());
  }
}

// One STM_014 per place. occurrences counts every recorded segment, so one trip passing the place
// twice counts twice, while trip_count in the details counts distinct trips. The single-trip
// message is used only when there is exactly one occurrence.
void report_over_limit_segments(const SpeedJobState& state, JobNotices& notices,
                                std::uint32_t& counter) {
  const auto timer = timing::Timer::start("K6::sd::stm014_emit");
  for (const auto& [key, seg] : state.segments) {
    const auto trips = distinct_trips(seg.trips);
    const std::size_t occurrences = seg.trips.size();
    const auto [route_key, direction, stop_a, stop_b] = key;
    auto f = place_finding("STM_014", key, seg.line);
    f.observed = std::fabs(seg.speed_max - seg.speed_min) < kSameSegmentSpeed
                     ? fmt::format("{:.1f} km/h ({} → {})", seg.speed_max, stop_a, stop_b)
                     : fmt::format("{:.1f}-{:.1f} km/h ({} → {})", seg.speed_min, seg.speed_max,
                                   stop_a, stop_b);
    f.expected = fmt::format("≤ {:.0f} km/h", seg.limit);
    f.message = occurrences != 1
                    ? fmt::format(
                          "'{}' kodlu hattın {} yönünde durak sırası {}-{} arası hız eşiği {} "
                          "seferde aşılıyor — {:.1f}-{:.1f} km/h, eşik {:.0f} km/h. Tek segment, "
                          "tek kök neden: seferler ayrı ayrı listelenmez.",
                          seg.route_label, direction, seg.seq_a, seg.seq_b, occurrences,
                          seg.speed_min, seg.speed_max, seg.limit)
                    : fmt::format(
                          "'{}' kodlu hattın {} yönünde '{}' seferinde durak sırası {}-{} arası "
                          "hız {:.1f} km/h — eşik {:.0f} km/h.",
                          seg.route_label, direction, seg.trips.front(), seg.seq_a, seg.seq_b,
                          seg.speed_max, seg.limit);
    f.remediation =
        "Zaman damgalarını veya durak koordinatlarını doğrulayın; ardışık stop_times arasındaki "
        "hız eşiği aşıyor.";
    auto notice = k6_notice(counter, std::move(f));
    auto details = place_details(key, seg.route_label, trips.size());
    details.insert_or_assign("speed_min", fmt::format("{:.1f}", seg.speed_min));
    details.insert_or_assign("speed_max", fmt::format("{:.1f}", seg.speed_max));
    details.insert_or_assign("trips", first_trips(trips));
    notice.details = std::move(details);
    // The whitespace-join mark needs a join file and no unexplained trip at the place.
    if (seg.join_file && !seg.unexplained) mark_whitespace_join(notice, *seg.join_file);
    notices.push_back(std::move(notice));
  }
}

// One STM_061 per pair place. Unlike STM_014, the message form is chosen by the number of distinct
// trips. Speeds within 0.5 km/h are shown as one value.
void report_distant_pairs(const SpeedJobState& state, JobNotices& notices, std::uint32_t& counter) {
  const auto timer = timing::Timer::start("K6::sd::stm061_emit");
  for (const auto& [key, pair] : state.pairs) {
    const auto trips = distinct_trips(pair.trips);
    const auto [route_key, direction, stop_a, stop_b] = key;
    auto f = place_finding("STM_061", key, pair.line);
    f.observed = std::fabs(pair.speed_max - pair.speed_min) < kSamePairSpeed
                     ? fmt::format("{:.0f} km/h ({:.1f} km)", pair.speed_max, pair.dist_km)
                     : fmt::format("{:.0f}-{:.0f} km/h ({:.1f} km)", pair.speed_min, pair.speed_max,
                                   pair.dist_km);
    f.expected = fmt::format("<= {:.0f} km/h", pair.limit);
    f.message =
        trips.size() != 1
            ? fmt::format(
                  "'{}' kodlu hattın {} yönünde stop_sequence {} ile {} arası {:.1f} km kuş uçuşu "
                  "mesafe {} seferde imkânsız hızla kapatılıyor — {:.0f}-{:.0f} km/h, eşik {:.0f} "
                  "km/h. Tek durak çifti, tek kök neden: seferler ayrı ayrı listelenmez.",
                  pair.route_label, direction, pair.seq_a, pair.seq_b, pair.dist_km, trips.size(),
                  pair.speed_min, pair.speed_max, pair.limit)
            : fmt::format(
                  "'{}' kodlu hattın {} yönünde '{}' seferi: stop_sequence {} ile {} arası {:.1f} "
                  "km kuş uçuşu mesafeyi {:.0f} km/h ile kapatıyor (eşik {:.0f} km/h) — duraklar "
                  "ardışık değil, ara segmentler tek tek makul görünse de bütün imkânsız.",
                  pair.route_label, direction, trips.front(), pair.seq_a, pair.seq_b, pair.dist_km,
                  pair.speed_max, pair.limit);
    f.remediation =
        "Uzak durak çifti arasındaki varış/kalkış saatlerini doğrulayın; genellikle bir zaman "
        "bloğu kaymış ya da gece yarısı aşımı yanlış yazılmıştır.";
    auto notice = k6_notice(counter, std::move(f));
    auto details = place_details(key, pair.route_label, trips.size());
    details.insert_or_assign("dist_km", fmt::format("{:.1f}", pair.dist_km));
    details.insert_or_assign("speed_min", fmt::format("{:.0f}", pair.speed_min));
    details.insert_or_assign("speed_max", fmt::format("{:.0f}", pair.speed_max));
    details.insert_or_assign("trips", first_trips(trips));
    notice.details = std::move(details);
    notices.push_back(std::move(notice));
  }
}

// Up to 50 held notices are passed on unchanged. Beyond that, they are replaced by one feed-level
// STM_007 that carries the count and up to five sorted scope keys: 51 held notices become one
// summary with affected_rows 51. Only notices that have a scope key give examples, and the held
// list is emptied in both branches.
void release_departures_before_arrivals(SpeedJobState& state, JobNotices& notices,
                                        std::uint32_t& counter) {
  auto& held = state.held_stm007;
  if (held.size() <= kHeldRowNoticeCap) {
    for (auto& notice : held) notices.push_back(std::move(notice));
    held.clear();
    return;
  }
  std::vector<std::string> examples;
  for (const auto& notice : held)
    if (notice.scope_key) examples.emplace_back(*notice.scope_key);
  std::sort(examples.begin(), examples.end());
  if (examples.size() > kRowNoticeExamples) examples.resize(kRowNoticeExamples);
  const std::string count = std::to_string(held.size());
  Finding f{.code = "STM_007",
            .entity_type = gtfs_core::EntityType::Feed,
            .file = "stop_times.txt",
            .field = "departure_time",
            .observed = count};
  f.message = fmt::format(
      "{} stop_times satırında departure_time arrival_time değerinden önce — aynı "
      "satır-içi zaman ihlali yüksek hacimde tekrarlanıyor.",
      count);
  f.remediation = "stop_times.txt'te kalkış zamanını varış zamanından sonra (veya eşit) ayarlayın.";
  auto notice = k6_notice(counter, std::move(f));
  gtfs_core::notice::Details details{{"affected_rows", count}};
  if (!examples.empty())
    details.emplace("example_trips", fmt::format("{}", fmt::join(examples, ", ")));
  notice.details = std::move(details);
  held.clear();
  notices.push_back(std::move(notice));
}

}  // namespace gtfs_pipeline::k6_analytics
