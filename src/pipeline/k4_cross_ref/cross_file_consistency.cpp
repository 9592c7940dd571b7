// XFL_002, STM_033, SHP_019, XFL_012, XFL_013 (and the order of every cross-file group)
#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/cross_file_groups.hpp"
#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/pool_positions.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;
using k2::trips::pooled;
using TextSet = std::set<std::string, std::less<>>;

// The most routes, services and departure times named per direction in an XFL_013 message.
constexpr std::size_t kRouteCap = 5;
constexpr std::size_t kServiceCap = 5;
constexpr std::size_t kDepartureCap = 6;
// direction_id values. Any other value is left out of the both-directions check.
constexpr std::uint32_t kOutbound = 0;
constexpr std::uint32_t kInbound = 1;
// Room for "HHHHHHH:MM" of any usable 32-bit time.
constexpr std::size_t kClockBufferSize = 16;

}  // namespace

// Takes the first `cap` texts in set order, that is byte order, and adds how many were left out.
// For example, 7 routes with cap 5 give "a, b, c, d, e (+2)". An empty set gives "—".
std::string join_capped(const TextSet& set, std::size_t cap) {
  if (set.empty()) return "—";
  std::string out;
  std::size_t taken = 0;
  for (const auto& text : set) {
    if (taken == cap) break;
    // taken is 0 only for the first text, so every later text is preceded by ", ".
    if (taken++ > 0) out += ", ";
    out += text;
  }
  // Nothing is added when the set fits within the cap.
  if (set.size() > cap) out += fmt::format(" (+{})", set.size() - cap);
  return out;
}

// XFL_002 is emitted for each trip with an id but no stop_times rows, in trips.txt order.
void check_trips_without_stop_times(const K4Input& in, const StopTimesTables& tables,
                                    K4State& state) {
  const auto& intern = in.records.trip_intern;
  const auto& trips = in.records.trips;
  std::vector<std::size_t> idle;  // trips without rows, in file order
  for (std::size_t t = 0; t < trips.size(); ++t)
    if (!trips[t].trip_id.empty() && tables.rows_of(t) == nullptr) idle.push_back(t);
  // A feed may have many such trips: their notices are made on the worker pool.
  state.emit_each(idle.size(), [&](std::size_t i) -> notice_factory::Finding {
    const auto& trip = trips[idle[i]];
    // Without a headsign, the direction phrase is left out of the message.
    const std::string_view headsign = pooled(intern.trip_headsign_pool, trip.trip_headsign_idx);
    const std::string towards =
        headsign.empty() ? std::string() : fmt::format(" '{}' istikametli", headsign);
    return {.code = "XFL_002",
            .entity_type = EntityType::Trip,
            .entity_id = trip.trip_id,
            .scope_key = trip.trip_id,
            .file = std::string(kTripsFile),
            .line = trip.line,
            .field = "trip_id",
            .observed = trip.trip_id,
            .message = fmt::format("'{}' hattının{} seferi tanımlanmış ama çalışma saatleri "
                                   "girilmemiş (stop_times.txt'te kayıt yok).",
                                   pooled(intern.route_id_pool, trip.route_id_idx), towards),
            .remediation = "Bu sefer için stop_times kayıtları ekleyin."};
  });
}

void check_single_stop_trips(const K4Input& in, const StopTimesTables& tables, K4State& state) {
  // Without a stop_times index, or with no trip ranges, no trip's stop count is known.
  if (tables.index == nullptr || tables.index->trip_ranges.empty()) return;
  const auto& trips = in.records.trips;
  for (std::size_t t = 0; t < trips.size(); ++t) {
    const auto& trip = trips[t];
    // Exactly one row is reported. A trip with zero rows belongs to XFL_002.
    if (trip.trip_id.empty() || tables.stop_time_count_of(t) != 1u) continue;
    state.emit({.code = "STM_033",
                .entity_type = EntityType::Trip,
                .entity_id = trip.trip_id,
                .scope_key = trip.trip_id,
                .file = std::string(kTripsFile),
                .line = trip.line,
                .field = "trip_id",
                .observed = "1",
                .expected = "≥ 2",
                .message = fmt::format("'{}' seferinin stop_times.txt'te yalnızca 1 durağı var; "
                                       "sefer kullanılamaz.",
                                       trip.trip_id),
                .remediation = "Sefere en az iki durak durağı ekleyin."});
  }
}

