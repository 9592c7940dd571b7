#include "pipeline/k6_analytics/speed_and_duration/segment_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "pipeline/k6_analytics/speed_and_duration/compiled_text.hpp"
#include "pipeline/k6_analytics/speed_and_duration/speed_aggregates.hpp"
#include "platform/haversine.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using k2::stop_times::usable_time;

constexpr double kMinutesPerHour = 60.0;
constexpr double kZeroDistanceKm = 1e-6;
constexpr double kMinShapeBaseKm = 0.05;
constexpr double kShapeDetourFactor = 4.0;
constexpr double kZeroTimeCandidateKm = 0.2;
constexpr std::uint32_t kShortSegmentSeconds = 10;
constexpr double kLongSegmentKm = 50.0;
constexpr double kImpossibleKmh = 700.0;
constexpr std::uint32_t kMinRepeatedRun = 3;

struct ZeroTimeCandidate {
  std::string_view stop_a;
  std::string_view stop_b;
  double km = 0;
  std::uint64_t line = 0;
  std::uint32_t seq_a = 0;
  std::uint32_t seq_b = 0;
};

std::uint32_t seq_or_zero(std::uint32_t sequence) {
  return sequence == k2::stop_times::kNoSequence ? 0 : sequence;
}

// Built entry by entry: an initializer list would copy every text twice.
gtfs_core::notice::Details stop_pair(std::string_view a, std::string_view b) {
  gtfs_core::notice::Details details;
  details.emplace("stop_a", a);
  details.emplace("stop_b", b);
  return details;
}

}  // namespace

