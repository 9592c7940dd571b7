/*
 * Turns each trip's segment pass into notices and emits the trip-level OPR_008 and STM_020
 * notices, plus per-route STM_053 notices for runs of equal times. check_segments picks a part
 * count, then judges the parts: one serially, or several side by side, each with its own state,
 * which is then merged into the shared state in part order. Event counts per part are turned into
 * offsets, so each part writes its notices into a fixed slot range with numbers that follow row
 * order. The tallies are then joined to decide the trip-level notices. collect_repeated_times
 * fills state.repeated_times trip by trip, and report_repeated_times emits one notice per route
 * from it.
 */
#include "pipeline/k6_analytics/speed_and_duration/segment_rules.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "pipeline/k6_analytics/speed_and_duration/compiled_text.hpp"
#include "pipeline/k6_analytics/speed_and_duration/speed_aggregates.hpp"
#include "platform/internal_error.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using k2::stop_times::usable_time;

// A run must cover at least three consecutive rows sharing one time to be collected.
constexpr std::uint32_t kMinRepeatedRun = 3;

// A trip is judged in parts side by side once each part gets at least this
// many segments.
constexpr std::size_t kSegmentsPerPart = 16384;

// Built entry by entry: an initializer list would copy every text twice.
gtfs_core::notice::Details stop_pair(std::string_view a, std::string_view b) {
  gtfs_core::notice::Details details;
  details.emplace("stop_a", a);
  details.emplace("stop_b", b);
  return details;
}

// stop_pair tables made as copies of a first one: a copy takes one allocation,
// a table built entry by entry grows twice.
class StopPairs {
 public:
  // The first call builds a table with empty values and keeps it as a template. Each later call
  // copies it and overwrites the two values, so the lookups below depend on the keys that
  // stop_pair inserts.
  gtfs_core::notice::Details operator()(std::string_view a, std::string_view b) {
    if (!first_) first_ = stop_pair({}, {});
    gtfs_core::notice::Details details = *first_;
    details.find("stop_a")->second.assign(a);
    details.find("stop_b")->second.assign(b);
    return details;
  }

 private:
  std::optional<gtfs_core::notice::Details> first_;
};

// The notice of a judged segment.
gtfs_core::Notice segment_notice(const TripRuleInput& in, const SegmentEvent& event,
                                 StopPairs& stop_pairs, std::uint32_t& counter) {
  const auto& trip = in.trip;
  const auto& index = in.job.stop_times;
  const auto& a = trip.rows[event.row];
  const auto& b = trip.rows[event.row + 1];
  const std::string_view stop_a = index.stop_id_of(a.stop_idx);
  const std::string_view stop_b = index.stop_id_of(b.stop_idx);
  const std::uint32_t seq_a = seq_or_zero(a.stop_sequence);
  const std::uint32_t seq_b = seq_or_zero(b.stop_sequence);
  const std::uint64_t line = b.row;
  switch (event.finding) {
    case SegmentFinding::ZeroTimeTooFar: {
      const double d = event.value;
      // This is the same one-minute reach that judge_segments compared with. The message shows the
      // speed the distance would need: d × 60, so 2 km needs 120 km/h.
      const double reach = trip.speed_limit_kmh / kMinutesPerHour;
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
      notice.details = stop_pairs(stop_a, stop_b);
      return notice;
    }
    case SegmentFinding::SameStopTwice: {
      auto f = trip_finding("STM_035", trip, line, "stop_id");
      f.observed = std::string(stop_a);
      f.message = compiled_text(FMT_COMPILE(
          "trip_id '{}'{} stop_sequence {}-{} arasında aynı durak ({}) ardışık "
          "iki kez ziyaret ediliyor."),
          trip.trip_id, trip.departure_suffix, seq_a, seq_b, stop_a);
      f.remediation =
          "Terminal veya döngü hattıysa beklenen bir durumdur. Değilse stop_times.txt'teki "
          "yinelenen satırı kaldırın.";
      return k6_notice(counter, std::move(f));
    }
    case SegmentFinding::SamePlace: {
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
      return k6_notice(counter, std::move(f));
    }
    case SegmentFinding::ShortTime: {
      const std::uint32_t t = event.seconds;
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
      notice.details = stop_pairs(stop_a, stop_b);
      return notice;
    }
    case SegmentFinding::LongSegment: {
      const double segment = event.value;
      const double far_km = long_segment_km(in);
      auto f = trip_finding("STM_026", trip, line, "stop_id");
      f.observed = compiled_text(FMT_COMPILE("{:.1f} km"), segment);
      f.expected = compiled_text(FMT_COMPILE("<= {:.0f} km"), far_km);
      f.message =
          compiled_text(FMT_COMPILE("trip_id '{}'{} stop_sequence {}-{} arası mesafe {:.1f} km."),
                        trip.trip_id, trip.departure_suffix, seq_a, seq_b, segment);
      f.remediation = "stops.txt koordinatlarını ve stop_times.txt sırasını doğrulayın.";
      auto notice = k6_notice(counter, std::move(f));
      notice.details = stop_pairs(stop_a, stop_b);
      return notice;
    }
    case SegmentFinding::Impossible: {
      const double kmh = event.value;
      auto f = trip_finding("STM_012", trip, line, "arrival_time");
      f.observed = compiled_text(FMT_COMPILE("{:.0f} km/h"), kmh);
      f.expected = "<= 700 km/h";
      f.message = compiled_text(FMT_COMPILE(
          "trip_id '{}'{} stop_sequence {}-{} arası hız {:.0f} km/h (kuş uçuşu alt "
          "sınır) — fiziksel olarak imkansız."),
          trip.trip_id, trip.departure_suffix, seq_a, seq_b, kmh);
      f.remediation = "stop_times.txt zaman ve stops.txt koordinat verilerini doğrulayın.";
      auto notice = k6_notice(counter, std::move(f));
      notice.details = stop_pairs(stop_a, stop_b);
      return notice;
    }
  }
  // Only reached by a value outside the listed findings.
  throw gtfs_platform::InternalError("k6: bilinmeyen segment bulgusu");
}

}  // namespace