// SHP_019 is emitted for each shape named by trips, none of which has stop_times rows. Shapes are
// reported in order of first use in trips.txt, with the line of their first point in shapes.txt.
void check_shapes_without_running_trips(const K4Input& in, const StopTimesTables& tables,
                                        K4State& state) {
  const auto& trips = in.records.trips;
  if (trips.empty()) return;
  const auto& pool = in.records.trip_intern.shape_id_pool;
  const PoolPositions shapes = pool_positions(pool);
  // Per shape (its first pool position): trips naming it and whether one runs.
  struct ShapeUse {
    std::uint64_t trips = 0;
    bool runs = false;
  };
  // Indexed by first pool position, and sized to the pool so that any such position fits.
  std::vector<ShapeUse> uses(pool.size());
  std::vector<std::uint32_t> first_seen;
  for (std::size_t t = 0; t < trips.size(); ++t) {
    const std::uint32_t shape = shapes.of(trips[t].shape_id_idx);
    if (shape == kNoText) continue;
    ShapeUse& use = uses[shape];
    // The first trip that names a shape fixes its place in the report order.
    if (use.trips++ == 0) first_seen.push_back(shape);
    if (tables.rows_of(t) != nullptr) use.runs = true;
  }
  // Line of the first point of each shape in file order.
  absl::flat_hash_map<std::string_view, std::uint64_t> first_line;
  // Building the map scans every shape point, so it is built only once the first unused shape is
  // found, and never when every shape runs.
  bool lines_built = false;
  for (const std::uint32_t shape : first_seen) {
    const ShapeUse& use = uses[shape];
    if (use.runs) continue;
    const std::string_view shape_id = pool[shape];
    if (!lines_built) {
      for (const auto& point : in.records.shapes) {
        // A point whose shape_index lies past shape_ids has no shape id to key by.
        if (point.shape_index >= in.records.shape_ids.size()) continue;
        // try_emplace keeps the first entry, so each shape keeps the line of its earliest point in
        // file order.
        first_line.try_emplace(in.records.shape_ids[point.shape_index], point.line);
      }
      lines_built = true;
    }
    std::optional<std::uint64_t> line;
    // A shape that has no points in shapes.txt gets no line.
    if (const auto it = first_line.find(shape_id); it != first_line.end()) line = it->second;
    state.emit({.code = "SHP_019",
                .entity_type = EntityType::Shape,
                .entity_id = std::string(shape_id),
                .scope_key = std::string(shape_id),
                .file = std::string(kShapesFile),
                .line = line,
                .field = "shape_id",
                .observed = std::to_string(use.trips),
                .message = fmt::format("'{}' güzergah şekli {} sefer tarafından referans alınmış "
                                       "ama bu seferlerin hiçbirinde stop_times kaydı yok.",
                                       shape_id, use.trips),
                .remediation = "Seferlere stop_times ekleyin veya ilgili sefer ve güzergah "
                               "şekli kayıtlarını kaldırın."});
  }
}

// XFL_012 is emitted for each route in routes.txt that trips with ids name, none of which has
// stop_times rows. Routes named by no trip are not reported here.
void check_routes_without_running_trips(const K4Input& in, const StopTimesTables& tables,
                                        K4State& state) {
  const auto& trips = in.records.trips;
  const PoolPositions routes = pool_positions(in.records.trip_intern.route_id_pool);
  // Per route (its first pool position): named by a trip with an id, and
  // whether one of those trips runs.
  struct RouteUse {
    bool named = false;
    bool runs = false;
  };
  std::vector<RouteUse> uses(routes.first.size());
  bool any_named = false;
  for (std::size_t t = 0; t < trips.size(); ++t) {
    // Trips with an empty id neither name a route nor run it.
    if (trips[t].trip_id.empty()) continue;
    const std::uint32_t route = routes.of(trips[t].route_id_idx);
    if (route == kNoText) continue;
    uses[route].named = any_named = true;
    if (tables.rows_of(t) != nullptr) uses[route].runs = true;
  }
  // When no trip names any route, for example with trips.txt empty, no route is reported.
  if (!any_named) return;
  for (const auto& route : in.records.routes) {
    if (route.route_id.empty()) continue;
    // The route's text is looked up in the trips' route pool. kNoText means no trip names it.
    const std::uint32_t position = routes.find(route.route_id);
    if (position == kNoText || !uses[position].named || uses[position].runs) continue;
    state.emit({.code = "XFL_012",
                .entity_type = EntityType::Route,
                .entity_id = route.route_id,
                .scope_key = route.route_id,
                .file = std::string(kRoutesFile),
                .line = route.line,
                .field = "route_id",
                .observed = route.route_id,
                .message = fmt::format("route_id '{}' için tüm seferlerin stop_times.txt kaydı "
                                       "yok; rota fiilen hizmet vermiyor.",
                                       route.route_id),
                .remediation = "Bu rotanın seferlerine stop_times kayıtları ekleyin veya rotayı "
                               "kaldırın."});
  }
}

