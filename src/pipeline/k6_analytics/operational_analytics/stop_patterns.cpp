// OPR_006, OPR_007: trips with fewer than two stops, or a stop visited again after others.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "pipeline/common/timing.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/operational_analytics/operational_context.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;
using k2::stop_times::usable_time;

constexpr std::size_t kMinStops = 2;
constexpr std::uint32_t kSecondsPerHourU = 3600;
constexpr std::uint32_t kSecondsPerMinuteU = 60;

void short_trips(const OperationalContext& ctx, JobNotices& notices, std::uint32_t& counter) {
  for (const auto& trip : ctx.input.stop_times.trips) {
    const std::size_t rows = trip.rows.size();
    if (rows >= kMinStops) continue;
    const std::string id(trip.trip_id);
    notices.push_back(k6_notice(
        counter, {.code = "OPR_006",
                  .entity_type = EntityType::Trip,
                  .entity_id = id,
                  .scope_key = id,
                  .file = "stop_times.txt",
                  .line = rows == 1 ? std::optional<std::uint64_t>(trip.rows.front().row) : std::nullopt,
                  .observed = std::to_string(rows),
                  .expected = "≥ 2",
                  .message = fmt::format("'{}' hattının seferinde yalnızca {} durak var — işlevsel sefer için en az "
                                         "2 durak gerekli.",
                                         ctx.route_label(trip.trip_id), rows),
                  .remediation = "En az 2 durak içeren bir sefer tanımlayın."}));
  }
}

// "HH:MM " of the first row's departure, else its arrival; empty without either.
std::string time_text(const TripRows& trip) {
  if (trip.rows.empty()) return {};
  const auto& first = trip.rows.front();
  const std::uint32_t t = usable_time(first.departure) ? first.departure
                          : usable_time(first.arrival) ? first.arrival
                                                       : k2::stop_times::kNoTime;
  if (!usable_time(t)) return {};
  return fmt::format("{:02}:{:02} ", t / kSecondsPerHourU, t % kSecondsPerHourU / kSecondsPerMinuteU);
}

void repeated_stops(const OperationalContext& ctx, JobNotices& notices, std::uint32_t& counter) {
  const auto& index = ctx.input.stop_times;
  absl::flat_hash_map<std::string_view, std::uint32_t> counts;
  absl::flat_hash_map<std::string_view, std::size_t> last_position;
  std::vector<const CompactStopTime*> ordered;
  for (const auto& trip : index.trips) {
    counts.clear();
    last_position.clear();
    ordered.clear();
    for (const auto& row : trip.rows) {
      const auto stop = index.stop_id_of(row.stop_idx);
      if (stop.empty()) continue;
      ++counts[stop];
      ordered.push_back(&row);
    }
    if (ordered.empty()) continue;
    std::stable_sort(ordered.begin(), ordered.end(), [](const CompactStopTime* a, const CompactStopTime* b) {
      return a->stop_sequence < b->stop_sequence;
    });
    const auto first = index.stop_id_of(ordered.front()->stop_idx);
    const bool loop = first == index.stop_id_of(ordered.back()->stop_idx);
    std::string_view chosen;
    bool found = false;
    for (std::size_t pos = 0; pos < ordered.size(); ++pos) {
      const auto stop = index.stop_id_of(ordered[pos]->stop_idx);
      const auto [it, fresh] = last_position.try_emplace(stop, pos);
      if (fresh) continue;
      const bool gap = pos - it->second >= 2;
      it->second = pos;
      if (!gap || (loop && stop == first)) continue;
      if (!found || stop < chosen) chosen = stop;
      found = true;
    }
    if (!found) continue;
    const std::uint32_t count = counts[chosen];
    std::string stops;
    for (const auto& row : trip.rows) {
      const auto stop = index.stop_id_of(row.stop_idx);
      if (stop.empty()) continue;
      if (!stops.empty()) stops += ',';
      stops += stop;
    }
    const std::string id(trip.trip_id);
    auto notice = k6_notice(
        counter, {.code = "OPR_007",
                  .entity_type = EntityType::Trip,
                  .entity_id = id,
                  .scope_key = id,
                  .file = "stop_times.txt",
                  .observed = fmt::format("{}× repeat", count),
                  .message = fmt::format("'{}' hattının {}seferinde '{}' durağı (kod: '{}') {}× geçiyor — "
                                         "tekrarlayan operasyon deseni.",
                                         ctx.route_label(trip.trip_id), time_text(trip), ctx.stop_label(chosen),
                                         chosen, count),
                  .remediation = "Bu rota deseni bilinçliyse işlem gerekmez; değilse stop_times.txt durak sırasını "
                                 "doğrulayın."});
    notice.details.emplace();
    notice.details->emplace("dup_stop", std::string(chosen));
    notice.details->emplace("stops", std::move(stops));
    notices.push_back(std::move(notice));
  }
}

}  // namespace

void check_stop_patterns(const OperationalContext& ctx, JobNotices& notices, std::uint32_t& counter) {
  {
    const auto timer = timing::Timer::start("K6::opr::opr_006");
    short_trips(ctx, notices, counter);
  }
  const auto timer = timing::Timer::start("K6::opr::opr_007");
  repeated_stops(ctx, notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
