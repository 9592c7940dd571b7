// CAL_010, CAL_021, CAL_012, CAL_007, CAL_023, CAL_008, CAL_014, CLD_007,
// CAL_015, CAL_017, CAL_013, CAL_016: service calendars judged against the
// feed's span, the settings and today.
#include "pipeline/k6_analytics/calendar_analytics/calendar_analytics.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "pipeline/k6_analytics/day_numbers.hpp"
#include "pipeline/k6_analytics/job_parts.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;
using k5_derived::ServiceDateSet;

// Services judged by one task of the per-service checks.
constexpr std::size_t kServicesPerBlock = 256;
// A feed span of this many days or more judges services by their day count.
constexpr std::uint32_t kLongSpanDays = 30;
// Below it a service must be active on at least this share of the span.
constexpr double kMinShareOfShortSpan = 0.2;
// Turns a share into a percentage for messages.
constexpr double kPercent = 100.0;
// A gap starting within this many days of today is near-term.
constexpr std::uint64_t kNearTermDays = 30;
// A last service date more than this many days ahead is implausible.
constexpr std::uint64_t kFarFutureDays = 730;

// A service_id with a pointer into the derived service-date sets; those sets must outlive every
// Service that points at them.
struct Service {
  std::string_view id;
  const ServiceDateSet* dates;
};

// State shared by the phases: references to the caller's input, notice list, counter and lookups.
// judge_services makes per-block copies that point at each part's own list and counter.
struct CalendarContext {
  const JobInput& input;
  JobNotices& notices;
  std::uint32_t& counter;
  // Today as yyyymmdd; 0 turns off the checks measured against today (CAL_021, the end-date phase
  // and the today phase).
  std::uint32_t today = 0;
  // Today as a day number, so day differences become plain subtraction.
  std::uint64_t today_day = 0;
  const std::vector<Service>& services;  // ascending service_id
  const absl::flat_hash_map<std::string_view, std::uint32_t>& trips_per_service;
  FutureOnlyDate jp_future_only;  // a GTFS-JP feed published ahead of its first service date

  // Numbers the finding with this context's counter through k6_notice and appends it to this
  // context's list.
  void emit(Finding finding) { notices.push_back(k6_notice(counter, std::move(finding))); }
};

// Sorted by id so notices follow service_id order whatever order the derived map yields.
std::vector<Service> services_by_id(const k5_derived::ServiceDates& dates) {
  std::vector<Service> services;
  services.reserve(dates.size());
  for (const auto& [id, set] : dates) services.push_back(Service{id, &set});
  std::sort(services.begin(), services.end(),
            [](const Service& a, const Service& b) { return a.id < b.id; });
  return services;
}

// Counts per interned index first, then per text. Indexes past the pool and empty ids are dropped,
// and += adds counts if two pool entries share a text.
absl::flat_hash_map<std::string_view, std::uint32_t> count_trips_per_service(
    const k2::EntityRecords& records) {
  const auto& pool = records.trip_intern.service_id_pool;
  std::vector<std::uint32_t> per_index(pool.size(), 0);
  for (const auto& trip : records.trips)
    if (trip.service_id_idx < pool.size()) ++per_index[trip.service_id_idx];
  absl::flat_hash_map<std::string_view, std::uint32_t> counts;
  for (std::size_t i = 0; i < pool.size(); ++i)
    if (per_index[i] > 0 && !pool[i].empty()) counts[pool[i]] += per_index[i];
  return counts;
}

std::string joined(const std::vector<std::string_view>& items, std::string_view separator) {
  return fmt::format("{}", fmt::join(items, separator));
}

// A service recorded twice under one key is named once.
void sort_unique(std::vector<std::string_view>& items) {
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
}