void check_segments(const TripRuleInput& in, SpeedJobState& state, JobNotices& notices,
                    std::uint32_t& counter) {
  const auto& trip = in.trip;
  const auto& index = in.job.stop_times;
  std::uint32_t bad = 0;
  std::uint32_t unexplained = 0;
  double highest = 0.0;
  std::optional<std::uint64_t> highest_line;
  std::vector<std::pair<std::string_view, std::string_view>> bad_segments;
  std::optional<ZeroTimeCandidate> zero_time;

  // The trip's shape, when it can measure distances along it.
  const auto& measured = in.job.measured_shapes;
  const MeasuredShape* shape = nullptr;
  if (!trip.shape_id.empty()) shape = measured.find(trip.shape_id);
  const bool rail = is_rail_route_type(trip.route_type);
  // The last row placed on the shape: the next segment starts at it.
  std::size_t projected_row = trip.rows.size();
  double projected_km = 0.0;

  for (std::size_t i = 0; i + 1 < trip.rows.size(); ++i) {
    const auto& a = trip.rows[i];
    const auto& b = trip.rows[i + 1];
    if (!usable_time(a.departure) || !usable_time(b.arrival) || b.arrival < a.departure) continue;
    const std::string_view stop_a = index.stop_id_of(a.stop_idx);
    const std::string_view stop_b = index.stop_id_of(b.stop_idx);
    const std::uint32_t seq_a = seq_or_zero(a.stop_sequence);
    const std::uint32_t seq_b = seq_or_zero(b.stop_sequence);
    const std::uint64_t line = b.row;
    const auto& coord_a = trip.row_coords[i];
    const auto& coord_b = trip.row_coords[i + 1];

    if (b.arrival == a.departure) {
      const bool located = coord_a && coord_b;
      const double d =
          located ? stop_distance_km(state, in.tables, a.stop_idx, b.stop_idx, *coord_a, *coord_b)
                  : 0.0;
      const double reach = trip.speed_limit_kmh / kMinutesPerHour;
      if (a.departure % kSecondsPerMinute != 0 || b.arrival % kSecondsPerMinute != 0) {
        // Times written to the second: the farthest such segment is reported once.
        if (located && d > kZeroTimeCandidateKm && (!zero_time || d > zero_time->km))
          zero_time = ZeroTimeCandidate{stop_a, stop_b, d, line, seq_a, seq_b};
      } else if (d >= reach) {
        auto f = trip_finding("STM_012", trip, line, "arrival_time");
        f.observed = compiled_text(FMT_COMPILE("sıfır süre, {:.1f} km"), d);
        f.expected = compiled_text(FMT_COMPILE("< {:.1f} km (within the same minute)"), reach);
        f.message = compiled_text(FMT_COMPILE(
            "trip_id '{}'{} stop_sequence {}-{} arası geçiş süresi sıfır ama mesafe {:.1f} km — "
            "aynı "
            "dakika içinde kapatılamaz (≥ {:.0f} km/h gerekirdi, eşik {:.0f} km/h)."),
            trip.trip_id, trip.departure_suffix, seq_a, seq_b, d, d * kMinutesPerHour,
            trip.speed_limit_kmh);
        f.remediation =
            "stop_times.txt zaman değerlerini doğrulayın; iki durak aynı dakikaya yazılmış "
            "ama aralarındaki mesafe bir dakikada alınamaz.";
        auto notice = k6_notice(counter, std::move(f));
        notice.details = stop_pair(stop_a, stop_b);
        notices.push_back(std::move(notice));
      }
      continue;
    }

    if (!coord_a || !coord_b) continue;
    const std::uint32_t t = b.arrival - a.departure;
    const double h = stop_distance_km(state, in.tables, a.stop_idx, b.stop_idx, *coord_a, *coord_b);
    double segment = h;
    if (shape != nullptr) {
      const double pa = projected_row == i
                            ? projected_km
                            : stop_km_along(*shape, measured.slot_of(a.stop_idx), *coord_a);
      const double pb = stop_km_along(*shape, measured.slot_of(b.stop_idx), *coord_b);
      projected_row = i + 1;
      projected_km = pb;
      const double s = std::fabs(pa - pb);
      if (s > kZeroDistanceKm && s <= kShapeDetourFactor * std::max(h, kMinShapeBaseKm))
        segment = std::isnan(h) ? s : std::max(h, s);
    }
    if (segment < kZeroDistanceKm) {
      if (stop_a == stop_b) {
        auto f = trip_finding("STM_035", trip, line, "stop_id");
        f.observed = std::string(stop_a);
        f.message = compiled_text(FMT_COMPILE(
            "trip_id '{}'{} stop_sequence {}-{} arasında aynı durak ({}) ardışık "
            "iki kez ziyaret ediliyor."),
            trip.trip_id, trip.departure_suffix, seq_a, seq_b, stop_a);
        f.remediation =
            "Terminal veya döngü hattıysa beklenen bir durumdur. Değilse stop_times.txt'teki "
            "yinelenen satırı kaldırın.";
        notices.push_back(k6_notice(counter, std::move(f)));
      } else {
        auto f = trip_finding("STM_021", trip, line, "stop_id");
        f.observed = compiled_text(FMT_COMPILE("{} → {}"), stop_a, stop_b);
        f.expected = "> 0 m";
        f.message = compiled_text(FMT_COMPILE(
            "trip_id '{}'{} stop_sequence {}-{} arası mesafe 0: '{}' ve '{}' farklı "
            "duraklar ama aynı koordinatta."),
            trip.trip_id, trip.departure_suffix, seq_a, seq_b, stop_a, stop_b);
        f.remediation =
            "stops.txt'te durak koordinatlarını doğrulayın; ardışık farklı duraklar aynı "
            "konumda olmamalıdır.";
        notices.push_back(k6_notice(counter, std::move(f)));
      }
      continue;
    }
    if (t < kShortSegmentSeconds) {
      auto f = trip_finding("STM_025", trip, line, "arrival_time");
      f.observed = compiled_text(FMT_COMPILE("{}s"), t);
      f.expected = "inceleyin";
      f.message = compiled_text(FMT_COMPILE(
          "trip_id '{}'{} stop_sequence {}-{} arası planlı süre {}s — kısa "
          "zamanlama sinyali."),
          trip.trip_id, trip.departure_suffix, seq_a, seq_b, t);
      f.remediation =
          "Bu süre bilinçliyse işlem gerekmez; değilse stop_times.txt zaman değerlerini "
          "kontrol edin.";
      auto notice = k6_notice(counter, std::move(f));
      notice.details = stop_pair(stop_a, stop_b);
      notices.push_back(std::move(notice));
    }
    const double far_km = rail ? in.job.config.rail_stop_distance_km : kLongSegmentKm;
    if (h > far_km) {
      auto f = trip_finding("STM_026", trip, line, "stop_id");
      f.observed = compiled_text(FMT_COMPILE("{:.1f} km"), segment);
      f.expected = compiled_text(FMT_COMPILE("<= {:.0f} km"), far_km);
      f.message = compiled_text(FMT_COMPILE(
          "trip_id '{}'{} stop_sequence {}-{} arası mesafe {:.1f} km."),
                              trip.trip_id, trip.departure_suffix, seq_a, seq_b, segment);
      f.remediation = "stops.txt koordinatlarını ve stop_times.txt sırasını doğrulayın.";
      auto notice = k6_notice(counter, std::move(f));
      notice.details = stop_pair(stop_a, stop_b);
      notices.push_back(std::move(notice));
    }
    const double hours = static_cast<double>(t) / kSecondsPerHourF;
    if (h / hours > kImpossibleKmh) {
      auto f = trip_finding("STM_012", trip, line, "arrival_time");
      f.observed = compiled_text(FMT_COMPILE("{:.0f} km/h"), h / hours);
      f.expected = "<= 700 km/h";
      f.message = compiled_text(FMT_COMPILE(
          "trip_id '{}'{} stop_sequence {}-{} arası hız {:.0f} km/h (kuş uçuşu alt "
          "sınır) — fiziksel olarak imkansız."),
          trip.trip_id, trip.departure_suffix, seq_a, seq_b, h / hours);
      f.remediation = "stop_times.txt zaman ve stops.txt koordinat verilerini doğrulayın.";
      auto notice = k6_notice(counter, std::move(f));
      notice.details = stop_pair(stop_a, stop_b);
      notices.push_back(std::move(notice));
      ++bad;
      ++unexplained;
      continue;
    }
    const double speed = segment / hours;
    if (speed > trip.speed_limit_kmh) {
      record_over_limit_segment(state, trip, stop_a, stop_b, speed, line, seq_a, seq_b);
      if (!trip.join_file || trip.join_speed_limit_kmh < speed) ++unexplained;
      if (speed > highest) {
        highest = speed;
        highest_line = line;
      }
      ++bad;
      bad_segments.emplace_back(stop_a, stop_b);
    }
  }

  if (bad >= 2) {
    auto f = trip_finding("OPR_008", trip, highest_line, std::nullopt);
    f.observed = fmt::format("{:.1f} km/h", highest);
    f.expected = fmt::format("≤ {:.0f} km/h", trip.speed_limit_kmh);
    f.message = fmt::format(
        "'{}' kodlu hattın {} yönünde {} çalışma takviminde '{}'{} seferindeki {} "
        "bozuk segmentte en yüksek hız {:.1f} km/h — eşik {:.0f} km/h.",
        trip.route_label, trip.direction_label, trip.service_label, trip.trip_id,
        trip.departure_suffix, bad, highest, trip.speed_limit_kmh);
    f.remediation = "stop_times zaman ve koordinat verilerini kontrol edin.";
    auto notice = k6_notice(counter, std::move(f));
    gtfs_core::notice::Details details;
    for (std::size_t k = 0; k < bad_segments.size(); ++k) {
      details.insert_or_assign(fmt::format("bad_seg_{}_a", k), std::string(bad_segments[k].first));
      details.insert_or_assign(fmt::format("bad_seg_{}_b", k), std::string(bad_segments[k].second));
    }
    details.insert_or_assign("departure", trip.first_departure_label);
    details.insert_or_assign("dep_suffix", trip.first_departure_label.empty()
                                               ? std::string()
                                               : fmt::format(" ({})", trip.first_departure_label));
    notice.details = std::move(details);
    if (trip.join_file && unexplained < 2) mark_whitespace_join(notice, *trip.join_file);
    notices.push_back(std::move(notice));
  }

  if (zero_time) {
    auto f = trip_finding("STM_020", trip, zero_time->line, "arrival_time");
    f.observed = fmt::format("0s ({:.0f}m mesafe)", zero_time->km * 1000);
    f.expected = "> 0s";
    f.message = fmt::format(
        "'{}' hattının{} seferinde {}. ve {}. duraklar arası {:.0f}m mesafe var ama "
        "geçiş süresi 0 girilmiş.",
        trip.route_key,
        trip.first_departure_label.empty() ? std::string() : " " + trip.first_departure_label,
        zero_time->seq_a, zero_time->seq_b, zero_time->km * 1000);
    f.remediation =
        "Kalkış/varış zamanlarını doğrulayın; ardışık duraklar arasında geçiş süresi sıfır "
        "olamaz.";
    auto notice = k6_notice(counter, std::move(f));
    notice.details = stop_pair(zero_time->stop_a, zero_time->stop_b);
    notices.push_back(std::move(notice));
  }
}

