/*
 * Runs the checks that need each trip's rows in sorted order over a SortedTrips.
 * check_sequences_and_distances compares neighbouring rows for a repeated stop_sequence or a
 * shape_dist_traveled that does not rise. check_after_midnight finds times that fall back by at
 * least kMidnightGapSeconds. The caller's counter is passed to every notice built and is raised
 * for each finding that is only counted. Trips with an empty id are skipped.
 */
#include "pipeline/k2/stop_times/stop_times_trip_rules.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include <fmt/format.h>

#include "core/internal_error.hpp"
#include "pipeline/k2/frame/k2_notice.hpp"
#include "platform/float_format.hpp"

namespace gtfs_pipeline::k2::stop_times {
namespace {

using gtfs_core::EntityType;
using gtfs_core::Notice;

constexpr std::uint32_t kSecondsPerHour = 3600;
constexpr std::uint32_t kSecondsPerMinute = 60;

// One trip's id, which refers into the SortedTrips, and its half-open row range [begin, end).
struct TripRows {
  const std::string& id;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// Throws unless k has a following offset and the range ends within the rows; .at also checks k
// against trip_ids.
TripRows trip_rows(const SortedTrips& t, std::size_t k) {
  if (k + 1 >= t.offsets.size() || t.offsets[k + 1] > t.rows.size())
    throw gtfs_core::InternalError("stop_times: trip range outside the rows");
  return TripRows{t.trip_ids.at(k), t.offsets[k], t.offsets[k + 1]};
}

gtfs_core::notice::Details single_trip_details(const std::string& trip) {
  return {{"affected_rows", "1"}, {"example_trips", trip}};
}

// One time written after midnight without the day added.
struct MidnightViolation {
  // Points at the trip id held by the SortedTrips, so it is valid only while that object lives.
  const std::string* trip = nullptr;
  std::string_view stop;
  std::string_view field;
  std::uint64_t row = 0;
  // The time compared against: the prior usable arrival for arrivals, or the same row's arrival
  // for departures.
  std::uint32_t previous = 0;
  std::uint32_t observed = 0;
  std::uint32_t expected = 0;
};

// The time plus a day, 4294967295 when that does not fit in 32 bits.
std::uint32_t next_day(std::uint32_t t) {
  const std::uint64_t v = t + kSecondsPerDay;
  return v > kNoTime ? kNoTime : static_cast<std::uint32_t>(v);
}

// A row with no stop, or an index past the stop table, gives an empty stop id.
std::string_view stop_of(const SortedTrips& t, const CompactStopTime& r) {
  if (r.stop_idx == kNoStop || r.stop_idx >= t.stops.size()) return {};
  return t.stops[r.stop_idx];
}

// Every time goes out as HH:MM:SS, both in the notice fields and in the details.
Notice midnight_notice(const MidnightViolation& v, std::string_view code, std::string message,
                       std::string_view remediation, std::string_view file,
                       std::uint32_t& counter) {
  Notice n = common::make_k2_notice_at(
      counter, {.entity_type = EntityType::Trip, .entity_id = *v.trip, .file = file, .line = v.row},
      {.code = code,
       .field = std::string(v.field),
       .observed = format_seconds(v.observed),
       .expected = format_seconds(v.expected),
       .message = std::move(message),
       .remediation = remediation});
  n.details = gtfs_core::notice::Details{{"expected_time", format_seconds(v.expected)},
                                         {"observed_time", format_seconds(v.observed)},
                                         {"previous_time", format_seconds(v.previous)},
                                         {"stop_id", std::string(v.stop)},
                                         {"trip_id", *v.trip}};
  return n;
}

}  // namespace

std::string format_seconds(std::uint32_t seconds) {
  // Hours do not wrap at 24, so service-day times keep their form: 93784 gives 26:03:04.
  return fmt::format("{:02}:{:02}:{:02}", seconds / kSecondsPerHour,
                     seconds % kSecondsPerHour / kSecondsPerMinute, seconds % kSecondsPerMinute);
}

PairFindings check_sequences_and_distances(const SortedTrips& t, std::string_view file,
                                           std::uint32_t& counter) {
  // Trips are visited in trip_id order rather than offset order, so held findings follow trip id.
  std::vector<std::uint32_t> by_id(t.trip_ids.size());
  std::iota(by_id.begin(), by_id.end(), 0);
  std::sort(by_id.begin(), by_id.end(),
            [&](std::uint32_t a, std::uint32_t b) { return t.trip_ids[a] < t.trip_ids[b]; });
  PairFindings held;
  // A finding past the single-notice limit is only counted.
  auto keep = [&](HeldFindings& into, const std::string& trip, auto&& build) {
    // Past the limit, build is never run, so no message is formatted; only the trip is recorded.
    if (summarised(into)) {
      ++counter;
      hold_unbuilt(into, trip);
      return;
    }
    Notice n = build();
    n.details = single_trip_details(trip);
    hold(into, std::move(n));
  };
  for (const std::uint32_t k : by_id) {
    const TripRows trip = trip_rows(t, k);
    // A trip with fewer than two rows has no neighbouring pair.
    if (trip.id.empty() || trip.end - trip.begin < 2) continue;
    for (std::uint32_t i = trip.begin + 1; i < trip.end; ++i) {
      const CompactStopTime& a = t.rows[i - 1];
      const CompactStopTime& b = t.rows[i];
      // A repeated sequence is checked first, and that pair then skips the distance check;
      // equality also rules out kNoSequence on both rows.
      if (a.stop_sequence != kNoSequence && a.stop_sequence == b.stop_sequence) {
        keep(held.stm032, trip.id, [&] {
          return common::make_k2_notice_at(
              counter,
              {.entity_type = EntityType::Trip, .entity_id = trip.id, .file = file, .line = b.row},
              {.code = "STM_032",
               .field = "stop_sequence",
               .observed = std::to_string(b.stop_sequence),
               .message = fmt::format("trip_id '{}' için stop_sequence {} tekrar ediyor.", trip.id,
                                      b.stop_sequence),
               .remediation =
                   "Her (trip_id, stop_sequence) çifti stop_times.txt'te benzersiz olmalıdır."});
        });
      } else if (std::isfinite(a.shape_dist_traveled) && std::isfinite(b.shape_dist_traveled) &&
                 b.shape_dist_traveled <= a.shape_dist_traveled) {
        keep(held.stm056, trip.id, [&] {
          const std::string was = gtfs_platform::format_text_float32(a.shape_dist_traveled);
          const std::string now = gtfs_platform::format_text_float32(b.shape_dist_traveled);
          return common::make_k2_notice_at(
              counter,
              {.entity_type = EntityType::Trip, .entity_id = trip.id, .file = file, .line = b.row},
              {.code = "STM_056",
               .field = "shape_dist_traveled",
               .observed = now,
               .expected = fmt::format("> {}", was),
               .message = fmt::format(
                   "'{}' seferinde shape_dist_traveled artmıyor: stop_sequence {} değeri "
                   "{}, önceki durakta {}. Değerler stop_sequence boyunca artmalıdır.",
                   trip.id, b.stop_sequence, now, was),
               .remediation =
                   "stop_times.txt'te shape_dist_traveled değerlerini stop_sequence sırasına göre "
                   "artan biçimde düzeltin."});
        });
      }
    }
  }
  return held;
}

std::vector<Notice> check_after_midnight(const SortedTrips& t, std::string_view file,
                                         std::uint32_t& counter) {
  std::vector<MidnightViolation> arrivals;
  std::vector<MidnightViolation> departures;
  // First pass: each usable arrival is compared with the last usable arrival before it in the same
  // trip.
  for (std::size_t k = 0; k + 1 < t.offsets.size(); ++k) {
    const TripRows trip = trip_rows(t, k);
    if (trip.id.empty() || trip.begin == trip.end) continue;
    bool have_previous = false;
    std::uint32_t previous = 0;
    for (std::uint32_t i = trip.begin; i < trip.end; ++i) {
      const CompactStopTime& r = t.rows[i];
      if (!usable_time(r.arrival)) continue;
      // With previous 23:50:00 (85800) and arrival 00:10:00 (600), the drop is 85200; when that
      // reaches the gap, the expected time is next_day(600) = 87000, shown as 24:10:00.
      if (have_previous && previous > r.arrival && previous - r.arrival >= kMidnightGapSeconds)
        arrivals.push_back(MidnightViolation{&trip.id, stop_of(t, r), "arrival_time", r.row,
                                             previous, r.arrival, next_day(r.arrival)});
      // Updated even after a violation, so each arrival is judged only against its nearest
      // predecessor.
      previous = r.arrival;
      have_previous = true;
    }
  }
  // Second pass: each departure is compared with its own row's arrival, and both times must be
  // usable.
  for (std::size_t k = 0; k + 1 < t.offsets.size(); ++k) {
    const TripRows trip = trip_rows(t, k);
    if (trip.id.empty()) continue;
    for (std::uint32_t i = trip.begin; i < trip.end; ++i) {
      const CompactStopTime& r = t.rows[i];
      if (usable_time(r.arrival) && usable_time(r.departure) && r.arrival > r.departure &&
          r.arrival - r.departure >= kMidnightGapSeconds)
        departures.push_back(MidnightViolation{&trip.id, stop_of(t, r), "departure_time", r.row,
                                               r.arrival, r.departure, next_day(r.departure)});
    }
  }

  std::vector<Notice> out;
  // All arrival findings come before all departure findings, and each group follows trip offset
  // order.
  out.reserve(arrivals.size() + departures.size());
  for (const auto& v : arrivals)
    out.push_back(midnight_notice(
        v, "STM_048",
        fmt::format("'{}' trip'inde {} satırında {} değeri {} olarak yazılmış; önceki saat {}. "
                    "GTFS servis günü için {} kullanılmalıdır.",
                    *v.trip, v.row, v.field, format_seconds(v.observed), format_seconds(v.previous),
                    format_seconds(v.expected)),
        "Gece yarısından sonraki stop_times saatini 24:00:00, 25:00:00… biçiminde yazın; 00:xx "
        "kullanmayın.",
        file, counter));
  for (const auto& v : departures)
    out.push_back(midnight_notice(
        v, "STM_049",
        fmt::format("'{}' trip'inde {} satırında departure_time {} olarak yazılmış; aynı satırın "
                    "arrival_time değeri {}. GTFS servis günü için {} kullanılmalıdır.",
                    *v.trip, v.row, format_seconds(v.observed), format_seconds(v.previous),
                    format_seconds(v.expected)),
        "Aynı satırdaki gece yarısı sonrası departure_time değerini 24:00:00+ biçiminde yazın; "
        "00:xx kullanmayın.",
        file, counter));
  return out;
}

}  // namespace gtfs_pipeline::k2::stop_times