// CAL_010: a service active on few days of the feed's span.
void few_active_days(CalendarContext& ctx, std::string_view service, std::uint32_t n,
                     std::uint32_t span) {
  // Two rules by span. With 30 or more days, the service is flagged when its active days n are no
  // more than service_gap_days. With 1 to 29 days, it is flagged when n < 20% of the span: span 20
  // and n = 3 gives 3 < 4, flagged as "3/20 days (15%)", while n = 4 passes. Span 0 checks
  // nothing.
  const std::uint32_t gap_days = ctx.input.config.service_gap_days;
  std::string observed, expected, message;
  if (span >= kLongSpanDays) {
    if (n > gap_days) return;
    observed = fmt::format("{}", n);
    expected = fmt::format("> {}", gap_days);
    message = fmt::format("'{}' takviminde yalnızca {} aktif gün var.", service, n);
  } else if (span >= 1) {
    if (!(static_cast<double>(n) < kMinShareOfShortSpan * static_cast<double>(span))) return;
    const double pct = static_cast<double>(n) * kPercent / static_cast<double>(span);
    observed = fmt::format("{}/{} days ({:.0f}%)", n, span, pct);
    expected = fmt::format("≥ %{:.0f}", kMinShareOfShortSpan * kPercent);
    message = fmt::format(
        "'{}' takvimi feed'in {} günlük yayın penceresinin yalnızca {} gününde (%{:.0f}) aktif.",
        service, span, n, pct);
  } else {
    return;
  }
  ctx.emit(Finding{
      .code = "CAL_010",
      .entity_type = EntityType::Service,
      .entity_id = std::string(service),
      .scope_key = std::string(service),
      .file = "calendar.txt",
      .observed = std::move(observed),
      .expected = std::move(expected),
      .message = std::move(message),
      .remediation = "Servis takvimini genişletin ya da bu servisin kısa olduğunu belgeleyin."});
}

// CAL_021: the service spans today but has no active day in the coming days.
void nothing_upcoming(CalendarContext& ctx, std::string_view service,
                      const std::vector<std::uint32_t>& dates) {
  // Only services whose first and last dates bracket today are judged; the caller skips empty
  // sets, so front() and back() exist.
  if (ctx.today == 0 || dates.front() > ctx.today || dates.back() < ctx.today) return;
  const std::uint32_t upcoming = ctx.input.config.upcoming_service_days;
  // The window runs from today_day to today_day + upcoming inclusive. For example, with upcoming 7
  // and today_day 100, day 107 still counts and day 108 ends the walk.
  const std::uint64_t window_end = ctx.today_day + upcoming;
  // The dates ascend, so past the window no later date falls inside it.
  for (const auto date : dates) {
    const std::uint64_t day = yyyymmdd_to_day_number(date);
    if (day > window_end) break;
    // Any active day inside the window clears the service.
    if (day >= ctx.today_day) return;
  }
  const auto trips = ctx.trips_per_service.find(service);
  // Services that no trip uses are not reported.
  if (trips == ctx.trips_per_service.end() || trips->second == 0) return;
  ctx.emit(Finding{
      .code = "CAL_021",
      .entity_type = EntityType::Service,
      .entity_id = std::string(service),
      .scope_key = std::string(service),
      .file = "calendar.txt",
      .observed = fmt::format("0 / {}", upcoming),
      .expected = fmt::format("≥ 1 / {}", upcoming),
      .message = fmt::format("'{}' servisi bugünü kapsıyor ama önümüzdeki {} günde aktif günü yok "
                             "({} sefer etkileniyor).",
                             service, upcoming, trips->second),
      .remediation =
          "Yakın günlerde sefer olmaması kasıtlıysa yok sayın; değilse calendar/calendar_dates "
          "ile yakın tarihlere aktif gün ekleyin."});
}

using GapGroups =
    absl::btree_map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::string_view>>;

