// OPR_019, OPR_020, OPR_021, OPR_022, OPR_023: routes served twice over by
// services running the same trips, and the configured calendar overrides.
// The route service-pattern checks follow (service_patterns.cpp).
#include "pipeline/k6_analytics/calendar_override/calendar_override.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "pipeline/k2/stop_times/stop_times_index.hpp"
#include "pipeline/k6_analytics/calendar_override/service_patterns.hpp"
#include "pipeline/k6_analytics/day_numbers.hpp"
#include "pipeline/k6_analytics/job_parts.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/text_digest.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;
using k2::trips::pooled;

// Dates named in a message, and in the details' sample list.
constexpr std::size_t kMessageSampleDates = 3;
constexpr std::size_t kDetailsSampleDates = 10;
// Trips signed by one task of the duplicated-service check.
constexpr std::size_t kTripsPerSignatureBlock = 4096;
// Service schedules held at once (each up to a century of days).
constexpr std::size_t kSchedulesPerBatch = 64;

using ServiceList = std::vector<std::string_view>;
using DigestSet = absl::flat_hash_set<std::uint64_t>;

// One trip as the tuple (direction_id, trip_short_name, first departure, stops).
std::uint64_t trip_signature(const k2::trips::TripRecord& trip, std::string_view short_name,
                             const TripRows& rows, const StopTimesIndex& index) {
  TextDigest digest;
  digest.add_byte(trip.direction_id ? 1 : 0);
  digest.add_u32(trip.direction_id.value_or(0));
  digest.add_u32(static_cast<std::uint32_t>(short_name.size()));
  digest.add(short_name);
  const std::uint32_t departure = rows.rows.front().departure;
  const bool usable = k2::stop_times::usable_time(departure);
  digest.add_byte(usable ? 1 : 0);
  digest.add_u32(usable ? departure : 0);
  // Stops by their index: equal ids share one, and every row without a stop
  // id in the pool counts as the same stop.
  const std::size_t stop_count = index.stop_count();
  for (const auto& row : rows.rows)
    digest.add_u32(row.stop_idx < stop_count ? row.stop_idx : k2::stop_times::kNoStop);
  return digest.finish();
}

std::string date_list(const std::vector<std::uint32_t>& dates, std::size_t count,
                      std::string_view separator) {
  return fmt::format(
      "{}", fmt::join(dates.begin(), dates.begin() + std::min(count, dates.size()), separator));
}

// The dates a calendar_dates map lists for a service, or nullptr.
const std::vector<std::uint32_t>* listed_dates(const k2::calendar_dates::DatesByService& dates,
                                              std::string_view service) {
  // The map hashes abseil's own string_view.
  const auto it = dates.find(absl::string_view(service.data(), service.size()));
  return it == dates.end() ? nullptr : &it->second;
}

bool lists_date(const std::vector<std::uint32_t>* dates, std::uint32_t date) {
  return dates != nullptr && std::binary_search(dates->begin(), dates->end(), date);
}

// A day on which at least two services of a list run: the positions of those
// services form `set`; `exception` when calendar_dates adds or removes one of
// them that day.
struct SharedDay {
  std::uint32_t date = 0;
  std::uint32_t set = 0;
  bool exception = false;
};

// The days on which the services of one list (ascending) run together. Routes
// with the same services share one schedule; only their trips differ.
using ServiceSet = std::vector<std::uint32_t>;  // positions in a service list, ascending
struct ServiceSchedule {
  std::vector<ServiceSet> sets;  // distinct, in order of first day
  std::vector<SharedDay> days;   // ascending by date
};

