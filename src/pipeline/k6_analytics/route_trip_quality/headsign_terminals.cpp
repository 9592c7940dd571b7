// TRP_020: a headsign that names a stop on the way instead of the terminal.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k6_analytics/job_parts.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/route_trip_quality/route_trip_context.hpp"
#include "platform/unicode.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;
using k2::stop_times::kNoStop;

constexpr std::uint32_t kNoSequence = 0xFFFFFFFFu;
// Names lowered, and trips checked, by one task.
constexpr std::size_t kNamesPerBlock = 4096;
constexpr std::size_t kTripsPerBlock = 4096;

// What the check reads of the stops. Only the names that some headsign reads
// as are kept: no other name can match a headsign.
struct StationKeys {
  // Trimmed, lower-cased stop_name of the stops whose name is a headsign's.
  absl::flat_hash_map<std::string_view, std::string> name_keys;
  absl::flat_hash_set<std::string_view> names;  // the distinct name keys
  absl::flat_hash_map<std::string_view, std::string_view> parents;
  bool any_name = false;  // whether any stop has a stop_name

  std::string_view station_of(std::string_view stop) const {
    const auto it = parents.find(stop);
    return it == parents.end() ? stop : it->second;
  }
  const std::string* name_key(std::string_view stop) const {
    const auto it = name_keys.find(stop);
    return it == name_keys.end() ? nullptr : &it->second;
  }
};

StationKeys station_keys(const k2::EntityRecords& records,
                         const absl::flat_hash_set<std::string_view>& headsigns) {
  const auto& stops = records.stops;
  // Lowering the names costs the most: blocks of stops are lowered side by
  // side, then the maps are filled in stops.txt order.
  struct StopKeys {
    std::optional<std::string> name_key;
    bool headsign = false;  // the name key is a headsign's
    std::optional<std::string_view> parent;
  };
  std::vector<StopKeys> found(stops.size());
  const std::size_t blocks = (stops.size() + kNamesPerBlock - 1) / kNamesPerBlock;
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t block) {
    const std::size_t last = std::min(stops.size(), (block + 1) * kNamesPerBlock);
    for (std::size_t i = block * kNamesPerBlock; i < last; ++i) {
      const auto& stop = stops[i];
      if (stop.stop_name) {
        found[i].name_key =
            gtfs_platform::to_lower_full(gtfs_platform::trim_white_space(*stop.stop_name));
        found[i].headsign = headsigns.contains(*found[i].name_key);
      }
      found[i].parent = k2::common::get_trimmed_field(stop.row_map, "parent_station");
    }
  });
  StationKeys keys;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const std::string_view stop_id = stops[i].stop_id;
    if (found[i].name_key) {
      keys.any_name = true;
      // A later record of the stop_id names it, whether kept or not.
      if (found[i].headsign)
        keys.name_keys.insert_or_assign(stop_id, std::move(*found[i].name_key));
      else if (!keys.name_keys.empty())
        keys.name_keys.erase(stop_id);
    }
    if (const auto& parent = found[i].parent; parent && !parent->empty())
      keys.parents.insert_or_assign(stop_id, *parent);
  }
  for (const auto& [stop, key] : keys.name_keys) keys.names.insert(key);
  return keys;
}