// Phase 1: per service CAL_010, gap collection and CAL_021.
GapGroups judge_services(CalendarContext& ctx) {
  // The earliest first date and latest last date over all services give the feed's span.
  GapGroups gaps;
  std::optional<std::uint32_t> earliest, latest;
  for (const auto& service : ctx.services) {
    const auto first = service.dates->first();
    const auto last = service.dates->last();
    if (first && (!earliest || *first < *earliest)) earliest = first;
    if (last && (!latest || *last > *latest)) latest = last;
  }
  // The +1 counts both end days; with no dated service the span is 0, and few_active_days then
  // checks nothing.
  const std::uint32_t span = earliest ? days_from(*earliest, *latest) + 1 : 0;
  const std::uint32_t big_gap = ctx.input.config.big_gap_days;
  // Blocks of services are judged side by side, each with its own gaps; the
  // notices join in service order, and report_gaps sorts each gap's services.
  const auto& services = ctx.services;
  // Rounds up: 257 services make 2 blocks.
  const std::size_t blocks = (services.size() + kServicesPerBlock - 1) / kServicesPerBlock;
  std::vector<GapGroups> block_gaps(blocks);
  // Each part writes its notices to its own list and counter and its gaps to its own block_gaps
  // slot, so the parts share no writable state.
  run_parts_in_order(
      blocks,
      [&](std::size_t block, JobNotices& list, std::uint32_t& part_counter) {
        // A copy of the context whose notices and counter are the part's own.
        CalendarContext local{.input = ctx.input,
                              .notices = list,
                              .counter = part_counter,
                              .today = ctx.today,
                              .today_day = ctx.today_day,
                              .services = ctx.services,
                              .trips_per_service = ctx.trips_per_service,
                              .jp_future_only = ctx.jp_future_only};
        std::vector<std::uint32_t> dates;
        const std::size_t last = std::min(services.size(), (block + 1) * kServicesPerBlock);
        for (std::size_t i = block * kServicesPerBlock; i < last; ++i) {
          const auto& service = services[i];
          if (service.dates->empty()) continue;
          // One walk over the set (assign would count it first).
          dates.clear();
          dates.reserve(service.dates->size());
          for (const auto date : *service.dates) dates.push_back(date);
          few_active_days(local, service.id, static_cast<std::uint32_t>(dates.size()), span);
          // Consecutive active dates with at least big_gap_days strictly between them form a gap
          // keyed by that date pair; services with the identical pair share one key. For example,
          // with big_gap_days 14, dates 20240105 and 20240120 (14 days between) are recorded.
          for (std::size_t k = 0; k + 1 < dates.size(); ++k)
            if (days_strictly_between(dates[k], dates[k + 1]) >= big_gap)
              block_gaps[block][{dates[k], dates[k + 1]}].push_back(service.id);
          nothing_upcoming(local, service.id, dates);
        }
      },
      ctx.notices, ctx.counter);
  // Blocks are merged in block order; the btree orders gaps by start date, then end date.
  for (auto& found : block_gaps)
    for (auto& [key, ids] : found) {
      auto& all = gaps[key];
      all.insert(all.end(), ids.begin(), ids.end());
    }
  return gaps;
}

