// OPR_004, OPR_012, OPR_015: routes without weekend service, long gaps in a
// service's active dates, and routes running both directions on one shape.
#include "pipeline/k6_analytics/calendar_override/service_patterns.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/btree_map.h>
#include <absl/container/btree_set.h>
#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/common/timing.hpp"
#include "pipeline/k6_analytics/day_numbers.hpp"
#include "pipeline/k6_analytics/job_parts.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;
using k2::trips::pooled;

// Route types that run on their own track both ways: tram, metro, rail,
// cable tram, monorail; a single shape is normal for them.
constexpr bool single_shape_expected(std::uint32_t route_type) {
  // Any route_type not in this list, and any route with no route_type, stays subject to the
  // OPR_015 check below.
  return route_type == 0 || route_type == 1 || route_type == 2 || route_type == 5 ||
         route_type == 12;
}

// Services whose gaps one task judges.
constexpr std::size_t kServicesPerBlock = 256;

using Labels = absl::flat_hash_map<std::string_view, std::string_view>;

// Maps each route_id to its display label; if route_id repeats in routes.txt, insert_or_assign
// keeps the last record's label.
Labels route_labels(const k2::EntityRecords& records) {
  Labels labels;
  for (const auto& route : records.routes)
    labels.insert_or_assign(route.route_id, route_label_of(route));
  return labels;
}

// Falls back to the bare route id when routes.txt has no row for it, so a trip-only route still
// gets a readable message.
std::string_view label_of(const Labels& labels, std::string_view route) {
  const auto it = labels.find(route);
  return it == labels.end() ? route : it->second;
}

// Returns at the first Saturday or Sunday found; a date that converts to day number 0 is treated
// as unreadable and skipped rather than given a weekday.
bool has_weekend_date(const k5_derived::ServiceDateSet& dates) {
  for (const auto date : dates) {
    const std::uint32_t day = yyyymmdd_to_day_number(date);
    if (day != 0 && (weekday_of(day) == kSaturday || weekday_of(day) == kSunday)) return true;
  }
  return false;
}

// OPR_004: routes none of whose services is active on a Saturday or Sunday.
void no_weekend_service(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto& service_dates = input.derived.service_dates;
  // With no derived service dates, no route can be judged, so OPR_004 stays silent rather than
  // flagging every route.
  if (service_dates.empty()) return;
  const auto timer = timing::Timer::start("K6::rem::opr_004");
  const auto& records = input.records;
  const auto& intern = records.trip_intern;
  const auto labels = route_labels(records);
  // btree containers give ascending route ids and deduplicated service ids, so notice order is
  // deterministic.
  absl::btree_map<std::string_view, absl::btree_set<std::string_view>> route_services;
  for (const auto& trip : records.trips) {
    const auto route = pooled(intern.route_id_pool, trip.route_id_idx);
    const auto service = pooled(intern.service_id_pool, trip.service_id_idx);
    // Trips missing either id join no route, so they can neither clear nor cause a finding.
    if (!route.empty() && !service.empty()) route_services[route].insert(service);
  }
  absl::flat_hash_map<std::string_view, bool> weekend;  // per service, computed once
  for (const auto& [route, services] : route_services) {
    const bool runs_weekend =
        std::any_of(services.begin(), services.end(), [&](std::string_view service) {
          // A service with no entry in service_dates counts as not running on weekends; a route
          // whose services are all unknown is therefore reported.
          const auto dates = service_dates.find(service);
          if (dates == service_dates.end()) return false;
          // try_emplace caches the weekend answer per service, so a service shared by many routes
          // is scanned only once.
          const auto [it, fresh] = weekend.try_emplace(service, false);
          if (fresh) it->second = has_weekend_date(dates->second);
          return it->second;
        });
    // One weekend service on any of the route's services is enough to clear the route.
    if (runs_weekend) continue;
    const auto label = label_of(labels, route);
    auto notice = k6_notice(
        counter, Finding{.code = "OPR_004",
                         .entity_type = EntityType::Route,
                         .entity_id = std::string(route),
                         .scope_key = std::string(route),
                         .file = "trips.txt",
                         .message = fmt::format(
                             "'{}' kodlu hattın aktif servislerinde hafta sonu (Cumartesi/Pazar) "
                             "günü yok.",
                             label),
                         .remediation = "Bu bilgi notudur; aksiyon gerekmez."});
    // The label goes into details as well, since the message text alone is not machine-readable.
    notice.details = gtfs_core::notice::Details{{"route_label", std::string(label)}};
    notices.push_back(std::move(notice));
  }
}

// OPR_012 of one service with at least two dates.
void judge_service_gaps(std::string_view service, const k5_derived::ServiceDateSet& dates,
                        std::uint32_t threshold, JobNotices& notices, std::uint32_t& counter) {
  // The largest gap; on equal gaps the earliest pair stays.
  std::uint32_t largest = 0, from = 0, to = 0;
  // Empty until the first date is seen, so the first date opens no gap.
  std::optional<std::uint32_t> previous;
  for (const auto date : dates) {
    if (previous) {
      // Dates arrive in the set's iteration order, and each gap is measured only between
      // neighbouring dates.
      const std::uint32_t gap = days_strictly_between(*previous, date);
      // from == 0 forces the first pair to be taken even when its gap is 0, so from and to always
      // name real dates; the strict > keeps the earliest pair on ties, e.g. gaps 5, 9, 9 report
      // the first 9.
      if (from == 0 || gap > largest) {
        largest = gap;
        from = *previous;
        to = date;
      }
    }
    previous = date;
  }
  // A gap of exactly service_gap_days is what the expected value accepts.
  if (largest <= threshold) return;
  // The message shows the raw from and to date values around the gap.
  notices.push_back(k6_notice(
      counter,
      Finding{
          .code = "OPR_012",
          .entity_type = EntityType::Service,
          .entity_id = std::string(service),
          .scope_key = std::string(service),
          .file = "calendar.txt",
          .observed = fmt::format("{}", largest),
          .expected = fmt::format("≤ {}", threshold),
          .message = fmt::format("'{}' servisinde {}-{} arasında {} günlük servis boşluğu var.",
                                 service, from, to, largest),
          .remediation = "Boşluk planlanmışsa görmezden gelin; aksi hâlde eksik günleri "
                         "calendar_dates.txt ile ekleyin."}));
}

