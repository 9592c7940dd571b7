/*
 * Checks the stop times of one trip for timing faults and turns each into a notice: a row
 * departing before it arrives (STM_007), a row arriving before an earlier row departed (STM_008),
 * and a whole-trip duration above a limit or below a minimum (STM_028, STM_029). Each check reads
 * the trip, the job's config and the stop labels through a TripRuleInput, and numbers its notices
 * through the caller's counter via k6_notice. STM_007 notices are not emitted here but collected
 * in the job state's held list; the other checks append to the job's notice list directly.
 */
#include "pipeline/k6_analytics/speed_and_duration/trip_timing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace gtfs_pipeline::k6_analytics {
namespace {

using k2::stop_times::usable_time;

constexpr std::uint64_t kSecondsPerDay = 86400;

// hours * 3600 truncated to whole seconds, saturated to 32 bits.
std::uint32_t limit_seconds(double hours) {
  const double seconds = hours * kSecondsPerHourF;
  // The negated comparison sends NaN as well as zero or negative hours to 0, so such a config
  // value makes every positive duration exceed the limit.
  if (!(seconds > 0)) return 0;
  // Saturating before the cast keeps it in range: 2,000,000 hours is 7.2e9 seconds and returns the
  // 32-bit maximum.
  if (seconds >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(seconds);
}

}  // namespace

void hold_departures_before_arrivals(const TripRuleInput& in, SpeedJobState& state,
                                     std::uint32_t& counter) {
  const auto& trip = in.trip;
  // With a service day start hour of 0 nothing is excused, and every departure earlier than its
  // arrival is reported.
  const std::uint64_t excused =
      std::uint64_t{in.job.config.service_day_start_hour} * kSecondsPerHour;
  for (const auto& row : trip.rows) {
    if (!usable_time(row.arrival) || !usable_time(row.departure)) continue;
    if (row.departure >= row.arrival) continue;
    if (excused != 0) {
      // A departure written as an early time of the next day wraps over midnight.
      const std::uint64_t next_day = std::uint64_t{row.departure} + kSecondsPerDay;
      // Example: arrival 23:59:00 (86340) and departure 00:01:00 (60) give next_day 86460 and wrap
      // 120; with a start hour of 3 (10800 excused) the row is skipped as a midnight wrap.
      const std::uint64_t wrap = next_day < row.arrival ? 0 : next_day - row.arrival;
      if (wrap <= excused) continue;
    }
    const std::string stop_label(
        in.tables.stop_label(row.stop_idx, in.job.stop_times.stop_id_of(row.stop_idx)));
    const std::string seq = sequence_text(row);
    const std::string dep = clock_hms(row.departure);
    const std::string arr = clock_hms(row.arrival);
    auto f = trip_finding("STM_007", trip, row.row, "departure_time");
    f.observed = fmt::format("{} < {}", dep, arr);
    f.expected = fmt::format(">= {}", arr);
    f.message = fmt::format(
        "'{}' hattı '{}'{} seferi: {} durağında (sıra {}) kalkış {} < varış {} — "
        "kalkış varıştan önce. (yön {})",
        trip.route_label, trip.trip_id, trip.departure_suffix, stop_label, seq, dep, arr,
        trip.direction_label);
    f.remediation =
        "stop_times.txt'te kalkış zamanını varış zamanından sonra (veya eşit) ayarlayın.";
    // The notice is numbered now but kept in the state until the job ends, not added to any notice
    // list.
    auto notice = k6_notice(counter, std::move(f));
    notice.details = gtfs_core::notice::Details{{"route", std::string(trip.route_label)},
                                                {"stop_name", stop_label},
                                                {"seq", seq},
                                                {"dir", std::string(trip.direction_label)},
                                                {"dep", dep},
                                                {"arr", arr},
                                                {"affected_rows", "1"},
                                                {"example_trips", std::string(trip.trip_id)}};
    notice.service_id = std::string(trip.service_label);
    state.held_stm007.push_back(std::move(notice));
  }
}

void check_trip_duration(const TripRuleInput& in, JobNotices& notices, std::uint32_t& counter) {
  const auto& trip = in.trip;
  const auto& config = in.job.config;
  // The rows must not be empty, since front and back are read without a check.
  const auto& last_row = trip.rows.back();
  const std::uint32_t first = trip.rows.front().departure;
  const std::uint32_t last = last_row.arrival;
  // A trip whose last arrival is earlier than its first departure gives no duration notice; the
  // backwards-time check covers it.
  if (!usable_time(first) || !usable_time(last) || last < first) return;
  const std::uint32_t duration = last - first;
  const bool rail = trip.known_route_type && is_rail_route_type(*trip.known_route_type);
  const auto first_part = [&] {
    return trip.first_departure_label.empty() ? std::string() : " " + trip.first_departure_label;
  };

  // Rail trips use their own limit. Example: 1.5 hours gives 5400 seconds, and a trip from
  // 08:00:00 to 09:30:00 lasts exactly 5400, so the strict comparison below does not report it.
  const std::uint32_t limit =
      limit_seconds(rail ? config.max_trip_duration_hours_rail : config.max_trip_duration_hours);
  if (duration > limit) {
    auto f = trip_finding("STM_028", trip, last_row.row, "arrival_time");
    f.observed = clock_hms(duration);
    f.expected = clock_hms(limit);
    f.message = fmt::format("'{}' hattının{} seferinin toplam süresi {} — eşik {}.", trip.route_key,
                            first_part(), clock_hms(duration), clock_hms(limit));
    f.remediation =
        "İlk kalkış ve son varış saatlerini doğrulayın; uzun mesafe tarifelerinde bu süre "
        "olağandır, şehir içi hatlarda veri hatası işaretidir.";
    auto notice = k6_notice(counter, std::move(f));
    // A rail trip over its limit is still reported, but only at Info severity.
    if (rail) notice.severity = gtfs_core::Severity::Info;
    notices.push_back(std::move(notice));
  }
  // This test is independent of the one above, so one trip yields both notices when the minimum
  // exceeds the limit.
  if (duration < config.min_trip_duration_sec) {
    auto f = trip_finding("STM_029", trip, last_row.row, "departure_time");
    f.observed = fmt::format("{}s", duration);
    f.expected = fmt::format("≥ {}s", config.min_trip_duration_sec);
    f.message = fmt::format("'{}' hattının{} seferinin toplam süresi {}sn — eşik {}sn.",
                            trip.route_key, first_part(), duration, config.min_trip_duration_sec);
    f.remediation =
        "stop_times zaman değerlerini kontrol edin; sefer gerçekten bu kadar kısa olmamalı.";
    notices.push_back(k6_notice(counter, std::move(f)));
  }
}

void check_time_running_backwards(const TripRuleInput& in, JobNotices& notices,
                                  std::uint32_t& counter) {
  const auto& trip = in.trip;
  const auto& index = in.job.stop_times;
  // The most recent earlier row with a usable departure; rows without one are skipped over rather
  // than ending the comparison.
  const CompactStopTime* reference = nullptr;
  for (const auto& row : trip.rows) {
    // The check runs before this row can become the reference, so a row is never compared with
    // itself. Example: a stop departing 10:05:00, then a row without usable times, then an arrival
    // at 10:03:00 reports the first and third stops.
    if (usable_time(row.arrival) && reference != nullptr && row.arrival < reference->departure) {
      const std::string headsign(trip.headsign);
      // The separator is empty when there is no headsign, so the direction text in the message
      // ends without a trailing comma.
      const std::string separator = headsign.empty() ? "" : ", ";
      const auto stop_a = index.stop_id_of(reference->stop_idx);
      const auto stop_b = index.stop_id_of(row.stop_idx);
      const std::string name_a(in.tables.stop_label(reference->stop_idx, stop_a));
      const std::string name_b(in.tables.stop_label(row.stop_idx, stop_b));
      const std::string seq_a = sequence_text(*reference);
      const std::string seq_b = sequence_text(row);
      const std::string dep = clock_hms(reference->departure);
      const std::string arr = clock_hms(row.arrival);
      auto f = trip_finding("STM_008", trip, row.row, "arrival_time");
      f.observed = fmt::format("{} < {}", arr, dep);
      f.expected = fmt::format(">= {}", dep);
      f.message = fmt::format(
          "'{}' hattı '{}'{} seferi: {} durağından (sıra {}) kalkış {}, {} durağına (sıra {}) "
          "varış {} — "
          "varış kalkıştan önce, zaman geriye gidiyor. (yön {}{}{})",
          trip.route_label, trip.trip_id, trip.departure_suffix, name_a, seq_a, dep, name_b, seq_b,
          arr, trip.direction_label, separator, headsign);
      f.remediation =
          "stop_times.txt zaman değerlerini gözden geçirin; seferler boyunca zamanlar "
          "monoton artmalıdır.";
      auto notice = k6_notice(counter, std::move(f));
      notice.details = gtfs_core::notice::Details{{"stop_a", std::string(stop_a)},
                                                  {"stop_b", std::string(stop_b)},
                                                  {"stop_a_name", name_a},
                                                  {"stop_b_name", name_b},
                                                  {"seq_a", seq_a},
                                                  {"seq_b", seq_b},
                                                  {"route", std::string(trip.route_label)},
                                                  {"headsign", headsign},
                                                  {"hs_sep", separator},
                                                  {"dir", std::string(trip.direction_label)},
                                                  {"dep", dep},
                                                  {"arr", arr}};
      notices.push_back(std::move(notice));
    }
    // A row whose arrival is unusable can still become the reference through its departure.
    if (usable_time(row.departure)) reference = &row;
  }
}

}  // namespace gtfs_pipeline::k6_analytics