// Phase 2: one CAL_012 (near today) or CAL_007 per gap shared by services.
void report_gaps(CalendarContext& ctx, GapGroups& gaps) {
  for (auto& [key, services] : gaps) {
    const auto [a, b] = key;
    const std::uint32_t gap = days_strictly_between(a, b);
    sort_unique(services);
    const std::string label =
        services.size() == 1
            ? fmt::format("'{}' servisinde", services.front())
            : fmt::format("{} serviste: {}", services.size(), joined(services, ", "));
    const std::uint32_t day_b = yyyymmdd_to_day_number(b);
    const std::uint64_t first_missing = yyyymmdd_to_day_number(a) + std::uint64_t{1};
    // The last missing day is the one before b; the 0 guard avoids unsigned wraparound.
    const std::uint64_t last_missing = day_b > 0 ? day_b - 1 : 0;
    // Near-term means the missing stretch has not ended before today and starts no more than 30
    // days after it. With today_day 1000, missing days 1020–1040 give CAL_012; 1031 onward or
    // 900–950 give CAL_007.
    const bool near_term =
        last_missing >= ctx.today_day && first_missing <= ctx.today_day + kNearTermDays;
    Finding f{.code = near_term ? "CAL_012" : "CAL_007",
              .entity_type = EntityType::Feed,
              .entity_id = fmt::format("{}-{}", a, b),
              .file = "calendar.txt",
              .observed = fmt::format("{}", gap),
              .expected = fmt::format("< {}", ctx.input.config.big_gap_days)};
    if (near_term) {
      f.message =
          fmt::format("{}-{} arası {} günlük yakın dönem inaktif aralık {}.", a, b, gap, label);
      f.remediation = "Bu aralık planlıysa işlem gerekmez; değilse servis takvimini doğrulayın.";
    } else {
      f.message = fmt::format("{}-{} arası {} günlük boşluk {}.", a, b, gap, label);
      f.remediation = "Boşluk kasıtlıysa calendar_dates ile açıklayın; değilse takvimi düzeltin.";
    }
    auto notice = k6_notice(ctx.counter, std::move(f));
    notice.details = gtfs_core::notice::Details{{"services", joined(services, ",")}};
    ctx.notices.push_back(std::move(notice));
  }
}

// Phase 3: calendar.txt end dates far in the future (CAL_023) or close (CAL_008).
void judge_end_dates(CalendarContext& ctx) {
  // Both end-date rules need today.
  if (ctx.today == 0) return;
  const auto& config = ctx.input.config;
  for (const auto& record : ctx.input.records.calendar) {
    if (!record.end_date) continue;
    const std::uint32_t end =
        yyyymmdd_from_parts(record.end_date->year, record.end_date->month, record.end_date->day);
    const auto finding = [&](std::string_view code) {
      return Finding{.code = code,
                     .entity_type = EntityType::Service,
                     .entity_id = record.service_id,
                     .scope_key = record.service_id,
                     .file = "calendar.txt",
                     .line = record.line,
                     .field = "end_date",
                     .observed = fmt::format("{}", end)};
    };
    // Dividing a yyyymmdd by kDateYearFactor leaves its year. With today in year Y and
    // max_calendar_future_years N, any end_date in year Y + N or later gets CAL_023.
    const std::uint64_t horizon_year =
        std::uint64_t{ctx.today / kDateYearFactor} + config.max_calendar_future_years;
    if (end / kDateYearFactor >= horizon_year) {
      auto f = finding("CAL_023");
      f.expected = fmt::format("< {}0101", horizon_year);
      f.message = fmt::format(
          "'{}' takviminin end_date'i {} — bugünden {} yıl veya daha fazla ileri; "
          "şüpheli/düşük-kaliteli "
          "veri (yer-tutucu tarih) olabilir.",
          record.service_id, end, config.max_calendar_future_years);
      f.remediation =
          "end_date'i gerçek servis bitiş tarihine güncelleyin; uzak-gelecek tarihler genelde "
          "yer-tutucu veya hatalıdır.";
      ctx.emit(std::move(f));
    }
    // Signed, so an end date in the past gives a negative value. Only 1 to
    // feed_expiry_warning_days days ahead warns; an end date of today (0) or earlier does not.
    const std::int64_t left = static_cast<std::int64_t>(yyyymmdd_to_day_number(end)) -
                              static_cast<std::int64_t>(ctx.today_day);
    if (left >= 1 && left <= config.feed_expiry_warning_days) {
      auto f = finding("CAL_008");
      f.expected = fmt::format("> {}", config.feed_expiry_warning_days);
      f.message = fmt::format("'{}' takvimi {} tarihinde bitiyor — {} gün kaldı.",
                              record.service_id, end, left);
      f.remediation = "Feed'i güncellemeyi planlayın.";
      ctx.emit(std::move(f));
    }
  }
}

