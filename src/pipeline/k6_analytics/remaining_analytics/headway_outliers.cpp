// OPR_005: service patterns whose average headway is an outlier among routes of the same type.
#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"

namespace gtfs_pipeline::k6_analytics::remaining {
namespace {

// Route type used when a route has no route_type or a trip's route is missing from routes.txt.
constexpr std::uint32_t kDefaultRouteType = 3;
// A route type needs at least this many patterns before its median and spread are trusted;
// patterns of sparser types are never reported.
constexpr std::size_t kMinPatternsPerType = 5;
// Scales the median absolute deviation so that it approximates a standard deviation for normally
// distributed values.
constexpr double kMadScale = 1.4826;
// Below this spread (in seconds) the spread-based test would be too strict, so a ratio to the
// median is used instead.
constexpr double kSmallSpreadSec = 30.0;
constexpr double kLowRatio = 0.5;
constexpr double kHighRatio = 2.0;
constexpr double kSecondsPerMinuteF = 60.0;

// One service pattern: route, direction ("0", "1" or "-") and service.
struct Hw {
  std::string_view route_id;
  std::string_view direction;
  std::string_view service_id;
  std::uint32_t avg_headway_sec = 0;
  std::uint32_t route_type = kDefaultRouteType;
};

// Any value other than 0 or 1, and a missing direction, all collapse into "-" and share one
// pattern.
std::string_view direction_text(const std::optional<std::uint32_t>& direction) {
  if (direction && *direction == 0) return "0";
  if (direction && *direction == 1) return "1";
  return "-";
}

struct TypeStats {
  double median_sec = 0;
  double spread_sec = 0;
};

}  // namespace

void check_headway_outliers(RemainingJob& job) {
  const auto& records = job.in.records;
  TextMap<std::string_view> labels;
  TextMap<std::uint32_t> types;
  for (const auto& route : records.routes) {
    labels.insert_or_assign(route.route_id, route_label_of(route));
    types.insert_or_assign(route.route_id, route.route_type.value_or(kDefaultRouteType));
  }
  using Key = std::tuple<std::string_view, std::string_view, std::string_view>;
  // An ordered map keeps iteration, and therefore notice order, deterministic across runs.
  absl::btree_map<Key, std::vector<std::uint32_t>> patterns;
  for (const auto& trip : records.trips) {
    // Trips whose route index falls outside the pool are skipped before the route id is looked up.
    if (trip.route_id_idx >= records.trip_intern.route_id_pool.size()) continue;
    const auto route_id = trip_route_id(records, trip);
    if (route_id.empty()) continue;
    // Each trip contributes only its first departure; trips without stop times are left out.
    const auto departure = job.in.stop_times.trip_first_departure.find(trip.trip_id);
    if (departure == job.in.stop_times.trip_first_departure.end()) continue;
    const auto service_id =
        k2::trips::pooled(records.trip_intern.service_id_pool, trip.service_id_idx);
    patterns[Key{route_id, direction_text(trip.direction_id), service_id}].push_back(
        departure->second);
  }

  // btree order is the order the notices take.
  std::vector<Hw> hws;
  for (auto& [key, departures] : patterns) {
    // Duplicate departure times are removed, so several trips leaving at once count as one
    // departure and do not shrink the average gap; a pattern needs two distinct times.
    if (departures.size() < 2) continue;
    std::sort(departures.begin(), departures.end());
    departures.erase(std::unique(departures.begin(), departures.end()), departures.end());
    if (departures.size() < 2) continue;
    // Integer average gap over the span. For example, 21600, 22200 and 23400 s give (23400 -
    // 21600) / 2 = 900 s.
    const auto gaps = static_cast<std::uint32_t>(departures.size() - 1);
    const auto [route_id, direction, service_id] = key;
    const auto type = types.find(route_id);
    hws.push_back(Hw{route_id, direction, service_id,
                     (departures.back() - departures.front()) / gaps,
                     type == types.end() ? kDefaultRouteType : type->second});
  }

  absl::flat_hash_map<std::uint32_t, std::vector<std::uint32_t>> by_type;
  for (const auto& hw : hws) by_type[hw.route_type].push_back(hw.avg_headway_sec);
  absl::flat_hash_map<std::uint32_t, TypeStats> stats;
  for (auto& [type, values] : by_type) {
    // The median is the upper middle for an even count, not the mean of the two middle values. For
    // example, values 300, 600, 600, 900, 3600 give median 600. The deviations 0, 0, 300, 300,
    // 3000 give a MAD of 300, so the spread is about 444.8.
    if (values.size() < kMinPatternsPerType) continue;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    const double median = values[middle];
    std::vector<double> deviations;
    deviations.reserve(values.size());
    for (const auto v : values) deviations.push_back(std::fabs(static_cast<double>(v) - median));
    std::sort(deviations.begin(), deviations.end());
    stats.emplace(type, TypeStats{median, deviations[middle] * kMadScale});
  }

  for (const auto& hw : hws) {
    const auto s = stats.find(hw.route_type);
    // Patterns of a type with too few patterns have no stats and are never flagged.
    if (s == stats.end()) continue;
    const double avg = hw.avg_headway_sec;
    const auto [median, spread] = s->second;
    bool outlier = false;
    // For example, with median 600 and spread 0, an average of 1500 gives a ratio of 2.5, which is
    // outside [0.5, 2] and so an outlier.
    if (spread < kSmallSpreadSec) {
      const double ratio = avg / median;
      outlier = !(ratio >= kLowRatio && ratio <= kHighRatio);
    } else {
      // With the spread of 444.8 from above and a configured sigma of 3, the threshold is about
      // 1334 s, so the pattern at 3600 s (3000 away from the median) is flagged.
      outlier = std::fabs(avg - median) > spread * job.in.config.headway_outlier_sigma;
    }
    if (!outlier) continue;
    const auto label = labels.find(hw.route_id);
    // Observed and message report minutes rounded to whole numbers. The wording marks the pattern
    // as sparse when it is above the median and frequent otherwise.
    auto notice = job.make(
        Finding{.code = "OPR_005",
                .entity_type = gtfs_core::EntityType::Route,
                .entity_id = std::string(hw.route_id),
                .scope_key = std::string(hw.route_id),
                .file = "stop_times.txt",
                .observed = fmt::format("{:.0f}", avg / kSecondsPerMinuteF),
                .message = fmt::format(
                    "'{}' hattının {} yönünde {} takviminde ortalama sefer aralığı {:.0f}dk — aynı "
                    "tür hatların feed medyanı {:.0f}dk ({}).",
                    label == labels.end() ? hw.route_id : label->second, hw.direction,
                    hw.service_id, avg / kSecondsPerMinuteF, median / kSecondsPerMinuteF,
                    avg > median ? "sıradışı seyrek" : "sıradışı sık"),
                .remediation = "Bu bilgi notu; sefer sıklığı aynı tür hatlara göre sıradışı."});
    // The notice is built first so that the service_id, which Finding does not carry here, can be
    // set on it before it is stored.
    notice.service_id = std::string(hw.service_id);
    job.notices.push_back(std::move(notice));
  }
}

}  // namespace gtfs_pipeline::k6_analytics::remaining
