// OPR_013, DQ_005b, DQ_005c, DQ_010, RTS_017, TRP_012, TRP_015, STP_020: routes, agencies, trips
// and stops in use.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/btree_map.h>
#include <absl/container/btree_set.h>
#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k6_analytics::remaining {
namespace {

// Share of stops missing a coordinate above which DQ_005c is raised; the test is strict, so 5 of
// 10 stops (0.5) raise nothing and 6 of 10 (0.6) are reported as "60%".
constexpr double kMaxMissingCoordinateShare = 0.5;
constexpr double kPercent = 100.0;

// Values in first-seen key order: the order notices take when they walk it.
template <typename Value>
struct InsertionMap {
  // Keys with their values, kept in the order each key was first inserted; the keys are
  // string_views, so the text they point to must outlive the map.
  std::vector<std::pair<std::string_view, Value>> entries;
  // Key to index in `entries`, so a lookup does not have to scan the vector.
  TextMap<std::size_t> positions;

  // The new key's index is `entries.size()` taken before the append, so `positions` and `entries`
  // stay in step; the returned reference points into the vector and is invalidated when a later
  // new key makes it grow.
  Value& operator[](std::string_view key) {
    const auto [it, inserted] = positions.try_emplace(key, entries.size());
    if (inserted) entries.emplace_back(key, Value{});
    return entries[it->second].second;
  }
  // Unlike operator[], never inserts; gives nullptr for an unknown key.
  const Value* find(std::string_view key) const {
    const auto it = positions.find(key);
    return it == positions.end() ? nullptr : &entries[it->second].second;
  }
};

// Raises DQ_005b once for the whole feed, only when trips exist and not one of them has rows in
// the stop_times index; a feed with no trips raises nothing.
void report_missing_stop_times(RemainingJob& job) {
  const auto& records = job.in.records;
  if (records.trips.empty()) return;
  const auto& index = job.in.stop_times;
  // Stops at the first trip that has rows, so a healthy feed costs one lookup.
  const bool any = std::any_of(records.trips.begin(), records.trips.end(), [&](const auto& trip) {
    return index.find(trip.trip_id) != nullptr;
  });
  if (any) return;
  job.emit(Finding{.code = "DQ_005b",
                   .file = "stop_times.txt",
                   .message = "Feed'deki hiçbir sefer için stop_times kaydı bulunamadı.",
                   .remediation = "stop_times.txt dosyasını oluşturun."});
}

void report_missing_coordinates(RemainingJob& job) {
  const auto& stops = job.in.records.stops;
  if (stops.empty()) return;
  // A stop counts as missing when either stop_lat or stop_lon is absent, not only when both are.
  const auto missing = std::count_if(stops.begin(), stops.end(),
                                     [](const auto& s) { return !s.stop_lat || !s.stop_lon; });
  const double ratio = static_cast<double>(missing) / static_cast<double>(stops.size());
  // Written as a negated `>` so that a share exactly at the limit stays silent; `stops` is not
  // empty here, so the ratio is never a division by zero.
  if (!(ratio > kMaxMissingCoordinateShare)) return;
  job.emit(Finding{
      .code = "DQ_005c",
      .file = "stops.txt",
      .observed = fmt::format("{:.0f}%", ratio * kPercent),
      .expected = "≤ %50",
      .message = fmt::format("Duraksaların %{:.0f}'ında koordinat eksik — coğrafi analiz kısıtlı.",
                             ratio * kPercent),
      .remediation = "stop_lat ve stop_lon alanlarını tüm duraklara ekleyin."});
}

// Raises DQ_010 for each agency.txt record whose agency_id no route names, in agency.txt order.
void report_unused_agencies(RemainingJob& job) {
  const auto& records = job.in.records;
  TextSet used;
  // Any agency_id a route carries counts as used, even a blank one.
  for (const auto& route : records.routes)
    if (route.agency_id) used.insert(*route.agency_id);
  // With exactly one agency, a route that has no agency_id or only white space belongs to that
  // agency, so the agency is in use and the report stops; with two or more agencies the per-agency
  // check still runs.
  if (records.agency.size() == 1 &&
      std::any_of(records.routes.begin(), records.routes.end(), [](const auto& route) {
        return !route.agency_id || gtfs_platform::trim_white_space(*route.agency_id).empty();
      }))
    return;
  for (const auto& agency : records.agency) {
    // Agencies without an agency_id are never reported; each duplicate record of an unused id gets
    // its own finding.
    if (!agency.agency_id || used.contains(*agency.agency_id)) continue;
    const std::string& id = *agency.agency_id;
    // The message names the agency by agency_name and falls back to the id when the name is empty.
    job.emit(
        Finding{.code = "DQ_010",
                .entity_type = gtfs_core::EntityType::Agency,
                .entity_id = id,
                .scope_key = id,
                .file = "agency.txt",
                .line = agency.line,
                .field = "agency_id",
                .observed = id,
                .message = fmt::format("'{}' işleticisi hiçbir hatta kullanılmıyor.",
                                       agency.agency_name.empty() ? id : agency.agency_name),
                .remediation =
                    "Kullanılmayan agency kaydını kaldırın ya da routes.txt'de agency_id atayın."});
  }
}

// Raises RTS_017 for a route whose counted trips all have shape index 0; routes with no counted
// trip are not judged.
void report_routes_without_shapes(RemainingJob& job) {
  const auto& records = job.in.records;
  // Trips listed by zone_only_trip_ids are left out of both the per-route count and the shape
  // test.
  const auto zone_only = zone_only_trip_ids(records);
  TextMap<bool> has_shape;
  for (const auto& trip : records.trips) {
    if (zone_only.contains(trip.trip_id)) continue;
    // The route is entered as false on its first trip; a later trip with a shape sets it to true,
    // and no trip ever sets it back.
    auto [it, inserted] = has_shape.try_emplace(trip_route_id(records, trip), false);
    if (trip.shape_id_idx != 0) it->second = true;
  }
  // No counted trip at all means no route can be judged, so nothing is raised.
  if (has_shape.empty()) return;
  // Walks routes.txt, so findings follow its order, and a route_id repeated in routes.txt is
  // reported once per record.
  for (const auto& route : records.routes) {
    const auto it = has_shape.find(route.route_id);
    if (it == has_shape.end() || it->second) continue;
    job.emit(Finding{
        .code = "RTS_017",
        .entity_type = gtfs_core::EntityType::Route,
        .entity_id = route.route_id,
        .scope_key = route.route_id,
        .file = "routes.txt",
        .line = route.line,
        .field = "route_id",
        .message = fmt::format("'{}' hattının hiçbir seferinde shape_id tanımlı değil — harita "
                               "gösterimi kısıtlı.",
                               route_label_of(route)),
        .remediation = "Bu hat için shapes.txt tanımlayın ve trips.txt'de shape_id atayın."});
  }
}

// Raises TRP_012 for trips without direction_id, but only on routes whose other trips already show
// two or more distinct direction values.
void report_missing_directions(RemainingJob& job) {
  const auto& records = job.in.records;
  TextMap<absl::btree_set<std::uint32_t>> directions;
  for (const auto& trip : records.trips)
    if (trip.direction_id) directions[trip_route_id(records, trip)].insert(*trip.direction_id);
  const auto bidirectional = [&](std::string_view route_id) {
    const auto it = directions.find(route_id);
    // Two distinct values are needed: a route with {0, 1} counts as two-way, a route with only {1}
    // does not.
    return it != directions.end() && it->second.size() >= 2;
  };
  struct Missing {
    std::uint32_t count = 0;
    std::uint64_t line = 0;
  };
  // Ordered map, so the findings come out sorted by route_id rather than in trip order.
  absl::btree_map<std::string_view, Missing> missing;
  for (const auto& trip : records.trips) {
    if (trip.direction_id) continue;
    const auto route_id = trip_route_id(records, trip);
    if (!bidirectional(route_id)) continue;
    auto [it, inserted] = missing.try_emplace(route_id, Missing{0, trip.line});
    ++it->second.count;
    it->second.line = std::min(it->second.line, trip.line);
  }
  for (const auto& [route_id, m] : missing) {
    // The route is named by its label from the stage maps, or by its id.
    const std::string label(label_or_id(job.maps, route_id));
    job.emit(
        Finding{.code = "TRP_012",
                .entity_type = gtfs_core::EntityType::Route,
                .entity_id = std::string(route_id),
                .scope_key = std::string(route_id),
                .file = "trips.txt",
                .line = m.line,
                .field = "direction_id",
                .observed = fmt::format("{}", m.count),
                .message = fmt::format("'{}' kodlu hattın {} seferinde yön bilgisi (direction_id) "
                                       "girilmemiş — hat çift yönlü.",
                                       label, m.count),
                .remediation = "Bu seferlerin direction_id alanını 0 veya 1 olarak doldurun."},
        gtfs_core::notice::Details{{"route_label", label}});
  }
}

// Raises TRP_015 once when trips carry block_id but no block groups two trips on one service_id,
// so the field adds nothing to trip_id.
void report_single_trip_blocks(RemainingJob& job) {
  const auto& records = job.in.records;
  const auto& pools = records.trip_intern;
  std::uint64_t trips_with_block = 0;
  absl::flat_hash_map<std::pair<std::string_view, std::string_view>, std::uint64_t> pairs;
  for (const auto& trip : records.trips) {
    // Block index 0 and an empty pooled text both mean the trip has no block.
    if (trip.block_id_idx == 0) continue;
    const auto block_id = k2::trips::pooled(pools.block_id_pool, trip.block_id_idx);
    if (block_id.empty()) continue;
    ++trips_with_block;
    // Keyed by block and service together: trips A and B in block X on services S1 and S2 make two
    // pairs of one trip each, so they do not count as grouped.
    ++pairs[{block_id, k2::trips::pooled(pools.service_id_pool, trip.service_id_idx)}];
  }
  const bool grouped =
      std::any_of(pairs.begin(), pairs.end(), [](const auto& p) { return p.second >= 2; });
  // A single pair with two or more trips, or no trip with a block, silences the rule.
  if (grouped || trips_with_block == 0) return;
  job.emit(Finding{.code = "TRP_015",
                   .file = "trips.txt",
                   .field = "block_id",
                   .observed = fmt::format("{}", pairs.size()),
                   .message = fmt::format(
                       "block_id taşıyan {} seferin her biri kendi bloğunda tek — {} blok "
                       "kodunun hiçbiri iki seferi gruplamıyor, alan fiilen trip_id kopyası.",
                       trips_with_block, pairs.size()),
                   .remediation =
                       "block_id'yi aynı araçla ardışık yapılan seferlere ORTAK verin; her sefere "
                       "ayrı kod vermek alanı bilgisiz bırakır (tek seferlik blok spec'e göre "
                       "geçerlidir, bulgu onun için değildir)."},
           gtfs_core::notice::Details{{"trips_with_block", fmt::format("{}", trips_with_block)}});
}

}  // namespace

