// STM_001, STM_002, XFL_024, XFL_025
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "core/kept_text.hpp"
#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;
using gtfs_core::notice::kept_text;
using k2::stop_times::StopTimesIndex;

constexpr std::string_view kTripSubStep = "K4::stop_times::trip_cross_reference";
constexpr std::string_view kStopSubStep = "K4::stop_times::stop_cross_reference";
constexpr std::string_view kLocationGroupSubStep = "K4::stop_times::location_group_cross_reference";
constexpr std::string_view kLocationSubStep = "K4::stop_times::geojson_location_cross_reference";

using FirstLines = absl::flat_hash_map<std::string_view, std::uint64_t>;

// Identifiers one job of the worker pool looks up.
constexpr std::size_t kIdsPerJob = 16384;

// An undeclared identifier with the line of its first stop_times record.
struct Missing {
  std::string_view id;
  std::optional<std::uint64_t> line;
};

// The identifiers of `used` that `declared` lacks, in order of first
// appearance in stop_times.txt (identifiers without a first line last, by
// bytes), so the findings never follow hash order.
template <class Declared>
std::vector<Missing> undeclared(const absl::flat_hash_set<std::string_view>& used,
                                const Declared& declared, const FirstLines& first_lines) {
  // The ids are listed first so that blocks of them are looked up on the
  // pool; the result is sorted below, whatever order the set gives.
  const std::vector<std::string_view> ids(used.begin(), used.end());
  const std::size_t jobs = (ids.size() + kIdsPerJob - 1) / kIdsPerJob;
  std::vector<std::vector<Missing>> found(jobs);
  gtfs_platform::worker_pool::for_each_index(jobs, [&](std::size_t job) {
    const std::size_t end = std::min(ids.size(), (job + 1) * kIdsPerJob);
    for (std::size_t i = job * kIdsPerJob; i < end; ++i) {
      if (declared.contains(ids[i])) continue;
      const auto line = first_lines.find(ids[i]);
      found[job].push_back({ids[i], line == first_lines.end()
                                        ? std::nullopt
                                        : std::optional<std::uint64_t>(line->second)});
    }
  });
  std::vector<Missing> missing;
  for (const auto& block : found) missing.insert(missing.end(), block.begin(), block.end());
  std::sort(missing.begin(), missing.end(), [](const Missing& a, const Missing& b) {
    const auto la = a.line.value_or(std::numeric_limits<std::uint64_t>::max());
    const auto lb = b.line.value_or(std::numeric_limits<std::uint64_t>::max());
    return la != lb ? la < lb : a.id < b.id;
  });
  return missing;
}

// True when every trip of stop_times.txt is declared in trips.txt: the trip
// records found in the index name as many distinct trips as it holds. Spares
// the lookup of every stop_times trip in the common case.
bool all_trips_declared(const K4Input& in, const StopTimesTables& tables) {
  const auto& index = in.records.stop_times_index;
  std::vector<const k2::stop_times::RowRange*> found;
  found.reserve(tables.trip_rows.size());
  for (const auto* range : tables.trip_rows)
    if (range != nullptr) found.push_back(range);
  // Without repeated trip_ids in trips.txt the found trips are distinct;
  // otherwise each trip of the index has one range, so count distinct ranges.
  std::size_t with_id = 0;
  for (const auto& trip : in.records.trips)
    if (!trip.trip_id.empty()) ++with_id;
  if (with_id != in.entity_map.trip_ids.size()) {
    std::sort(found.begin(), found.end(), std::less<>());
    found.erase(std::unique(found.begin(), found.end()), found.end());
  }
  return found.size() == index.trip_id_set.size();
}

void check_trips(const K4Input& in, const StopTimesTables& tables, K4State& state) {
  const StopTimesIndex& index = in.records.stop_times_index;
  if (all_trips_declared(in, tables)) return;
  for (const auto& [trip_id, line] :
       undeclared(index.trip_id_set, in.entity_map.trip_ids, index.trip_first_line)) {
    const std::string kept(kept_text(trip_id));
    state.emit({.code = "STM_001",
                .entity_type = EntityType::Trip,
                .entity_id = kept,
                .scope_key = kept,
                .file = std::string(kStopTimesFile),
                .line = line,
                .field = "trip_id",
                .observed = kept,
                .message = fmt::format("'{}' sefer kodu trips.txt'te tanımlı değil.", kept),
                .remediation = "Geçerli bir trip_id kullanın."});
  }
}