ServiceSchedule schedule_of(const JobInput& input, const ServiceList& services) {
  const std::size_t k = services.size();
  // (date, service position) of every day a service runs, by date then position.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  const auto& service_dates = input.derived.service_dates;
  for (std::size_t i = 0; i < k; ++i) {
    const auto it = service_dates.find(services[i]);
    if (it == service_dates.end()) continue;
    for (const auto date : it->second) runs.emplace_back(date, static_cast<std::uint32_t>(i));
  }
  std::sort(runs.begin(), runs.end());
  const auto& calendar_dates = input.records.calendar_dates;
  std::vector<const std::vector<std::uint32_t>*> added(k), removed(k);
  for (std::size_t i = 0; i < k; ++i) {
    added[i] = listed_dates(calendar_dates.added_dates, services[i]);
    removed[i] = listed_dates(calendar_dates.removed_dates, services[i]);
  }
  ServiceSchedule schedule;
  absl::flat_hash_map<std::vector<std::uint32_t>, std::uint32_t> set_ids;
  std::vector<std::uint32_t> active, last_active;
  std::uint32_t last_set = 0;
  for (std::size_t next = 0; next < runs.size();) {
    const std::uint32_t date = runs[next].first;
    active.clear();
    for (; next < runs.size() && runs[next].first == date; ++next)
      active.push_back(runs[next].second);
    if (active.size() < 2) continue;
    // Consecutive days mostly run the same services: their set is kept.
    if (active != last_active) {
      last_active = active;
      const auto [it, fresh] =
          set_ids.try_emplace(active, static_cast<std::uint32_t>(schedule.sets.size()));
      if (fresh) schedule.sets.push_back(active);
      last_set = it->second;
    }
    bool exception = false;
    for (const auto i : active)
      exception = exception || lists_date(added[i], date) || lists_date(removed[i], date);
    schedule.days.push_back(SharedDay{date, last_set, exception});
  }
  return schedule;
}

// Whether two of the active services run a trip with the same signature:
// one pass over their signatures, each noted with the first service seen with
// it (no table of service pairs, which grows with the square of the services).
bool share_a_signature(const std::vector<std::uint32_t>& active,
                       const std::vector<const DigestSet*>& sets,
                       absl::flat_hash_map<std::uint64_t, std::uint32_t>& owner) {
  owner.clear();
  for (const std::uint32_t service : active) {
    if (sets[service] == nullptr) continue;
    for (const std::uint64_t signature : *sets[service]) {
      const auto [it, added] = owner.try_emplace(signature, service);
      if (!added && it->second != service) return true;
    }
  }
  return false;
}

// The conflict days of one route, ascending: shared days on which two of the
// services share a signature, apart for ordinary and exception days.
struct RouteConflicts {
  std::vector<SharedDay> ordinary, exceptional;
};

RouteConflicts route_conflicts(const ServiceList& services, const ServiceSchedule& schedule,
                               const absl::flat_hash_map<std::string_view, DigestSet>& signatures) {
  std::vector<const DigestSet*> sets(services.size(), nullptr);
  for (std::size_t i = 0; i < services.size(); ++i)
    if (const auto it = signatures.find(services[i]); it != signatures.end()) sets[i] = &it->second;
  absl::flat_hash_map<std::uint64_t, std::uint32_t> owner;
  std::vector<char> conflicting(schedule.sets.size());
  for (std::size_t s = 0; s < schedule.sets.size(); ++s)
    conflicting[s] = share_a_signature(schedule.sets[s], sets, owner) ? 1 : 0;
  RouteConflicts found;
  for (const auto& day : schedule.days)
    if (conflicting[day.set] != 0)
      (day.exception ? found.exceptional : found.ordinary).push_back(day);
  return found;
}

// The services of a set joined by `separator`.
std::string joined_services(const ServiceList& services, const ServiceSet& set,
                            std::string_view separator) {
  ServiceList names;
  names.reserve(set.size());
  for (const auto i : set) names.push_back(services[i]);
  return fmt::format("{}", fmt::join(names, separator));
}

// The conflict days' dates, and their sets' patterns (services joined by
// "+") summed up.
std::vector<std::uint32_t> dates_of(const std::vector<SharedDay>& days) {
  std::vector<std::uint32_t> dates;
  dates.reserve(days.size());
  for (const auto& day : days) dates.push_back(day.date);
  return dates;
}

std::string pattern_summary(const ServiceList& services, const std::vector<ServiceSet>& sets,
                            const std::vector<SharedDay>& days) {
  std::vector<std::size_t> days_of_set(sets.size(), 0);
  for (const auto& day : days) ++days_of_set[day.set];
  std::vector<std::pair<std::string, std::size_t>> patterns;
  for (std::size_t s = 0; s < days_of_set.size(); ++s)
    if (days_of_set[s] != 0)
      patterns.emplace_back(joined_services(services, sets[s], "+"), days_of_set[s]);
  return summarize_patterns(std::move(patterns));
}