// Phase 4: services with trips active outside feed_info's window (CAL_014).
void judge_feed_window(CalendarContext& ctx) {
  // Only the first feed_info record is used, and it needs both dates.
  const auto& feed_info = ctx.input.records.feed_info;
  if (feed_info.empty() || !feed_info.front().feed_start_date || !feed_info.front().feed_end_date)
    return;
  const auto& start = *feed_info.front().feed_start_date;
  const auto& end = *feed_info.front().feed_end_date;
  const std::uint32_t fs = yyyymmdd_from_parts(start.year, start.month, start.day);
  const std::uint32_t fe = yyyymmdd_from_parts(end.year, end.month, end.day);
  std::vector<std::string_view> with_trips;
  with_trips.reserve(ctx.trips_per_service.size());
  // Sorted so notices follow service_id order rather than hash order.
  for (const auto& [service, count] : ctx.trips_per_service) with_trips.push_back(service);
  std::sort(with_trips.begin(), with_trips.end());
  const auto& service_dates = ctx.input.derived.service_dates;
  for (const auto service : with_trips) {
    const auto it = service_dates.find(service);
    if (it == service_dates.end() || it->second.empty()) continue;
    const std::uint32_t lo = *it->second.first();
    const std::uint32_t hi = *it->second.last();
    // Days the service's active range reaches before feed_start_date and after feed_end_date; 0 on
    // a side that stays inside.
    const std::uint32_t before = lo < fs ? days_from(lo, fs) : 0;
    const std::uint32_t after = hi > fe ? days_from(fe, hi) : 0;
    if (before == 0 && after == 0) continue;
    auto notice = k6_notice(
        ctx.counter,
        Finding{.code = "CAL_014",
                .entity_type = EntityType::Service,
                .entity_id = std::string(service),
                .scope_key = std::string(service),
                .file = "calendar.txt",
                .field = "feed_start_date|feed_end_date",
                .observed = fmt::format("{}..{}", lo, hi),
                .expected = fmt::format("{}..{}", fs, fe),
                .message = fmt::format(
                    "'{}' servisinin aktif tarihleri ({}–{}) feed_info'nun yetkili dönemi "
                    "({}–{}) dışına taşıyor: {} gün önce, {} gün sonra.",
                    service, lo, hi, fs, fe, before, after),
                .remediation =
                    "Spec bu dönem dışındaki veriyi olası servis bilgisi olarak tavsiye eder; "
                    "tüketiciler onu yetkili saymaz. Dönem bilinçliyse işlem gerekmez, değilse "
                    "feed_start_date/feed_end_date'i güncelleyin."});
    notice.details = gtfs_core::notice::Details{{"days_after", fmt::format("{}", after)},
                                                {"days_before", fmt::format("{}", before)}};
    ctx.notices.push_back(std::move(notice));
  }
}

// Phase 5: services defined mostly through calendar_dates exceptions (CLD_007).
void judge_exception_heavy(CalendarContext& ctx) {
  const auto& records = ctx.input.records;
  std::vector<std::pair<std::string_view, std::uint32_t>> rows;
  rows.reserve(records.calendar_dates.rows_per_service.size());
  for (const auto& [service, count] : records.calendar_dates.rows_per_service)
    rows.emplace_back(service, count);
  // Sorted by service_id so notices come out in a fixed order.
  std::sort(rows.begin(), rows.end());
  const auto& service_dates = ctx.input.derived.service_dates;
  for (const auto& [service, r] : rows) {
    const auto dates = service_dates.find(service);
    const std::size_t active = dates == service_dates.end() ? 0 : dates->second.size();
    // Services that appear only in calendar_dates.txt have no calendar record and are skipped.
    const auto record = std::find_if(records.calendar.begin(), records.calendar.end(),
                                     [&](const auto& c) { return c.service_id == service; });
    if (record == records.calendar.end()) continue;
    // Flagged when exception rows exceed half the active dates. For example, with 10 active dates,
    // 6 rows are flagged and 5 are not; no active date means no check.
    if (active == 0 || r <= active / 2) continue;
    const auto days = k2::calendar::day_values(*record);
    // The calendar record must also set at least one weekday to 1, so a pure-exception service is
    // not flagged.
    if (std::none_of(days.begin(), days.end(), [](const auto& v) { return v && *v == 1; }))
      continue;
    ctx.emit(Finding{
        .code = "CLD_007",
        .entity_type = EntityType::Service,
        .entity_id = std::string(service),
        .scope_key = std::string(service),
        .file = "calendar_dates.txt",
        .observed = fmt::format("{} exception", r),
        .message = fmt::format("'{}' takviminde {} özel gün tanımı — temel programdan çok sapma.",
                               service, r),
        .remediation = "calendar.txt base schedule'ı güncellemeyi tercih edin; calendar_dates'i "
                       "istisnalar için kullanın."});
  }
}

