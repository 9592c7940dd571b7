// CAL_009, CAL_011, CAL_018, CLD_004
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "pipeline/k2/small_files/calendar.hpp"
#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/pool_positions.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;
using k2::calendar::CalendarRecord;

// An end date is packed as year*10000 + month*100 + day. The month and day together stay below
// 1300, so they never reach the year digits, and numeric order matches calendar order. The packed
// value is compared with in.today, which is taken in that same form.
constexpr std::uint32_t kYearFactor = 10000;
constexpr std::uint32_t kMonthFactor = 100;

// The service_id of every trip, the empty one included, each once in order of
// first appearance in trips.txt. Gathered by pooled position, so that no text
// is hashed per trip.
struct TripServices {
  // Views into the service_id pool. An empty view stands for the empty service id.
  std::vector<std::string_view> ordered;
  PoolPositions positions;
  std::vector<bool> seen;  // per first pool position
  // The empty service id has no pool position, so it is tracked by this flag.
  bool empty_seen = false;

  // The text is looked up to its first pool position. kNoText means no trip could have named it.
  bool contains(std::string_view service_id) const {
    if (service_id.empty()) return empty_seen;
    const std::uint32_t position = positions.find(service_id);
    return position != kNoText && seen[position];
  }
};

TripServices trip_services(const K4Input& in) {
  TripServices services;
  const auto& pool = in.records.trip_intern.service_id_pool;
  services.positions = pool_positions(pool);
  // Sized to the whole pool so that any position returned by positions fits.
  services.seen.assign(pool.size(), false);
  for (const auto& trip : in.records.trips) {
    const std::uint32_t position = services.positions.of(trip.service_id_idx);
    // A trip whose service id has no pool position counts as using the empty service id, and that
    // id is listed only once.
    if (position == kNoText) {
      if (!services.empty_seen) services.ordered.emplace_back();
      services.empty_seen = true;
    } else if (!services.seen[position]) {
      services.seen[position] = true;
      services.ordered.emplace_back(pool[position]);
    }
  }
  return services;
}

// True when calendar_dates.txt adds at least one date for the service.
bool has_added_dates(const K4Input& in, std::string_view service_id) {
  return in.records.calendar_dates.added_dates.contains(as_key(service_id));
}

// CAL_009 is emitted only when every record has an end_date earlier than in.today. The first
// record with no end_date, or with an end_date still current, returns with no notice. The count
// leaves out records that have an empty service_id.
void check_expired(const K4Input& in, K4State& state) {
  const auto& calendar = in.records.calendar;
  std::uint64_t services = 0;
  for (const auto& record : calendar) {
    if (!record.end_date) return;
    const auto& end = *record.end_date;
    const std::uint64_t end_date =
        std::uint64_t{end.year} * kYearFactor + std::uint64_t{end.month} * kMonthFactor + end.day;
    if (end_date >= in.today) return;
    if (!record.service_id.empty()) ++services;
  }
  state.emit({.code = "CAL_009",
              .entity_type = EntityType::Feed,
              .file = std::string(kCalendarFile),
              .observed = std::to_string(services),
              .message = fmt::format("Feed'deki tüm calendar.txt servislerinin end_date'i "
                                     "geçmişte kaldı ({} servis).",
                                     services),
              .remediation = "Feed'in geçerlilik tarihlerini güncelleyin."});
}

// Every per-service calendar notice is a Service notice, keyed by service_id and placed at the
// record's line in calendar.txt.
void emit_service(K4State& state, const CalendarRecord& record, std::string_view code,
                  std::string_view field, std::optional<std::string> observed, std::string message,
                  std::string_view remediation) {
  state.emit({.code = code,
              .entity_type = EntityType::Service,
              .entity_id = record.service_id,
              .scope_key = record.service_id,
              .file = std::string(kCalendarFile),
              .line = record.line,
              .field = std::string(field),
              .observed = std::move(observed),
              .message = std::move(message),
              .remediation = remediation});
}