// OPR_019 and OPR_020 of one route.
void report_conflicts(std::string_view route, const ServiceList& services,
                      const std::vector<ServiceSet>& sets, const RouteConflicts& conflicts,
                      JobNotices& notices, std::uint32_t& counter) {
  const auto finding = [&](std::string_view code, std::size_t n) {
    return Finding{.code = code,
                   .entity_type = EntityType::Route,
                   .entity_id = std::string(route),
                   .scope_key = std::string(route),
                   .file = "trips.txt",
                   .observed = fmt::format("{}", n),
                   .expected = "≤ 1/day"};
  };
  if (const auto& ordinary = conflicts.ordinary; !ordinary.empty()) {
    const auto dates = dates_of(ordinary);
    auto f = finding("OPR_019", dates.size());
    f.message =
        fmt::format("'{}' hattında {} günde birden fazla aktif servis var. Örnek tarihler: {}.",
                    route, dates.size(), date_list(dates, kMessageSampleDates, ", "));
    f.remediation = "Her takvim günü için yalnızca bir servis aktif olacak şekilde düzenleyin.";
    auto notice = k6_notice(counter, std::move(f));
    notice.details = gtfs_core::notice::Details{
        {"active_service_patterns", pattern_summary(services, sets, ordinary)},
        {"conflict_day_count", fmt::format("{}", dates.size())},
        {"sample_dates", date_list(dates, kDetailsSampleDates, ",")}};
    notices.push_back(std::move(notice));
  }
  if (const auto& exceptional = conflicts.exceptional; !exceptional.empty()) {
    const auto dates = dates_of(exceptional);
    std::vector<std::string> samples;
    for (std::size_t i = 0; i < std::min(kMessageSampleDates, exceptional.size()); ++i)
      samples.push_back(
          fmt::format("{} ({})", exceptional[i].date,
                      joined_services(services, sets[exceptional[i].set], ", ")));
    const std::string sample_text = fmt::format("{}", fmt::join(samples, "; "));
    auto f = finding("OPR_020", dates.size());
    f.message = fmt::format(
        "'{}' hattında {} exception gününde birden fazla aktif servis var — override çakışması "
        "riski. Örnek "
        "tarihler (parantezde çakışan çalışma takvimleri): {}.",
        route, dates.size(), sample_text);
    f.remediation =
        "Override günlerinde base servisi calendar_dates.txt ile kaldırın (exception_type=2).";
    auto notice = k6_notice(counter, std::move(f));
    notice.details = gtfs_core::notice::Details{
        {"active_service_patterns", pattern_summary(services, sets, exceptional)},
        {"conflict_day_count", fmt::format("{}", dates.size())},
        {"sample_dates", date_list(dates, kDetailsSampleDates, ",")},
        {"sample_dates_detail", sample_text}};
    notices.push_back(std::move(notice));
  }
}

