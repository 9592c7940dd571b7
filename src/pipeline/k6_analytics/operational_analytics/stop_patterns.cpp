// OPR_006, OPR_007: trips with fewer than two stops, or a stop visited again after others.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "core/kept_text.hpp"
#include "pipeline/common/timing.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/operational_analytics/operational_context.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;
using gtfs_core::notice::kept_text;
using k2::stop_times::usable_time;

// A trip with fewer than this many stop_times rows triggers OPR_006.
constexpr std::size_t kMinStops = 2;
// These two constants split a time in seconds into hours and minutes for time_text.
constexpr std::uint32_t kSecondsPerHourU = 3600;
constexpr std::uint32_t kSecondsPerMinuteU = 60;

// Counts every row the index holds for the trip; a trip with one row points at that row's line,
// and a trip with no rows carries no line.
void short_trips(const OperationalContext& ctx, JobNotices& notices, std::uint32_t& counter) {
  for (const auto& trip : ctx.input.stop_times.trips) {
    const std::size_t rows = trip.rows.size();
    if (rows >= kMinStops) continue;
    const std::string id(kept_text(trip.trip_id));
    notices.push_back(k6_notice(
        counter,
        {.code = "OPR_006",
         .entity_type = EntityType::Trip,
         .entity_id = id,
         .scope_key = id,
         .file = "stop_times.txt",
         .line = rows == 1 ? std::optional<std::uint64_t>(trip.rows.front().row) : std::nullopt,
         .observed = std::to_string(rows),
         .expected = "≥ 2",
         .message = fmt::format(
             "'{}' hattının seferinde yalnızca {} durak var — işlevsel sefer için en az "
             "2 durak gerekli.",
             kept_text(ctx.route_label(trip.trip_id)), rows),
         .remediation = "En az 2 durak içeren bir sefer tanımlayın."}));
  }
}

// "HH:MM " of the first row's departure, else its arrival; empty without either.
std::string time_text(const TripRows& trip) {
  // Without rows there is no time to show.
  if (trip.rows.empty()) return {};
  const auto& first = trip.rows.front();
  // Departure is preferred; kNoTime fails usable_time, so a row with neither time gives empty
  // text.
  const std::uint32_t t = usable_time(first.departure) ? first.departure
                          : usable_time(first.arrival) ? first.arrival
                                                       : k2::stop_times::kNoTime;
  if (!usable_time(t)) return {};
  // Hours are not wrapped: 30600 s gives "08:30 " and 90000 s gives "25:00 ". The trailing space
  // lets the message read "hattının 08:30 seferinde" or, when empty, "hattının seferinde".
  return fmt::format("{:02}:{:02} ", t / kSecondsPerHourU,
                     t % kSecondsPerHourU / kSecondsPerMinuteU);
}