// Short trips take one part without querying the processor count. For example, 40000 rows give
// 39999 segments, which is at least 2 × 16384, so the count is min(processors, 39999 / 16384 = 2).
// With eight processors that is 2 parts, and each part gets at least 16384 segments. 20000 rows
// stay in one part.
std::size_t segment_part_count(std::size_t rows) {
  const std::size_t segments = rows < 2 ? 0 : rows - 1;
  // Most trips are short: the processors are asked only about a long one.
  if (segments < 2 * kSegmentsPerPart) return 1;
  const std::size_t processors = gtfs_platform::worker_pool::available_processors();
  return std::max<std::size_t>(1, std::min(processors, segments / kSegmentsPerPart));
}

void check_segments(const TripRuleInput& in, SpeedJobState& state, JobNotices& notices,
                    std::uint32_t& counter, std::vector<SegmentPart>& parts) {
  const auto& trip = in.trip;
  const std::size_t segments = trip.rows.size() - 1;
  const std::size_t count = segment_part_count(trip.rows.size());
  // This is a ceiling division: 39999 segments in 2 parts gives 20000 per part. range_of clamps to
  // segments, so the last part gets 19999 and no range runs past the end.
  const std::size_t per_part = (segments + count - 1) / count;
  // The part buffer only grows, and each trip clears just the parts it uses, so buffers are reused
  // from trip to trip.
  if (parts.size() < count) parts.resize(count);
  for (std::size_t p = 0; p < count; ++p) clear_part(parts[p]);
  const auto range_of = [&](std::size_t p) {
    return std::pair(std::min(p * per_part, segments), std::min((p + 1) * per_part, segments));
  };
  if (count == 1) {
    judge_segments(in, 0, segments, state, parts[0]);
  } else {
    // Each part measures and gathers its places in a state of its own; the
    // states then join in row order.
    std::vector<SpeedJobState> part_states(count);
    gtfs_platform::worker_pool::for_each_index(count, [&](std::size_t p) {
      const auto [first, last] = range_of(p);
      judge_segments(in, first, last, part_states[p], parts[p]);
    });
    for (auto& part_state : part_states) merge_speed_state(state, part_state);
  }

  // The notices take their places and numbers in row order, made side by side.
  std::vector<std::size_t> offsets(count + 1, 0);
  for (std::size_t p = 0; p < count; ++p) offsets[p + 1] = offsets[p] + parts[p].events.size();
  const std::size_t base = notices.size();
  notices.resize(base + offsets[count]);
  const auto make_part = [&](std::size_t p) {
    std::uint32_t part_counter = counter + static_cast<std::uint32_t>(offsets[p]);
    std::size_t at = base + offsets[p];
    // Each part has its own template, so no template is shared between workers.
    StopPairs stop_pairs;
    for (const auto& event : parts[p].events)
      notices[at++] = segment_notice(in, event, stop_pairs, part_counter);
  };
  if (count == 1)
    make_part(0);
  else
    gtfs_platform::worker_pool::for_each_index(count, make_part);
  // The counter advances by one per event, past every number the parts used.
  counter += static_cast<std::uint32_t>(offsets[count]);

  // Part 0's tally collects the others in row order.
  SegmentTally& tally = parts[0].tally;
  for (std::size_t p = 1; p < count; ++p) join_tally(tally, parts[p].tally);

  // OPR_008 needs at least two bad segments in the trip, counting over-limit and impossible ones.
  // It lists each bad pair under an indexed key, and the whitespace-join mark is added only when
  // fewer than two are unexplained.
  if (tally.bad >= 2) {
    auto f = trip_finding("OPR_008", trip, tally.highest_line, std::nullopt);
    f.observed = fmt::format("{:.1f} km/h", tally.highest);
    f.expected = fmt::format("≤ {:.0f} km/h", trip.speed_limit_kmh);
    f.message = fmt::format(
        "'{}' kodlu hattın {} yönünde {} çalışma takviminde '{}'{} seferindeki {} "
        "bozuk segmentte en yüksek hız {:.1f} km/h — eşik {:.0f} km/h.",
        trip.route_label, trip.direction_label, trip.service_label, trip.trip_id,
        trip.departure_suffix, tally.bad, tally.highest, trip.speed_limit_kmh);
    f.remediation = "stop_times zaman ve koordinat verilerini kontrol edin.";
    auto notice = k6_notice(counter, std::move(f));
    gtfs_core::notice::Details details;
    for (std::size_t k = 0; k < tally.bad_segments.size(); ++k) {
      const auto& [stop_a, stop_b] = tally.bad_segments[k];
      details.insert_or_assign(fmt::format("bad_seg_{}_a", k), std::string(stop_a));
      details.insert_or_assign(fmt::format("bad_seg_{}_b", k), std::string(stop_b));
    }
    details.insert_or_assign("departure", trip.first_departure_label);
    details.insert_or_assign("dep_suffix", trip.first_departure_label.empty()
                                               ? std::string()
                                               : fmt::format(" ({})", trip.first_departure_label));
    notice.details = std::move(details);
    if (trip.join_file && tally.unexplained < 2) mark_whitespace_join(notice, *trip.join_file);
    notices.push_back(std::move(notice));
  }

  // At most one STM_020 per trip, for the farthest segment timed to the second. Its km value is
  // shown in metres.
  if (tally.zero_time) {
    auto f = trip_finding("STM_020", trip, tally.zero_time->line, "arrival_time");
    f.observed = fmt::format("0s ({:.0f}m mesafe)", tally.zero_time->km * 1000);
    f.expected = "> 0s";
    f.message = fmt::format(
        "'{}' hattının{} seferinde {}. ve {}. duraklar arası {:.0f}m mesafe var ama "
        "geçiş süresi 0 girilmiş.",
        trip.route_key,
        trip.first_departure_label.empty() ? std::string() : " " + trip.first_departure_label,
        tally.zero_time->seq_a, tally.zero_time->seq_b, tally.zero_time->km * 1000);
    f.remediation =
        "Kalkış/varış zamanlarını doğrulayın; ardışık duraklar arasında geçiş süresi sıfır "
        "olamaz.";
    auto notice = k6_notice(counter, std::move(f));
    notice.details = stop_pair(tally.zero_time->stop_a, tally.zero_time->stop_b);
    notices.push_back(std::move(notice));
  }
}

// Each row's time is its arrival, or its departure when the arrival is unusable. A row with
// neither usable resets the run. For example, times 08:00, 08:00, 08:00, 08:05 reach a run of 3,
// so the trip is collected.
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
  // A new route entry starts with this trip as its example and zero counts. The lines below then
  // raise the longest run and count this trip.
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

// One notice per route entry. A stored line of 0 is reported as no line.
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