// OPR_019 and OPR_020: routes with several services, ascending by route_id.
void check_duplicated_service(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto& records = input.records;
  const auto& intern = records.trip_intern;
  absl::flat_hash_map<std::string_view, ServiceList> route_services;
  for (const auto& trip : records.trips) {
    const auto route = pooled(intern.route_id_pool, trip.route_id_idx);
    const auto service = pooled(intern.service_id_pool, trip.service_id_idx);
    if (!route.empty() && !service.empty()) route_services[route].push_back(service);
  }
  std::vector<std::string_view> multi_service;
  for (auto& [route, services] : route_services) {
    std::sort(services.begin(), services.end());
    services.erase(std::unique(services.begin(), services.end()), services.end());
    if (services.size() >= 2) multi_service.push_back(route);
  }
  if (multi_service.empty()) return;
  std::sort(multi_service.begin(), multi_service.end());
  const absl::flat_hash_set<std::string_view> multi(multi_service.begin(), multi_service.end());

  // The signatures only read the records and the index: blocks of trips are
  // signed side by side, then gathered in trips.txt order.
  std::vector<std::optional<std::uint64_t>> signature_of_trip(records.trips.size());
  const std::size_t blocks =
      (records.trips.size() + kTripsPerSignatureBlock - 1) / kTripsPerSignatureBlock;
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t block) {
    const std::size_t first = block * kTripsPerSignatureBlock;
    const std::size_t last = std::min(first + kTripsPerSignatureBlock, records.trips.size());
    for (std::size_t i = first; i < last; ++i) {
      const auto& trip = records.trips[i];
      if (!multi.contains(pooled(intern.route_id_pool, trip.route_id_idx))) continue;
      if (pooled(intern.service_id_pool, trip.service_id_idx).empty()) continue;
      const auto* rows = input.stop_times.find(trip.trip_id);
      if (rows == nullptr || rows->rows.empty()) continue;
      signature_of_trip[i] =
          trip_signature(trip, pooled(intern.trip_short_name_pool, trip.trip_short_name_idx), *rows,
                         input.stop_times);
    }
  });
  absl::flat_hash_map<std::string_view, absl::flat_hash_map<std::string_view, DigestSet>>
      signatures;
  for (std::size_t i = 0; i < records.trips.size(); ++i) {
    if (!signature_of_trip[i]) continue;
    const auto& trip = records.trips[i];
    signatures[pooled(intern.route_id_pool, trip.route_id_idx)]
              [pooled(intern.service_id_pool, trip.service_id_idx)]
                  .insert(*signature_of_trip[i]);
  }
  // One schedule per distinct service list. The schedules are built side by
  // side a batch at a time, and the routes of a batch searched side by side,
  // so only a batch of schedules' days is held at once.
  std::vector<const ServiceList*> lists;
  std::vector<std::uint32_t> schedule_of_route(multi_service.size());
  std::vector<std::vector<std::uint32_t>> routes_of_list;
  {
    absl::flat_hash_map<ServiceList, std::uint32_t> list_ids;
    for (std::size_t r = 0; r < multi_service.size(); ++r) {
      const auto& services = route_services.at(multi_service[r]);
      const auto [it, fresh] =
          list_ids.try_emplace(services, static_cast<std::uint32_t>(lists.size()));
      if (fresh) {
        lists.push_back(&services);
        routes_of_list.emplace_back();
      }
      schedule_of_route[r] = it->second;
      routes_of_list[it->second].push_back(static_cast<std::uint32_t>(r));
    }
  }
  std::vector<std::vector<ServiceSet>> sets_of_list(lists.size());
  std::vector<RouteConflicts> found(multi_service.size());
  for (std::size_t first = 0; first < lists.size(); first += kSchedulesPerBatch) {
    const std::size_t count = std::min(kSchedulesPerBatch, lists.size() - first);
    std::vector<ServiceSchedule> schedules(count);
    gtfs_platform::worker_pool::for_each_index(
        count, [&](std::size_t i) { schedules[i] = schedule_of(input, *lists[first + i]); });
    std::vector<std::uint32_t> routes;
    for (std::size_t i = first; i < first + count; ++i)
      routes.insert(routes.end(), routes_of_list[i].begin(), routes_of_list[i].end());
    gtfs_platform::worker_pool::for_each_index(routes.size(), [&](std::size_t k) {
      const std::uint32_t r = routes[k];
      const auto sigs = signatures.find(multi_service[r]);
      if (sigs == signatures.end()) return;
      found[r] = route_conflicts(route_services.at(multi_service[r]),
                                 schedules[schedule_of_route[r] - first], sigs->second);
    });
    for (std::size_t i = 0; i < count; ++i) sets_of_list[first + i] = std::move(schedules[i].sets);
  }
  // Reported in route order.
  for (std::size_t r = 0; r < multi_service.size(); ++r)
    report_conflicts(multi_service[r], route_services.at(multi_service[r]),
                     sets_of_list[schedule_of_route[r]], found[r], notices, counter);
}