void collect_repeated_times(const TripValues& trip, SpeedJobState& state) {
  std::uint64_t run = 1;
  std::uint64_t longest = 1;
  bool has_remembered = false;
  std::uint32_t remembered = 0;
  for (const auto& row : trip.rows) {
    const std::uint32_t time = usable_time(row.arrival) ? row.arrival : row.departure;
    if (!usable_time(time)) {
      has_remembered = false;
      run = 1;
    } else if (has_remembered && remembered == time) {
      longest = std::max(longest, ++run);
    } else {
      has_remembered = true;
      remembered = time;
      run = 1;
    }
  }
  if (longest < kMinRepeatedRun) return;
  const std::uint64_t line = trip.rows.front().row;
  auto [it, inserted] =
      state.repeated_times.try_emplace(trip.route_key, RepeatedTimes{trip.trip_id, 0, 0, line});
  auto& entry = it->second;
  entry.longest_run = std::max(entry.longest_run, longest);
  ++entry.trip_count;
  if (better_repeated_example(line, trip.trip_id, entry.line, entry.example_trip)) {
    entry.line = line;
    entry.example_trip = trip.trip_id;
  }
}

void report_repeated_times(const SpeedJobState& state, JobNotices& notices,
                           std::uint32_t& counter) {
  for (const auto& [route_key, entry] : state.repeated_times) {
    const std::string key(route_key);
    Finding f{.code = "STM_053",
              .entity_type = gtfs_core::EntityType::Route,
              .entity_id = key,
              .scope_key = key,
              .file = "stop_times.txt",
              .line = entry.line == 0 ? std::nullopt : std::optional(entry.line),
              .field = "arrival_time|departure_time"};
    f.observed =
        fmt::format("{} trips; max {} consecutive stops", entry.trip_count, entry.longest_run);
    f.expected = "no route-level repeated-time pattern";
    f.message = fmt::format(
        "route_id '{}' içinde {} seferde ardışık duraklar aynı zaman değerini "
        "kullanıyor (en uzun seri: {}; örnek: '{}').",
        key, entry.trip_count, entry.longest_run, entry.example_trip);
    f.remediation =
        "Ardışık stop_times zamanlarını doğrulayın; gerçek bekleme ise zamanları açıklayıcı "
        "biçimde düzenleyin.";
    notices.push_back(k6_notice(counter, std::move(f)));
  }
}

}  // namespace gtfs_pipeline::k6_analytics