// Raises OPR_013 for each route whose trips with a direction_id all share one value, in the order
// each route first appears in trips.txt.
void check_one_way_routes(RemainingJob& job) {
  const auto& records = job.in.records;
  TextMap<std::string_view> labels;
  // insert_or_assign lets the last routes.txt record win when a route_id repeats.
  for (const auto& route : records.routes)
    labels.insert_or_assign(route.route_id, route_label_of(route));
  InsertionMap<absl::btree_set<std::uint32_t>> directions;
  for (const auto& trip : records.trips) {
    // Trips whose route index lies outside the route pool, or that have no direction_id, take no
    // part.
    if (trip.route_id_idx >= records.trip_intern.route_id_pool.size() || !trip.direction_id)
      continue;
    const auto route_id = trip_route_id(records, trip);
    if (route_id.empty()) continue;
    directions[route_id].insert(*trip.direction_id);
  }
  for (const auto& [route_id, set] : directions.entries) {
    // Routes with two or more values are two-way; routes with no trip carrying a direction never
    // enter the map.
    if (set.size() != 1) continue;
    const std::uint32_t d = *set.begin();
    const auto label_it = labels.find(route_id);
    // A route_id missing from routes.txt is named by its id.
    const std::string label(label_it == labels.end() ? route_id : label_it->second);
    job.emit(Finding{.code = "OPR_013",
                     .entity_type = gtfs_core::EntityType::Route,
                     .entity_id = std::string(route_id),
                     .scope_key = std::string(route_id),
                     .file = "trips.txt",
                     .field = "direction_id",
                     .observed = fmt::format("direction_id={}", d),
                     .message = fmt::format(
                         "'{}' kodlu hatta yalnızca {} yönlü seferler var — karşı yön tanımlı "
                         "değil.",
                         label, d == 0 ? "gidiş" : "dönüş"),
                     .remediation = "Bu bilgi notu; tek yönlü hatlar için beklenen bir durumdur."},
             gtfs_core::notice::Details{{"route_label", label}});
  }
}