void check_stops(const K4Input& in, K4State& state) {
  const StopTimesIndex& index = in.records.stop_times_index;
  for (const auto& [stop_id, line] :
       undeclared(index.stop_id_set, in.entity_map.stop_ids, index.stop_first_line)) {
    const std::string kept(kept_text(stop_id));
    state.emit({.code = "STM_002",
                .entity_type = EntityType::Stop,
                .entity_id = kept,
                .scope_key = kept,
                .file = std::string(kStopTimesFile),
                .line = line,
                .field = "stop_id",
                .observed = kept,
                .message = fmt::format("'{}' durağı stops.txt'te tanımlı değil.", kept),
                .remediation = "Geçerli bir stop_id kullanın."});
  }
}

// One flexible reference kind: the row's identifier is looked up in `declared`
// and reported once, at the first row in index order that names it.
struct FlexReference {
  std::string_view code;
  std::string_view field;
  std::string_view message_tail;
  std::string_view remediation;
};

constexpr FlexReference kLocationGroupReference{
    "XFL_024", "location_group_id", "' konum grubu location_groups.txt'te tanimli degil.",
    "Gecerli bir location_group_id kullanin veya grubu location_groups.txt'te tanimlayin."};
constexpr FlexReference kLocationReference{
    "XFL_025", "location_id", "' konum locations.geojson'da tanimli degil.",
    "Gecerli bir location_id kullanin veya konumu locations.geojson'a ekleyin."};

template <class Declared>
void check_flex_reference(const std::optional<std::string>& id, const Declared& declared,
                          absl::flat_hash_set<std::string_view>& reported, const FlexReference& ref,
                          std::uint32_t row, K4State& state) {
  if (!id || id->empty() || declared.contains(*id)) return;
  if (!reported.insert(*id).second) return;
  const std::string kept(kept_text(*id));
  state.emit({.code = ref.code,
              .entity_type = EntityType::Row,
              .entity_id = kept,
              .scope_key = kept,
              .file = std::string(kStopTimesFile),
              .line = row,
              .field = std::string(ref.field),
              .observed = kept,
              .message = fmt::format("'{}{}", kept, ref.message_tail),
              .remediation = ref.remediation});
}

void check_flex_rows(const K4Input& in, K4State& state) {
  const StopTimesIndex& index = in.records.stop_times_index;
  if (index.rows.empty() || index.flex.empty()) return;
  const bool groups_unavailable = unavailable(in, kLocationGroupsFile);
  const bool locations_unavailable = unavailable(in, kLocationsGeojsonFile);
  absl::flat_hash_set<std::string_view> reported_groups;
  absl::flat_hash_set<std::string_view> reported_locations;
  for (const auto& row : index.rows) {
    const auto it = index.flex.find(row.row);
    if (it == index.flex.end() || !it->second) continue;
    const auto& flex = *it->second;
    if (groups_unavailable)
      state.skip(kLocationGroupSubStep);
    else
      check_flex_reference(flex.location_group_id, in.entity_map.location_group_ids,
                           reported_groups, kLocationGroupReference, row.row, state);
    if (locations_unavailable)
      state.skip(kLocationSubStep);
    else
      check_flex_reference(flex.location_id, in.entity_map.geojson_ids, reported_locations,
                           kLocationReference, row.row, state);
  }
}

}  // namespace

void check_stop_time_references(const K4Input& in, const StopTimesTables& tables, K4State& state) {
  const StopTimesIndex& index = in.records.stop_times_index;
  if (unavailable(in, kTripsFile))
    state.skip(kTripSubStep);
  else if (!index.trip_id_set.empty())
    check_trips(in, tables, state);
  if (unavailable(in, kStopsFile))
    state.skip(kStopSubStep);
  else if (!index.stop_id_set.empty())
    check_stops(in, state);
  check_flex_rows(in, state);
}

}  // namespace gtfs_pipeline::k4_cross_ref