// CAL_015, plain or as the GTFS-JP notice of a feed published ahead of time.
void not_started_yet(CalendarContext& ctx, std::uint32_t first) {
  // Only when the feed's earliest service date lies after today.
  if (first <= ctx.today) return;
  auto notice = k6_notice(
      ctx.counter,
      Finding{.code = "CAL_015",
              .entity_type = EntityType::Feed,
              .file = "calendar.txt",
              .observed = fmt::format("{}", first),
              .expected = fmt::format("≤ {}", ctx.today),
              .message = fmt::format(
                  "Feed'in en erken servis tarihi {}; bu tarih henüz gelmedi — seferler bugün "
                  "için mevcut değil.",
                  first),
              .remediation =
                  "Feed yayınlama zamanlamasını gözden geçirin ya da calendar.txt'i düzeltin."});
  // When the GTFS-JP future-only date equals the earliest date, the same notice becomes Info with
  // its own message, remediation and details.
  if (ctx.jp_future_only.future_only && ctx.jp_future_only.date == first) {
    notice.severity = gtfs_core::Severity::Info;
    notice.message = fmt::format(
        "Yaklaşan servis veri kümesi — GTFS-JP feed'indeki tüm aktif servis tarihleri gelecekte "
        "başlıyor ({}); "
        "bu beklenen yayınlama deseni kalite skorunu etkilemez.",
        first);
    notice.remediation =
        "İşlem gerekmez; servis başlangıç tarihinden önce bu GTFS-JP veri kümesini yayınlayın.";
    notice.details = gtfs_core::notice::Details{{"first_service_date", fmt::format("{}", first)},
                                                {"message_variant", "future_only_jp"}};
  }
  ctx.notices.push_back(std::move(notice));
}