// The six reports run one after another on the same job, so their notices take this order.
void check_feed_inventory(RemainingJob& job) {
  report_missing_stop_times(job);
  report_missing_coordinates(job);
  report_unused_agencies(job);
  report_routes_without_shapes(job);
  report_missing_directions(job);
  report_single_trip_blocks(job);
}

// Raises STP_020 for each platform in stops.txt that no stop_times row uses and no location group
// lists.
void check_unused_stops(RemainingJob& job) {
  const auto& records = job.in.records;
  const auto& used = records.stop_times_index.stop_id_set;
  TextSet grouped;
  for (const auto& member : records.location_group_stops)
    if (!member.stop_id.empty()) grouped.insert(member.stop_id);
  for (const auto& stop : records.stops) {
    // Stops without an id and stops that is_platform rejects are never reported.
    if (stop.stop_id.empty() || !is_platform(stop)) continue;
    if (used.contains(stop.stop_id) || grouped.contains(stop.stop_id)) continue;
    job.emit(Finding{.code = "STP_020",
                     .entity_type = gtfs_core::EntityType::Stop,
                     .entity_id = stop.stop_id,
                     .scope_key = stop.stop_id,
                     .file = "stops.txt",
                     .line = stop.line,
                     .message = fmt::format("'{}' durağı (kod: '{}') hiçbir seferde kullanılmıyor.",
                                            display_name(stop), stop.stop_id),
                     .remediation = "Durağı kaldırın veya ilgili bir sefere ekleyin."});
  }
}

}  // namespace gtfs_pipeline::k6_analytics::remaining