ServiceList distinct(const std::vector<std::string>& ids) {
  ServiceList list(ids.begin(), ids.end());
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

// Marks the days of [first_day, first_day + active.size()) on which one of
// the services is active.
void mark_active_days(const k5_derived::ServiceDates& service_dates, const ServiceList& services,
                      std::uint32_t first_day, std::vector<char>& active) {
  const std::uint32_t first_date = day_number_to_yyyymmdd(first_day);
  const std::uint32_t last_date =
      day_number_to_yyyymmdd(first_day + static_cast<std::uint32_t>(active.size()) - 1);
  for (const auto service : services) {
    const auto it = service_dates.find(service);
    if (it == service_dates.end()) continue;
    for (const auto date : it->second) {
      if (date < first_date) continue;
      if (date > last_date) break;
      active[yyyymmdd_to_day_number(date) - first_day] = 1;
    }
  }
}

// OPR_021, OPR_022, OPR_023: the days of each configured override window on
// which the replacement did not happen as declared.
void check_configured_overrides(const JobInput& input, JobNotices& notices,
                                std::uint32_t& counter) {
  const auto& service_dates = input.derived.service_dates;
  for (const auto& rule : input.config.calendar_override_rules) {
    const std::uint32_t first_day = yyyymmdd_to_day_number(rule.start_date);
    const std::uint32_t last_day = yyyymmdd_to_day_number(rule.end_date);
    if (first_day > last_day) continue;
    // One bitmap per side over the window, filled from each service's dates once.
    std::vector<char> base(std::size_t{last_day} - first_day + 1, 0), over(base.size(), 0);
    mark_active_days(service_dates, distinct(rule.base_service_ids), first_day, base);
    mark_active_days(service_dates, distinct(rule.override_service_ids), first_day, over);
    std::vector<std::uint32_t> both, missing, neither;
    for (std::size_t i = 0; i < base.size(); ++i) {
      const std::uint32_t date = day_number_to_yyyymmdd(first_day + static_cast<std::uint32_t>(i));
      if (base[i] && over[i])
        both.push_back(date);
      else if (base[i])
        missing.push_back(date);
      else if (!over[i])
        neither.push_back(date);
    }
    const std::string base_text = fmt::format("{}", fmt::join(rule.base_service_ids, ","));
    const std::string override_text = fmt::format("{}", fmt::join(rule.override_service_ids, ","));
    const auto emit = [&](std::string_view code, const std::vector<std::uint32_t>& dates,
                          std::string message, std::string_view remediation) {
      if (dates.empty()) return;
      auto notice = k6_notice(counter, Finding{.code = code,
                                               .entity_type = EntityType::Route,
                                               .entity_id = rule.route_id,
                                               .scope_key = rule.route_id,
                                               .file = "calendar_dates.txt",
                                               .message = std::move(message),
                                               .remediation = remediation});
      notice.details = build_override_details(dates.size(), dates, base_text, override_text);
      notices.push_back(std::move(notice));
    };
    if (!both.empty())
      emit(
          "OPR_021", both,
          fmt::format(
              "'{}' hattında {} günde override servisi ({}) aktif ancak base servisi ({}) de aktif "
              "kalmış. İlk gün: {}.",
              rule.route_id, both.size(), override_text, base_text, both.front()),
          "Override gününde base servisi calendar_dates.txt ile kaldırın (exception_type=2).");
    if (!missing.empty())
      emit("OPR_022", missing,
           fmt::format("'{}' hattında {} günde override servisi ({}) bekleniyor ancak aktif değil; "
                       "base servis "
                       "({}) çalışıyor. İlk gün: {}.",
                       rule.route_id, missing.size(), override_text, base_text, missing.front()),
           "Override günü için override servisini calendar_dates.txt ile ekleyin "
           "(exception_type=1).");
    if (!neither.empty())
      emit("OPR_023", neither,
           fmt::format(
               "'{}' hattında {} günde ne base ({}) ne override ({}) servisi aktif — hat servissiz "
               "kalmış. İlk gün: {}.",
               rule.route_id, neither.size(), base_text, override_text, neither.front()),
           "Override penceresinde hem base hem override servisini aktif tutun.");
  }
}

}  // namespace

gtfs_core::notice::Details build_override_details(std::uint64_t conflict_day_count,
                                                  const std::vector<std::uint32_t>& dates,
                                                  std::string_view base_text,
                                                  std::string_view override_text) {
  return gtfs_core::notice::Details{{"base_services", std::string(base_text)},
                                    {"conflict_day_count", fmt::format("{}", conflict_day_count)},
                                    {"override_services", std::string(override_text)},
                                    {"sample_dates", date_list(dates, kDetailsSampleDates, ",")}};
}

std::string summarize_patterns(std::vector<std::pair<std::string, std::size_t>> patterns) {
  std::sort(patterns.begin(), patterns.end());
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < patterns.size();) {
    std::size_t days = 0;
    std::size_t j = i;
    for (; j < patterns.size() && patterns[j].first == patterns[i].first; ++j)
      days += patterns[j].second;
    parts.push_back(fmt::format("{}: {} gün", patterns[i].first, days));
    i = j;
  }
  return fmt::format("{}", fmt::join(parts, "; "));
}

void check_calendar_override_analytics(const JobInput& input, JobNotices& notices,
                                       std::uint32_t& counter) {
  // The three checks only read the input: they run side by side and their
  // notices join in this order.
  using Check = void (*)(const JobInput&, JobNotices&, std::uint32_t&);
  static constexpr Check kChecks[] = {check_duplicated_service, check_configured_overrides,
                                      check_route_service_patterns};
  run_parts_in_order(
      std::size(kChecks),
      [&](std::size_t i, JobNotices& list, std::uint32_t& part_counter) {
        kChecks[i](input, list, part_counter);
      },
      notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