// OPR_012: the largest gap between a service's active dates, when it exceeds
// service_gap_days.
void long_service_gaps(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto timer = timing::Timer::start("K6::rem::opr_012");
  const auto& records = input.records;
  // Only services that some trip references are judged; calendar rows no trip uses are ignored.
  absl::flat_hash_set<std::string_view> trip_services;
  for (const auto& trip : records.trips) {
    const auto service = pooled(records.trip_intern.service_id_pool, trip.service_id_idx);
    if (!service.empty()) trip_services.insert(service);
  }
  std::vector<std::pair<std::string_view, const k5_derived::ServiceDateSet*>> services;
  for (const auto& [id, dates] : input.derived.service_dates)
    if (dates.size() >= 2 && trip_services.contains(id)) services.emplace_back(id, &dates);
  // Sorting by service id fixes which services fall in each block and so the final notice order.
  std::sort(services.begin(), services.end());
  const std::uint32_t threshold = input.config.service_gap_days;
  // Blocks of services are judged side by side; their notices join in service order.
  const std::size_t blocks = (services.size() + kServicesPerBlock - 1) / kServicesPerBlock;
  run_parts_in_order(
      blocks,
      [&](std::size_t block, JobNotices& list, std::uint32_t& part_counter) {
        // The last block is clamped to the vector's end, so in the 600-service case block 2 covers
        // indexes 512 to 599.
        const std::size_t last = std::min(services.size(), (block + 1) * kServicesPerBlock);
        for (std::size_t i = block * kServicesPerBlock; i < last; ++i)
          judge_service_gaps(services[i].first, *services[i].second, threshold, list,
                             part_counter);
      },
      notices, counter);
}

// OPR_015: a route running in both directions whose trips all use one shape.
void one_shape_both_directions(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto timer = timing::Timer::start("K6::rem::opr_015");
  const auto& records = input.records;
  const auto& intern = records.trip_intern;
  // btree containers give ascending route order, and each distinct shape id is counted once per
  // route.
  absl::btree_map<std::string_view, absl::btree_set<std::string_view>> route_shapes;
  absl::flat_hash_map<std::string_view, absl::flat_hash_set<std::uint32_t>> route_directions;
  for (const auto& trip : records.trips) {
    const auto route = pooled(intern.route_id_pool, trip.route_id_idx);
    // Trips without a route are dropped before their shape or direction is recorded.
    if (route.empty()) continue;
    const auto shape = pooled(intern.shape_id_pool, trip.shape_id_idx);
    if (!shape.empty()) route_shapes[route].insert(shape);
    // Trips lacking direction_id add nothing, so a route needs at least two explicit, different
    // direction values to qualify.
    if (trip.direction_id) route_directions[route].insert(*trip.direction_id);
  }
  absl::flat_hash_map<std::string_view, std::uint32_t> route_types;
  // Routes without a route_type are left out here and so are never exempted below.
  for (const auto& route : records.routes)
    if (route.route_type) route_types.insert_or_assign(route.route_id, *route.route_type);
  const auto labels = route_labels(records);
  // Only routes with at least one shaped trip appear here; trips with no shape are not counted, so
  // a route whose shaped trips all share one shape qualifies even if others have none.
  for (const auto& [route, shapes] : route_shapes) {
    if (const auto type = route_types.find(route);
        type != route_types.end() && single_shape_expected(type->second))
      continue;
    const auto directions = route_directions.find(route);
    // Flagged only with two or more distinct directions and exactly one distinct shape.
    if (directions == route_directions.end() || directions->second.size() < 2 || shapes.size() != 1)
      continue;
    // shapes.size() == 1 here, so begin() is the route's only shape.
    const std::string_view shape = *shapes.begin();
    const auto label = label_of(labels, route);
    auto notice = k6_notice(
        counter,
        Finding{
            .code = "OPR_015",
            .entity_type = EntityType::Route,
            .entity_id = std::string(route),
            .scope_key = std::string(route),
            .file = "trips.txt",
            .field = "shape_id",
            .observed = fmt::format("1 shape ({})", shape),
            .message = fmt::format("'{}' kodlu hattın tüm seferleri tek bir güzergah şekli "
                                   "kullanıyor ({}).",
                                   label, shape),
            .remediation = "Bu bilgi notu; gidiş-dönüş için ayrı shape_id kullanılması önerilir."});
    notice.details = gtfs_core::notice::Details{{"route_label", std::string(label)},
                                                {"shape_id", std::string(shape)}};
    notices.push_back(std::move(notice));
  }
}

}  // namespace

void check_route_service_patterns(const JobInput& input, JobNotices& notices,
                                  std::uint32_t& counter) {
  // The three only read the input: they run side by side and their notices
  // join in this order.
  using Check = void (*)(const JobInput&, JobNotices&, std::uint32_t&);
  // The array order is the order their notices join: weekend, gaps, shapes.
  static constexpr Check kChecks[] = {no_weekend_service, long_service_gaps,
                                      one_shape_both_directions};
  run_parts_in_order(
      std::size(kChecks),
      [&](std::size_t i, JobNotices& list, std::uint32_t& part_counter) {
        kChecks[i](input, list, part_counter);
      },
      notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