void repeated_stops(const OperationalContext& ctx, JobNotices& notices, std::uint32_t& counter) {
  const auto& index = ctx.input.stop_times;
  // Last position of each stop index in the trip being read; a stamp per
  // stop tells whether that position belongs to the current trip. Rows whose
  // stop_id is empty (or outside the index) are skipped, so an index stands
  // for one stop_id.
  const std::size_t stop_count = index.source == nullptr ? 0 : index.source->stop_intern.size();
  // Indexed by stop index and shared across all trips, so they are sized once instead of being
  // cleared for each trip.
  std::vector<std::size_t> last_position(stop_count, 0);
  std::vector<std::uint32_t> stamp(stop_count, 0);
  // Each trip gets a new stamp value; a stop whose stamp differs from it has not been seen yet in
  // this trip.
  std::uint32_t trip_stamp = 0;
  std::vector<const CompactStopTime*> ordered;
  const auto by_sequence = [](const CompactStopTime* a, const CompactStopTime* b) {
    return a->stop_sequence < b->stop_sequence;
  };
  for (const auto& trip : index.trips) {
    ordered.clear();
    for (const auto& row : trip.rows) {
      // Rows with an empty stop_id are neither counted nor compared.
      if (index.stop_id_of(row.stop_idx).empty()) continue;
      ordered.push_back(&row);
    }
    if (ordered.empty()) continue;
    // After the counter wraps to 0, old stamps could equal new ones, so all are cleared and
    // counting restarts at 1.
    if (++trip_stamp == 0) {  // wrapped: forget every stamp
      std::fill(stamp.begin(), stamp.end(), 0);
      trip_stamp = 1;
    }
    // Repeats are judged in stop_sequence order. The stable sort keeps file order for equal
    // sequences and runs only when rows are out of order.
    if (!std::is_sorted(ordered.begin(), ordered.end(), by_sequence))
      std::stable_sort(ordered.begin(), ordered.end(), by_sequence);
    const auto first = index.stop_id_of(ordered.front()->stop_idx);
    // A trip that ends where it starts is a loop; its first stop is then exempt from the repeat
    // check at every position.
    const bool loop = first == index.stop_id_of(ordered.back()->stop_idx);
    std::string_view chosen;
    bool found = false;
    for (std::size_t pos = 0; pos < ordered.size(); ++pos) {
      const std::uint32_t stop_idx = ordered[pos]->stop_idx;
      const auto stop = index.stop_id_of(stop_idx);
      if (stamp[stop_idx] != trip_stamp) {
        stamp[stop_idx] = trip_stamp;
        last_position[stop_idx] = pos;
        continue;
      }
      // A repeat needs at least one other stop between the visits: A,A (gap 1) is not reported,
      // while A,B,A (positions 0 and 2, gap 2) is.
      const bool gap = pos - last_position[stop_idx] >= 2;
      last_position[stop_idx] = pos;
      if (!gap || (loop && stop == first)) continue;
      // Among the repeated stops, the lexicographically smallest id is chosen, so each trip gets
      // at most one OPR_007 and the choice is deterministic.
      if (!found || stop < chosen) chosen = stop;
      found = true;
    }
    if (!found) continue;
    std::uint32_t count = 0;
    // Counts every visit, adjacent ones included: A,B,A,A gives 3.
    for (const auto* row : ordered) count += index.stop_id_of(row->stop_idx) == chosen ? 1 : 0;
    std::string stops;
    // The stop list follows file row order, not the sorted order, and leaves out empty stop_ids.
    for (const auto& row : trip.rows) {
      const auto stop = index.stop_id_of(row.stop_idx);
      if (stop.empty()) continue;
      if (!stops.empty()) stops += ',';
      stops += stop;
    }
    const std::string id(kept_text(trip.trip_id));
    auto notice = k6_notice(
        counter,
        {.code = "OPR_007",
         .entity_type = EntityType::Trip,
         .entity_id = id,
         .scope_key = id,
         .file = "stop_times.txt",
         .observed = fmt::format("{}× repeat", count),
         .message = fmt::format("'{}' hattının {}seferinde '{}' durağı (kod: '{}') {}× geçiyor — "
                                "tekrarlayan operasyon deseni.",
                                kept_text(ctx.route_label(trip.trip_id)), time_text(trip),
                                kept_text(ctx.stop_label(chosen)), kept_text(chosen), count),
         .remediation =
             "Bu rota deseni bilinçliyse işlem gerekmez; değilse stop_times.txt durak sırasını "
             "doğrulayın."});
    // details starts out empty and is created here before the repeated stop and the full stop list
    // are stored.
    notice.details.emplace();
    notice.details->emplace("dup_stop", std::string(chosen));
    notice.details->emplace("stops", std::move(stops));
    notices.push_back(std::move(notice));
  }
}

}  // namespace

void check_stop_patterns(const OperationalContext& ctx, JobNotices& notices,
                         std::uint32_t& counter) {
  {
    // The inner braces end the OPR_006 timer before OPR_007 starts, so each check is timed on its
    // own.
    const auto timer = timing::Timer::start("K6::opr::opr_006");
    short_trips(ctx, notices, counter);
  }
  const auto timer = timing::Timer::start("K6::opr::opr_007");
  repeated_stops(ctx, notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