namespace {

// The distinct pooled positions or minutes of one direction's uses; turned
// into texts only for the shapes that are reported.
struct DirUses {
  std::vector<std::uint32_t> routes;    // route pool positions
  std::vector<std::uint32_t> services;  // service pool positions
  std::vector<std::uint32_t> minutes;   // departure / 60 of the first stop_times row
  // A direction counts as used once any trip in it gave a route, a service or a departure.
  bool used() const { return !routes.empty() || !services.empty() || !minutes.empty(); }
};

// Appends `value` unless it equals the last one appended; the rest of the
// repeats go when the list is made distinct.
void add_value(std::vector<std::uint32_t>& values, std::uint32_t value) {
  // This drops repeats that come next to each other at once. For example, 5, 5, 7, 5 is kept as 5,
  // 7, 5, and distinct later leaves 5, 7.
  if (values.empty() || values.back() != value) values.push_back(value);
}

// Marks a trip without a usable departure on its first stop_times row.
constexpr std::uint32_t kNoMinute = std::numeric_limits<std::uint32_t>::max();
// Trips whose first row one job of the worker pool reads.
constexpr std::size_t kDepartureChunk = 16384;

// Per trips.txt record: the minute (departure / 60) of its first stop_times
// row, or kNoMinute. The rows lie far apart in memory, so the reads run in
// chunks on the worker pool; each job writes only its own slots.
std::vector<std::uint32_t> first_departure_minutes(const K4Input& in,
                                                   const StopTimesTables& tables) {
  const auto& trips = in.records.trips;
  const auto& rows = in.records.stop_times_index.rows;
  std::vector<std::uint32_t> minutes(trips.size(), kNoMinute);
  // Division rounded up. For example, 40000 trips give 3 chunks, of 16384, 16384 and 7232 trips.
  const std::size_t chunks = (trips.size() + kDepartureChunk - 1) / kDepartureChunk;
  gtfs_platform::worker_pool::for_each_index(chunks, [&](std::size_t chunk) {
    const std::size_t end = std::min(trips.size(), (chunk + 1) * kDepartureChunk);
    for (std::size_t t = chunk * kDepartureChunk; t < end; ++t) {
      const auto* range = tables.rows_of(t);
      // A trip with no rows, an empty range, or a range that starts past the rows keeps kNoMinute.
      if (range == nullptr || range->first >= range->second || range->first >= rows.size())
        continue;
      const std::uint32_t departure = rows[range->first].departure;
      // A departure that is not usable also keeps kNoMinute. A departure of 30600 s gives minute
      // 510, which is shown as "08:30".
      if (k2::stop_times::usable_time(departure)) minutes[t] = departure / 60;
    }
  });
  return minutes;
}

// Sorts and drops repeats, so that each text is made once.
std::vector<std::uint32_t> distinct(std::vector<std::uint32_t> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// Positions are made distinct first, so each pool text is copied into the set once.
TextSet pooled_texts(const std::vector<std::uint32_t>& positions,
                     const k2::trips::StringPool& pool) {
  TextSet texts;
  for (const auto position : distinct(positions)) texts.emplace(pool[position]);
  return texts;
}

// "HH:MM" of each minute of the day (hours may pass 23).
TextSet clock_texts(const std::vector<std::uint32_t>& minutes) {
  TextSet texts;
  for (const auto minute : distinct(minutes)) {
    char clock[kClockBufferSize];
    const auto written =
        fmt::format_to_n(clock, sizeof clock, "{:02}:{:02}", minute / 60, minute % 60);
    texts.emplace(clock, std::min(written.size, sizeof clock));
  }
  return texts;
}

}  // namespace

// XFL_013 is emitted for each shape used by trips in both direction 0 and direction 1. It lists,
// for each direction, the routes, services and first departures, capped, in byte order, both in
// the message and as details.
void check_shapes_in_both_directions(const K4Input& in, const StopTimesTables& tables,
                                     K4State& state) {
  const auto& trips = in.records.trips;
  if (trips.empty()) return;
  const auto& intern = in.records.trip_intern;
  const PoolPositions shapes = pool_positions(intern.shape_id_pool);
  const PoolPositions routes = pool_positions(intern.route_id_pool);
  const PoolPositions services = pool_positions(intern.service_id_pool);
  // The first departure minutes are read once for all trips, on the worker pool, before the single
  // pass over trips below.
  const std::vector<std::uint32_t> minutes = first_departure_minutes(in, tables);
  // Per shape (its first pool position): outbound and inbound uses.
  std::vector<std::pair<DirUses, DirUses>> uses(intern.shape_id_pool.size());
  std::vector<std::uint32_t> named_shapes;
  std::vector<bool> named(intern.shape_id_pool.size(), false);
  for (std::size_t t = 0; t < trips.size(); ++t) {
    const auto& trip = trips[t];
    const std::uint32_t shape = shapes.of(trip.shape_id_idx);
    // Trips with no shape, or with a direction other than 0 or 1, are left out.
    if (shape == kNoText || (trip.direction_id != kOutbound && trip.direction_id != kInbound))
      continue;
    // named_shapes lists each shape once, whatever its number of trips.
    if (!named[shape]) {
      named[shape] = true;
      named_shapes.push_back(shape);
    }
    // .first holds the outbound uses and .second the inbound ones.
    DirUses& dir = trip.direction_id == kOutbound ? uses[shape].first : uses[shape].second;
    if (const auto route = routes.of(trip.route_id_idx); route != kNoText)
      add_value(dir.routes, route);
    if (const auto service = services.of(trip.service_id_idx); service != kNoText)
      add_value(dir.services, service);
    if (minutes[t] != kNoMinute) add_value(dir.minutes, minutes[t]);
  }
  // Reported in shape_id byte order.
  std::sort(named_shapes.begin(), named_shapes.end(), [&](std::uint32_t a, std::uint32_t b) {
    return std::string_view(intern.shape_id_pool[a]) < std::string_view(intern.shape_id_pool[b]);
  });
  for (const std::uint32_t shape : named_shapes) {
    const auto& [out, back] = uses[shape];
    // Both directions need at least one route, service or departure. A shape used by only one
    // direction is not reported.
    if (!out.used() || !back.used()) continue;
    const std::string_view shape_id = intern.shape_id_pool[shape];
    const std::string fwd_routes =
        join_capped(pooled_texts(out.routes, intern.route_id_pool), kRouteCap);
    const std::string fwd_services =
        join_capped(pooled_texts(out.services, intern.service_id_pool), kServiceCap);
    const std::string fwd_deps = join_capped(clock_texts(out.minutes), kDepartureCap);
    const std::string bwd_routes =
        join_capped(pooled_texts(back.routes, intern.route_id_pool), kRouteCap);
    const std::string bwd_services =
        join_capped(pooled_texts(back.services, intern.service_id_pool), kServiceCap);
    const std::string bwd_deps = join_capped(clock_texts(back.minutes), kDepartureCap);
    // Built with notice() on state.counter and pushed by hand, so that details can be attached
    // before the notice is stored.
    auto n = notice(
        state.counter,
        {.code = "XFL_013",
         .entity_type = EntityType::Shape,
         .entity_id = std::string(shape_id),
         .scope_key = std::string(shape_id),
         .file = std::string(kTripsFile),
         .field = "shape_id",
         .observed = std::string(shape_id),
         .message = fmt::format(
             "shape_id '{}' hem gidiş (yön 0) hem dönüş (yön 1) seferlerinde "
             "kullanılıyor. Gidiş → hat {}, takvim {}, kalkış {}; Dönüş → hat {}, "
             "takvim {}, kalkış {}.",
             shape_id, fwd_routes, fwd_services, fwd_deps, bwd_routes, bwd_services, bwd_deps),
         .remediation = "Gidiş ve dönüş yönleri için ayrı shape_id tanımlayın."});
    // The detail keys are listed in byte order.
    n.details = gtfs_core::notice::Details{
        {"bwd_deps", bwd_deps}, {"bwd_routes", bwd_routes}, {"bwd_services", bwd_services},
        {"fwd_deps", fwd_deps}, {"fwd_routes", fwd_routes}, {"fwd_services", fwd_services}};
    state.notices.push_back(std::move(n));
  }
}

// Runs every cross-file group in a fixed sequence. The order of these calls is the order of their
// notices, so moving a call reorders the output.
void check_xfl(const K4Input& in, const StopTimesTables& tables, K4State& state) {
  check_trips_without_stop_times(in, tables, state);
  check_single_stop_trips(in, tables, state);
  check_pathway_endpoint_stops(in, state);
  check_required_small_file_ids(in, state);
  check_location_group_ids(in, state);
  check_stop_area_ids(in, state);
  check_timeframe_services(in, state);
  check_pathways_to_platforms_with_boarding_areas(in, state);
  check_forbidden_pathway_endpoints(in, state);
  check_shapes_without_running_trips(in, tables, state);
  check_removed_only_services(in, state);
  check_routes_without_running_trips(in, tables, state);
  check_shapes_in_both_directions(in, tables, state);
  check_unmatched_field_value_translations(in, state);
  check_translations_of_missing_records(in, state);
  check_attribution_targets(in, state);
  check_feed_info_translations(in, state);
  check_shared_namespace_ids(in, state);
  check_doubly_assigned_networks(in, state);
}

}  // namespace gtfs_pipeline::k4_cross_ref
