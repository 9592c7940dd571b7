// OPR_001, OPR_003: long, irregular gaps between the trip starts of a route,
// direction and service, and trips of one pattern starting too close together.
#include "pipeline/k6_analytics/route_headway/route_headway.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k6_analytics/job_parts.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;
using k2::trips::pooled;

// Headways whose spread is below this share of their mean are regular.
constexpr double kIrregularSpread = 0.25;
// Two distinct starts make one headway: too few to judge a route by.
constexpr std::size_t kMinStartsForLongGap = 3;

using ServiceKey = std::tuple<std::string_view, std::string_view, std::string_view>;
using PatternKey = std::tuple<std::string_view, std::string_view, std::string_view,
                              std::string_view, std::string_view>;

// Built once from routes.txt and read by both report parts.
struct RouteTables {
  // A later record of a route_id replaces its label.
  absl::flat_hash_map<std::string_view, std::string_view> labels;
  // Route ids, as written, whose route_type is rail; these are judged by the rail headway limit.
  absl::flat_hash_set<std::string_view> rail;
  // Every route_id exactly as written, used to tell a trip's route_id that matches no routes.txt
  // id.
  absl::flat_hash_set<std::string_view> all;
  // Rail route_id with surrounding white space removed -> the routes.txt id was padded.
  absl::flat_hash_map<std::string_view, bool> trimmed_rail;
};

RouteTables route_tables(const std::vector<k2::routes::RouteRecord>& routes) {
  RouteTables tables;
  for (const auto& route : routes) {
    tables.labels.insert_or_assign(route.route_id, route_label_of(route));
    tables.all.insert(route.route_id);
    if (route.route_type && is_rail_route_type(*route.route_type)) {
      tables.rail.insert(route.route_id);
      const auto trimmed = gtfs_platform::trim_white_space(route.route_id);
      // True when the routes.txt id itself had surrounding white space; a later rail route with
      // the same trimmed id overwrites the flag.
      tables.trimmed_rail.insert_or_assign(trimmed, trimmed.size() != route.route_id.size());
    }
  }
  return tables;
}

// Any direction_id other than 0 or 1, absent included, gives an empty text, which is shown as "-".
std::string_view direction_text(const k2::trips::TripRecord& trip) {
  if (trip.direction_id == 0u) return "0";
  if (trip.direction_id == 1u) return "1";
  return {};
}