void check_unused(const K4Input& in, K4State& state) {
  // With trips.txt unreadable no service can be known to be unused.
  if (unavailable(in, kTripsFile)) return;
  const TripServices used = trip_services(in);
  for (const auto& record : in.records.calendar) {
    // A record with an empty id is not reported, even though empty ids are tracked in
    // TripServices.
    if (record.service_id.empty() || used.contains(record.service_id)) continue;
    emit_service(
        state, record, "CAL_011", "service_id", record.service_id,
        fmt::format("'{}' takvimi hiçbir sefer tarafından kullanılmıyor.", record.service_id),
        "Kullanılmayan servisi silin veya bir sefere atayın.");
  }
}

bool runs_on_some_weekday(const CalendarRecord& record) {
  // A day that is absent or 0 does not count as running.
  for (const auto& day : k2::calendar::day_values(record))
    if (day && *day != 0) return true;
  return false;
}

void check_never_running(const K4Input& in, K4State& state) {
  // With calendar_dates.txt unreadable its added dates are unknown.
  if (unavailable(in, kCalendarDatesFile)) return;
  for (const auto& record : in.records.calendar) {
    if (record.service_id.empty() || runs_on_some_weekday(record) ||
        has_added_dates(in, record.service_id))
      continue;
    // The field names all seven day columns, because it is their combination that is at fault. No
    // single observed value is given.
    emit_service(state, record, "CAL_018",
                 "monday|tuesday|wednesday|thursday|friday|saturday|sunday", std::nullopt,
                 fmt::format("'{}' takviminde haftanın tüm günleri pasif (0) ve "
                             "calendar_dates.txt'te aktif gün (exception_type=1) de tanımlı "
                             "değil; bu servis hiç çalışmaz.",
                             record.service_id),
                 "Haftalık günlerden en az birini 1 yapın ya da calendar_dates.txt'e bu servis "
                 "için exception_type=1 kayıt ekleyin.");
  }
}

}  // namespace

void check_calendar_references(const K4Input& in, K4State& state) {
  // The expiry and never-running checks need calendar records. An empty calendar would otherwise
  // report CAL_009 with 0 services.
  if (!in.records.calendar.empty()) check_expired(in, state);
  check_unused(in, state);
  if (!in.records.calendar.empty()) check_never_running(in, state);
}

// CLD_004 applies only when calendar.txt gives no records, calendar_dates.txt has services, and
// calendar.txt was not unavailable.
void check_calendar_date_references(const K4Input& in, K4State& state) {
  const auto& dates = in.records.calendar_dates;
  // An unreadable calendar.txt has no records, yet may declare every service.
  if (!in.records.calendar.empty() || dates.rows_per_service.empty() ||
      unavailable(in, kCalendarFile))
    return;
  // Services are walked in order of first use in trips.txt. This includes the empty id if some
  // trip names it.
  for (const std::string_view service_id : trip_services(in).ordered) {
    if (has_added_dates(in, service_id)) continue;
    // The notice points at the service's first calendar_dates row. A service with no row there
    // gets no line.
    const auto first = dates.first_line.find(as_key(service_id));
    state.emit({.code = "CLD_004",
                .entity_type = EntityType::Service,
                .entity_id = std::string(service_id),
                .scope_key = std::string(service_id),
                .file = std::string(kCalendarDatesFile),
                .line = first == dates.first_line.end()
                            ? std::nullopt
                            : std::optional<std::uint64_t>(first->second),
                .field = "service_id",
                .observed = std::string(service_id),
                .message = fmt::format("calendar.txt yok; service_id '{}' için exception_type=1 "
                                       "(aktif gün) kaydı bulunamadı.",
                                       service_id),
                .remediation = "calendar.txt'i ekleyin ya da her servis için en az bir "
                               "exception_type=1 kaydı tanımlayın."});
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