// Separate visits per station: consecutive rows (by stop_sequence) at one station are one visit.
absl::flat_hash_map<std::string_view, std::uint32_t> visit_counts(const StopTimesIndex& index,
                                                                  const TripRows& trip,
                                                                  const StationKeys& keys) {
  std::vector<std::pair<std::uint32_t, std::string_view>> calls;
  for (const auto& row : trip.rows)
    calls.emplace_back(row.stop_sequence == kNoSequence ? 0 : row.stop_sequence,
                       keys.station_of(index.stop_id_of(row.stop_idx)));
  std::stable_sort(calls.begin(), calls.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  absl::flat_hash_map<std::string_view, std::uint32_t> counts;
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (i == 0 || calls[i].second != calls[i - 1].second) ++counts[calls[i].second];
  return counts;
}

// Whether the headsign names a stop the trip passes only once, other than its last stop.
bool names_a_stop_on_the_way(const StopTimesIndex& index, const TripRows& trip,
                             const StationKeys& keys, std::string_view lowered) {
  const auto& rows = trip.rows;
  // Last: greatest stop_sequence (absent as 0), the later row on ties.
  // First: smallest stop_sequence (absent as the largest), the earlier row on ties.
  std::size_t last = 0;
  std::size_t first = 0;
  const auto seq_last = [&](std::size_t k) {
    return rows[k].stop_sequence == kNoSequence ? 0 : rows[k].stop_sequence;
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (seq_last(i) >= seq_last(last)) last = i;
    if (rows[i].stop_sequence < rows[first].stop_sequence) first = i;
  }
  const auto last_stop = index.stop_id_of(rows[last].stop_idx);
  const auto first_stop = index.stop_id_of(rows[first].stop_idx);
  if (keys.station_of(last_stop) == keys.station_of(first_stop)) return false;
  const auto* terminal = keys.name_key(last_stop);
  if ((terminal != nullptr && *terminal == lowered) || !keys.any_name) return false;
  std::optional<absl::flat_hash_map<std::string_view, std::uint32_t>> counts;
  for (const auto& row : rows) {
    const auto stop = index.stop_id_of(row.stop_idx);
    if (stop == last_stop) continue;
    const auto* key = keys.name_key(stop);
    if (key == nullptr || *key != lowered) continue;
    if (!counts) counts = visit_counts(index, trip, keys);
    const auto it = counts->find(keys.station_of(stop));
    if (it == counts->end() || it->second <= 1) return true;
  }
  return false;
}

// TRP_020 of one trip; stop_name_headsigns holds each pooled headsign, lowered,
// when it is some stop's name.
void check_trip(const RouteTripContext& ctx, const StationKeys& keys,
                const std::vector<std::optional<std::string>>& stop_name_headsigns,
                const k2::trips::TripRecord& trip, JobNotices& notices, std::uint32_t& counter) {
  const auto& index = ctx.input.stop_times;
  const auto headsign = gtfs_platform::trim_white_space(ctx.headsign_of(trip));
  if (headsign.empty() || trip.trip_headsign_idx >= stop_name_headsigns.size()) return;
  const auto& lowered = stop_name_headsigns[trip.trip_headsign_idx];
  if (!lowered) return;
  const auto* rows = index.find(trip.trip_id);
  if (rows == nullptr || rows->rows.size() < 2) return;
  if (!names_a_stop_on_the_way(index, *rows, keys, *lowered)) return;
  notices.push_back(k6_notice(
      counter,
      {.code = "TRP_020",
       .entity_type = EntityType::Trip,
       .entity_id = trip.trip_id,
       .scope_key = trip.trip_id,
       .file = "trips.txt",
       .line = trip.line,
       .field = "trip_headsign",
       .observed = std::string(headsign),
       .message = fmt::format(
           "'{}' hattının{} seferinde yön adı '{}' terminal durak değil, ara durak "
           "adıyla eşleşiyor.",
           ctx.route_label(ctx.route_id_of(trip)), ctx.departure_phrase(trip.trip_id), headsign),
       .remediation =
           "Headsign bilinçli bir ana hedefi gösteriyorsa işlem gerekmez; değilse yön adını "
           "doğrulayın."}));
}

}  // namespace

void check_headsign_terminals(const RouteTripContext& ctx, JobNotices& notices,
                              std::uint32_t& counter) {
  // Each distinct headsign, lowered; kept when it is some stop's name: a
  // headsign that is no stop's name names no stop on the way.
  const auto& pool = ctx.input.records.trip_intern.trip_headsign_pool;
  std::vector<std::optional<std::string>> stop_name_headsigns(pool.size());
  const std::size_t headsign_blocks = (pool.size() + kNamesPerBlock - 1) / kNamesPerBlock;
  gtfs_platform::worker_pool::for_each_index(headsign_blocks, [&](std::size_t block) {
    const std::size_t last = std::min(pool.size(), (block + 1) * kNamesPerBlock);
    for (std::size_t i = block * kNamesPerBlock; i < last; ++i)
      stop_name_headsigns[i] =
          gtfs_platform::to_lower_full(gtfs_platform::trim_white_space(pool[i]));
  });
  absl::flat_hash_set<std::string_view> headsigns;
  for (const auto& lowered : stop_name_headsigns) headsigns.insert(*lowered);
  const auto keys = station_keys(ctx.input.records, headsigns);
  for (auto& lowered : stop_name_headsigns)
    if (!keys.names.contains(*lowered)) lowered.reset();
  // Blocks of trips are checked side by side; their notices join in trips.txt order.
  const auto& trips = ctx.input.records.trips;
  const std::size_t blocks = (trips.size() + kTripsPerBlock - 1) / kTripsPerBlock;
  run_parts_in_order(
      blocks,
      [&](std::size_t block, JobNotices& list, std::uint32_t& part_counter) {
        const std::size_t last = std::min(trips.size(), (block + 1) * kTripsPerBlock);
        for (std::size_t i = block * kTripsPerBlock; i < last; ++i)
          check_trip(ctx, keys, stop_name_headsigns, trips[i], list, part_counter);
      },
      notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
