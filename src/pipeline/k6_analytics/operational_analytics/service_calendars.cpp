// OPR_011, OPR_016, TRP_023, CAL_024, TRP_026: services that never run or not in the coming week.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k6_analytics/day_numbers.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/operational_analytics/operational_context.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;

// Length of the window checked by TRP_023 and CAL_024: today and the six days after it, which is
// the "7 gün" the messages name.
constexpr std::uint32_t kComingDays = 7;
// Shared by TRP_023 and CAL_024, which both point to a feed whose dates have run out.
constexpr std::string_view kRenewRemediation =
    "calendar.txt veya calendar_dates.txt'i güncelleyin ya da yeni bir feed yayınlayın.";

// Emits one OPR_011 per distinct service_id used by trips.txt that has no active date, in the
// order each service is first used by a trip.
void services_without_dates(const OperationalContext& ctx, JobNotices& notices,
                            std::uint32_t& counter) {
  absl::flat_hash_set<std::string_view> reported;
  for (const auto& trip : ctx.input.records.trips) {
    const auto service = ctx.service_id_of(trip);
    // has_dates is tested first, so the set holds only dateless services; a false insert result
    // means this service was already reported by an earlier trip.
    if (ctx.has_dates(service) || !reported.insert(service).second) continue;
    const std::string id(service);
    notices.push_back(k6_notice(
        counter, {.code = "OPR_011",
                  .entity_type = EntityType::Service,
                  .entity_id = id,
                  .scope_key = id,
                  .file = "calendar.txt",
                  .field = "service_id",
                  .observed = "0",
                  .expected = "≥ 1",
                  .message = fmt::format(
                      "'{}' takviminde hiçbir aktif gün yok — bu takvimi kullanan seferler "
                      "çalışmayacak.",
                      service),
                  .remediation =
                      "calendar.txt veya calendar_dates.txt'de geçerli aktif günler tanımlayın."}));
  }
}

// Scans every service in the derived date map, including services no trip refers to, so a dated
// but unused service is enough to return true.
bool any_service_has_dates(const OperationalContext& ctx) {
  for (const auto& [service, dates] : ctx.input.derived.service_dates)
    if (!dates.empty()) return true;
  return false;
}

// A single feed-level OPR_016, raised only when the derived map is empty or every service in it
// has an empty date set.
void no_service_has_dates(const OperationalContext& ctx, JobNotices& notices,
                          std::uint32_t& counter) {
  if (any_service_has_dates(ctx)) return;
  notices.push_back(k6_notice(
      counter,
      {.code = "OPR_016",
       .entity_type = EntityType::Feed,
       .file = "calendar.txt",
       .observed = "0",
       .expected = "≥ 1",
       .message = "Feed'deki hiçbir service_id aktif takvim günü içermiyor — tüm seferler pasif.",
       .remediation =
           "calendar.txt veya calendar_dates.txt'de en az bir servis için aktif gün tanımlayın."}));
}

// Today and the six following days, by day number. Service dates are real
// dates, so none lies in the week when today is no date (day number 0).
struct ComingWeek {
  // Day number of today; 0 stands for no usable day and makes any return false.
  std::uint32_t first = 0;
  bool any(const k5_derived::ServiceDateSet& dates) const {
    if (first == 0) return false;
    // Converts each day number back to YYYYMMDD because the date sets are keyed that way; first =
    // N probes days N through N+6.
    for (std::uint32_t k = 0; k < kComingDays; ++k)
      if (dates.contains(day_number_to_yyyymmdd(first + k))) return true;
    return false;
  }
};

// TRP_023 is emitted at most once: the scan returns at the first service with a date in the
// window, and only a feed where none has one gets the notice.
void nothing_in_coming_week(const OperationalContext& ctx, const ComingWeek& week,
                            JobNotices& notices, std::uint32_t& counter) {
  for (const auto& [service, dates] : ctx.input.derived.service_dates)
    if (week.any(dates)) return;
  notices.push_back(k6_notice(
      counter, {.code = "TRP_023",
                .entity_type = EntityType::Feed,
                .file = "calendar.txt",
                .observed = "0",
                .message = "Önümüzdeki 7 günde aktif sefer bulunamadı — feed yakında devre "
                           "dışı kalabilir.",
                .remediation = kRenewRemediation}));
}