// Ascending distinct starts.
std::vector<std::uint32_t> distinct_starts(std::vector<std::uint32_t> starts) {
  std::sort(starts.begin(), starts.end());
  // Removing duplicates keeps trips that start in the same second from making zero headways, e.g.
  // {480, 300, 480} becomes {300, 480}.
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

// notices and counter are the running part's own list and counter, given by run_parts_in_order.
struct HeadwayContext {
  const JobInput& input;
  JobNotices& notices;
  std::uint32_t& counter;
  const RouteTables& tables;

  // A route missing from routes.txt is shown by its raw id.
  std::string_view label_of(std::string_view route) const {
    const auto it = tables.labels.find(route);
    return it == tables.labels.end() ? route : it->second;
  }
};

std::string_view shown_direction(std::string_view direction) {
  return direction.empty() ? "-" : direction;
}

// OPR_001 of one service group, when its longest headway is over the limit
// and the headways are irregular.
void judge_long_gap(HeadwayContext& ctx, const ServiceKey& key,
                    const std::vector<std::uint32_t>& all_starts) {
  const auto& [route, direction, service] = key;
  const auto& config = ctx.input.config;
  const auto starts = distinct_starts(all_starts);
  // One distinct start gives no headway.
  if (starts.size() < 2) return;
  std::vector<std::uint32_t> headways(starts.size() - 1);
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) headways[i] = starts[i + 1] - starts[i];
  const std::uint32_t longest = *std::max_element(headways.begin(), headways.end());
  // Limits are held in seconds in 64 bits: configured minutes times kSecondsPerMinute.
  const std::uint64_t rail_limit =
      std::uint64_t{config.max_headway_warning_min_rail} * kSecondsPerMinute;
  // Only an exact route_id match gets the rail limit; a padded id is judged by the bus limit.
  const std::uint64_t limit =
      ctx.tables.rail.contains(route)
          ? rail_limit
          : std::uint64_t{config.max_headway_warning_min} * kSecondsPerMinute;
  if (longest <= limit) return;
  // Routes listed as rural are never reported for long gaps.
  if (std::find(config.rural_route_ids.begin(), config.rural_route_ids.end(), route) !=
      config.rural_route_ids.end())
    return;
  // Checked after the limit test: three distinct starts give the two headways that a spread needs.
  if (starts.size() < kMinStartsForLongGap) return;
  double sum = 0;
  for (const auto h : headways) sum += h;
  // Spread is the population standard deviation over the mean, e.g. starts 0, 600, 4200 give
  // headways 600 and 3600, mean 2100, spread 1500 and ratio 0.71, so the gaps are irregular.
  const double mean = sum / static_cast<double>(headways.size());
  if (mean <= 0) return;
  double squares = 0;
  for (const auto h : headways) squares += (h - mean) * (h - mean);
  const double spread = std::sqrt(squares / static_cast<double>(headways.size()));
  // Evenly long headways such as 3600 and 3600 have spread 0 and are not reported, however long.
  if (spread / mean < kIrregularSpread) return;

  const double longest_min = longest / static_cast<double>(kSecondsPerMinute);
  // The limit is a whole number of minutes times 60, so this division is exact.
  const std::uint64_t limit_min = limit / kSecondsPerMinute;
  auto notice = k6_notice(
      ctx.counter,
      Finding{
          .code = "OPR_001",
          .entity_type = EntityType::Route,
          .entity_id = std::string(route),
          .scope_key = std::string(route),
          .file = "stop_times.txt",
          .observed = fmt::format("{:.0f}", longest_min),
          .expected = fmt::format("≤ {}", limit_min),
          .message = fmt::format(
              "'{}' kodlu hattın {} yönünde {} çalışma takviminde maksimum sefer aralığı "
              "{:.0f}dk — eşik {}dk.",
              ctx.label_of(route), shown_direction(direction), service, longest_min, limit_min),
          .remediation = "Pik/saatdışı sefer sayısını artırın ya da büyük boşlukları kapatın."});
  notice.service_id = std::string(service);
  // A route_id that matches a rail route only once trimmed was judged by the
  // bus limit; mark the finding when the rail limit would have spared it.
  if (!ctx.tables.all.contains(route) && longest <= rail_limit) {
    const auto padded = ctx.tables.trimmed_rail.find(gtfs_platform::trim_white_space(route));
    // The join mark names routes.txt when the routes.txt id was padded, and trips.txt otherwise.
    if (padded != ctx.tables.trimmed_rail.end())
      mark_whitespace_join(notice, padded->second ? "routes.txt" : "trips.txt");
  }
  ctx.notices.push_back(std::move(notice));
}

// OPR_003 of one pattern group, when two distinct starts are closer than the
// bunching threshold.
void judge_bunching(HeadwayContext& ctx, const PatternKey& key,
                    const std::vector<std::uint32_t>& all_starts) {
  const auto& route = std::get<0>(key);
  const auto& direction = std::get<1>(key);
  const auto& service = std::get<2>(key);
  const auto starts = distinct_starts(all_starts);
  if (starts.size() < 2) return;
  // Starts are sorted, so the smallest adjacent gap is the smallest gap between any two starts.
  std::uint32_t closest = starts[1] - starts[0];
  for (std::size_t i = 1; i + 1 < starts.size(); ++i)
    closest = std::min(closest, starts[i + 1] - starts[i]);
  const std::uint32_t threshold = ctx.input.config.bunching_threshold_min;
  // Reported only when the closest gap is under the threshold, e.g. threshold 2 min with starts 0
  // and 60 gives 60 < 120 and shows "1".
  if (closest == 0 || std::uint64_t{closest} >= std::uint64_t{threshold} * kSecondsPerMinute)
    return;
  const double closest_min = closest / static_cast<double>(kSecondsPerMinute);
  auto notice = k6_notice(
      ctx.counter,
      Finding{.code = "OPR_003",
              .entity_type = EntityType::Route,
              .entity_id = std::string(route),
              .scope_key = std::string(route),
              .file = "stop_times.txt",
              .observed = fmt::format("{:.0f}", closest_min),
              .expected = fmt::format("> {}", threshold),
              .message = fmt::format(
                  "'{}' kodlu hattın {} yönünde {} çalışma takviminde minimum sefer aralığı "
                  "{:.0f}dk ≤ sıkışma eşiği {}dk.",
                  ctx.label_of(route), shown_direction(direction), service, closest_min, threshold),
              .remediation =
                  "Sefer programını düzenleyin; çok sık gelen seferler sıkışmaya yol açabilir."});
  notice.service_id = std::string(service);
  ctx.notices.push_back(std::move(notice));
}