// Phase 6: the feed's state relative to today (CAL_015, CAL_017, CAL_013, CAL_016).
void judge_against_today(CalendarContext& ctx) {
  if (ctx.today == 0 || ctx.input.derived.service_dates.empty()) return;
  std::optional<std::uint32_t> first, last;
  bool started = false;
  std::map<std::uint32_t, std::vector<std::string_view>> ended;
  std::vector<std::pair<std::string_view, std::uint32_t>> not_started;
  for (const auto& service : ctx.services) {
    if (service.dates->empty()) continue;
    const std::uint32_t lo = *service.dates->first();
    const std::uint32_t hi = *service.dates->last();
    if (!first || lo < *first) first = lo;
    if (!last || hi > *last) last = hi;
    // A service started if its first date is on or before today; of those, any whose last date is
    // before today are grouped by that last date.
    if (lo <= ctx.today) {
      started = true;
      if (hi < ctx.today) ended[hi].push_back(service.id);
    } else {
      not_started.emplace_back(service.id, lo);
    }
  }
  // No service has any date, so there is nothing to judge.
  if (!first) return;
  not_started_yet(ctx, *first);
  // Per-service CAL_017 only when no service has started yet and the GTFS-JP future-only case does
  // not apply.
  if (!started && !ctx.jp_future_only.future_only) {
    std::sort(not_started.begin(), not_started.end());
    for (const auto& [service, lo] : not_started)
      ctx.emit(Finding{
          .code = "CAL_017",
          .entity_type = EntityType::Service,
          .entity_id = std::string(service),
          .scope_key = std::string(service),
          .file = "calendar.txt",
          .field = "start_date",
          .observed = fmt::format("{}", lo),
          .expected = fmt::format("≤ {}", ctx.today),
          .message = fmt::format("'{}' takvimi henüz başlamamış; en erken aktif tarih {}. Feed'de "
                                 "bugün aktif olan hiçbir servis yok.",
                                 service, lo),
          .remediation = "Takvim başlangıç tarihini veya calendar_dates.txt girişlerini gözden "
                         "geçirin."});
  }
  // One CAL_013 per last active date, in ascending date order through std::map.
  for (auto& [date, services] : ended) {
    sort_unique(services);
    auto notice = k6_notice(
        ctx.counter,
        Finding{
            .code = "CAL_013",
            .entity_type = EntityType::Feed,
            .entity_id = fmt::format("{}", date),
            .file = "calendar.txt",
            .field = "end_date",
            .observed = fmt::format("{}", date),
            .expected = fmt::format("≥ {}", ctx.today),
            .message =
                services.size() == 1
                    ? fmt::format(
                          "'{}' takviminin süresi dolmuş (son aktif tarih: {}) — bu servise ait "
                          "seferler bugün için bulunamaz.",
                          services.front(), date)
                    : fmt::format("Son aktif tarihi {} olan {} servisin süresi dolmuş: {} — bu "
                                  "servislere ait seferler bugün için bulunamaz.",
                                  date, services.size(), joined(services, ", ")),
            .remediation =
                "Feed'i yeni geçerlilik tarihleriyle güncelleyin veya servisleri silin."});
    notice.details = gtfs_core::notice::Details{{"services", joined(services, ",")}};
    ctx.notices.push_back(std::move(notice));
  }
  const std::uint32_t last_day = yyyymmdd_to_day_number(*last);
  // A last_day of 0 is skipped; otherwise CAL_016 fires more than 730 days past today.
  if (last_day != 0 && last_day > ctx.today_day + kFarFutureDays)
    ctx.emit(Finding{
        .code = "CAL_016",
        .entity_type = EntityType::Feed,
        .file = "calendar.txt",
        .observed = fmt::format("{}", *last),
        .expected = "≤ +2 years",
        .message = fmt::format("Feed'in en son servis tarihi {} — bugünden 2 yıldan fazla ileride; "
                               "bu veri bozuk olabilir.",
                               *last),
        .remediation = "Servis takvimini gerçekçi bir bitiş tarihiyle sınırlandırın."});
}

}  // namespace

// Builds the sorted services and trip counts once, then runs the phases in a fixed order, which is
// also the order of their notices.
void check_calendar_analytics(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto services = services_by_id(input.derived.service_dates);
  const auto trips_per_service = count_trips_per_service(input.records);
  CalendarContext ctx{
      .input = input,
      .notices = notices,
      .counter = counter,
      .today = input.today,
      .today_day = yyyymmdd_to_day_number(input.today),
      .services = services,
      .trips_per_service = trips_per_service,
      .jp_future_only = gtfs_jp_future_only_date(input.records.is_gtfs_jp.value_or(false),
                                                 input.derived.service_dates, input.today)};
  // Gaps gathered per service in phase 1 are reported once per shared date pair in phase 2.
  auto gaps = judge_services(ctx);
  report_gaps(ctx, gaps);
  judge_end_dates(ctx);
  judge_feed_window(ctx);
  judge_exception_heavy(ctx);
  judge_against_today(ctx);
}

}  // namespace gtfs_pipeline::k6_analytics