// Emits one CAL_024 per service used by trips.txt that is considered stale, with the number of its
// trips and the line of the first one.
void stale_services(const OperationalContext& ctx, const ComingWeek& week, JobNotices& notices,
                    std::uint32_t& counter) {
  const auto& all_dates = ctx.input.derived.service_dates;
  struct Stale {
    std::uint32_t trips = 0;
    std::uint64_t first_line = 0;
  };
  // Caches each service's verdict, so its dates are looked up only on the first trip that uses it.
  absl::flat_hash_map<std::string_view, bool> verdicts;
  absl::btree_map<std::string_view, Stale> stale;
  for (const auto& trip : ctx.input.records.trips) {
    // Trips with an empty trip_id are skipped and neither count toward a service nor supply its
    // first line.
    if (trip.trip_id.empty()) continue;
    const auto service = ctx.service_id_of(trip);
    auto [verdict, fresh] = verdicts.try_emplace(service, false);
    if (fresh) {
      const auto it = all_dates.find(service);
      // A service with no dates, or one missing from the map, is always stale.
      if (it == all_dates.end() || it->second.empty()) {
        verdict->second = true;
      } else {
        const auto earliest = it->second.first();
        // A dated service is stale only if the coming week has none of its dates and its earliest
        // date is on or before today; a service whose dates all lie after the window is not
        // reported.
        verdict->second = !week.any(it->second) && earliest && *earliest <= ctx.input.today;
      }
    }
    if (!verdict->second) continue;
    // btree_map keeps the notices in service_id order, independent of trip order.
    auto [entry, added] = stale.try_emplace(service);
    // Only the first trip counted for a service sets the line; later trips just raise the count.
    if (added) entry->second.first_line = trip.line;
    ++entry->second.trips;
  }
  for (const auto& [service, entry] : stale) {
    const std::string id(service);
    notices.push_back(k6_notice(
        counter, {.code = "CAL_024",
                  .entity_type = EntityType::Service,
                  .entity_id = id,
                  .scope_key = id,
                  .file = "trips.txt",
                  .line = entry.first_line,
                  .field = "service_id",
                  .observed = std::to_string(entry.trips),
                  .message = fmt::format(
                      "'{}' takvimi önümüzdeki 7 günde aktif değil — {} sefer etkileniyor.",
                      service, entry.trips),
                  .remediation = kRenewRemediation}));
  }
}

// Unlike OPR_011, TRP_026 is raised for every trip with a non-empty id whose service has no active
// date, so one dateless service yields one notice per trip.
void trips_that_never_run(const OperationalContext& ctx, JobNotices& notices,
                          std::uint32_t& counter) {
  for (const auto& trip : ctx.input.records.trips) {
    if (trip.trip_id.empty()) continue;
    const auto service = ctx.service_id_of(trip);
    if (ctx.has_dates(service)) continue;
    notices.push_back(k6_notice(
        counter,
        {.code = "TRP_026",
         .entity_type = EntityType::Trip,
         .entity_id = trip.trip_id,
         .scope_key = trip.trip_id,
         .file = "trips.txt",
         .line = trip.line,
         .field = "service_id",
         .observed = std::string(service),
         .message =
             fmt::format("service_id '{}' için geçerli hizmet tarihi yok; '{}' seferi hiçbir zaman "
                         "çalışmayacak.",
                         service, trip.trip_id),
         .remediation =
             "service_id'nin calendar.txt veya calendar_dates.txt'te aktif tarihlere sahip "
             "olduğundan emin olun."}));
  }
}

}  // namespace

void check_service_calendars(const OperationalContext& ctx, JobNotices& notices,
                             std::uint32_t& counter) {
  // OPR_011 and OPR_016 describe trips that cannot run, so a feed without trips skips them.
  const bool has_trips = !ctx.input.records.trips.empty();
  if (has_trips) {
    services_without_dates(ctx, notices, counter);
    no_service_has_dates(ctx, notices, counter);
  }
  // Without a day number for today, every later check is skipped, including TRP_026.
  if (ctx.input.today == 0) return;
  const ComingWeek week{.first = yyyymmdd_to_day_number(ctx.input.today)};
  // With future_only set, the coming-week checks TRP_023 and CAL_024 are not run.
  if (has_trips && !ctx.future_only) {
    nothing_in_coming_week(ctx, week, notices, counter);
    stale_services(ctx, week, notices, counter);
  }
  // Runs whenever today is known, regardless of future_only; with no trips its loop simply does
  // nothing.
  trips_that_never_run(ctx, notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