// OPR_001 over the trips grouped by (route, direction, service).
void report_long_gaps(HeadwayContext& ctx) {
  const auto& records = ctx.input.records;
  const auto& intern = records.trip_intern;
  // Keyed by trip_id; trips with no first departure in stop_times are left out of every group.
  const auto& first_departure = ctx.input.stop_times.trip_first_departure;
  // Groups ordered by their keys, each part compared as bytes.
  absl::btree_map<ServiceKey, std::vector<std::uint32_t>> groups;
  for (const auto& trip : records.trips) {
    const auto route = pooled(intern.route_id_pool, trip.route_id_idx);
    if (route.empty()) continue;
    const auto start = first_departure.find(trip.trip_id);
    if (start == first_departure.end()) continue;
    // The first trip of a key creates its group.
    groups[{route, direction_text(trip), pooled(intern.service_id_pool, trip.service_id_idx)}]
        .push_back(start->second);
  }
  // Groups are judged in key order, so this part's notices come out in a fixed order.
  for (const auto& [key, starts] : groups) judge_long_gap(ctx, key, starts);
}

// OPR_003 over the trips grouped by (route, direction, service, first stop,
// shape or else last stop).
void report_bunching(HeadwayContext& ctx) {
  const auto& records = ctx.input.records;
  const auto& intern = records.trip_intern;
  const auto& index = ctx.input.stop_times;
  absl::btree_map<PatternKey, std::vector<std::uint32_t>> groups;
  for (const auto& trip : records.trips) {
    const auto route = pooled(intern.route_id_pool, trip.route_id_idx);
    if (route.empty()) continue;
    const auto start = index.trip_first_departure.find(trip.trip_id);
    if (start == index.trip_first_departure.end()) continue;
    // The pattern ends at the shape_id, or failing that at the last indexed row's stop; a trip
    // with no rows keeps an empty first stop.
    std::string_view first_stop, pattern_end = pooled(intern.shape_id_pool, trip.shape_id_idx);
    if (const auto* rows = index.find(trip.trip_id); rows != nullptr && !rows->rows.empty()) {
      first_stop = index.stop_id_of(rows->rows.front().stop_idx);
      if (pattern_end.empty()) pattern_end = index.stop_id_of(rows->rows.back().stop_idx);
    }
    groups[{route, direction_text(trip), pooled(intern.service_id_pool, trip.service_id_idx),
            first_stop, pattern_end}]
        .push_back(start->second);
  }
  for (const auto& [key, starts] : groups) judge_bunching(ctx, key, starts);
}

}  // namespace

void check_route_headway(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  // Built before the parts run and shared by reference between them.
  const RouteTables tables = route_tables(input.records.routes);
  // The two groupings are independent: they run side by side and the long
  // gaps are reported first.
  using Report = void (*)(HeadwayContext&);
  static constexpr Report kReports[] = {report_long_gaps, report_bunching};
  run_parts_in_order(
      std::size(kReports),
      [&](std::size_t i, JobNotices& list, std::uint32_t& part_counter) {
        HeadwayContext ctx{
            .input = input, .notices = list, .counter = part_counter, .tables = tables};
        // Each part gets its own notice list and counter; the index into kReports fixes the order
        // in which they join notices.
        kReports[i](ctx);
      },
      notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
