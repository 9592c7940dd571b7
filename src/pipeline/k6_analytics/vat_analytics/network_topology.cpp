// VAT_001, VAT_002, VAT_005, VAT_007: near-copy routes, transfer hubs and
// termini without transfer records, and stop clusters cut off from the
// main network.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "pipeline/k6_analytics/job_parts.hpp"
#include "pipeline/k6_analytics/vat_analytics/network_context.hpp"
#include "platform/haversine.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;

// Near-copy routes: at least this many stops, at most this many candidates
// (the pairs are compared one by one), and this much stop overlap.
constexpr std::size_t kMinCopyStops = 5;
constexpr std::size_t kMaxCopyCandidates = 300;
constexpr double kCopyJaccard = 0.85;
constexpr double kPercent = 100.0;
// A stop with this many routes is a transfer hub; with this many terminating
// routes a shared terminus.
constexpr std::size_t kHubRoutes = 4;
constexpr std::size_t kTerminusRoutes = 3;
constexpr std::size_t kTerminusLabels = 5;
// Stops judged as hubs by one task.
constexpr std::size_t kHubStopsPerBlock = 4096;
constexpr double kMetresPerKm = 1000.0;
// Isolated clusters: a stop this close to the main network connects it.
constexpr double kClusterReachM = 200.0;
constexpr std::size_t kClusterShare = 20;  // at most 1/20 of the graph's stops
constexpr std::size_t kMinClusterLimit = 3;
constexpr std::size_t kSmallClusterLimit = 2;
constexpr std::size_t kMinGraphStops = 5;
constexpr std::size_t kListedIsolatedStops = 200;
// The longitude below which a main stop on the window's southern edge is left out.
constexpr double kLowestLongitude = -1e300;

bool route_has_active_service(const NetworkContext& ctx, const TextSet& services) {
  const auto& dates = ctx.input.derived.service_dates;
  return std::any_of(services.begin(), services.end(), [&](std::string_view s) {
    const auto it = dates.find(s);
    return it != dates.end() && !it->second.empty();
  });
}

bool share_active_date(const NetworkContext& ctx, const TextSet& a, const TextSet& b) {
  const auto& dates = ctx.input.derived.service_dates;
  for (const auto sa : a) {
    const auto da = dates.find(sa);
    if (da == dates.end() || da->second.empty()) continue;
    for (const auto sb : b) {
      const auto db = dates.find(sb);
      if (db == dates.end() || db->second.empty()) continue;
      if (da->second.first_shared(db->second)) return true;
    }
  }
  return false;
}

std::string quoted_route(const NetworkContext& ctx, std::string_view route) {
  const auto label = ctx.route_label(route);
  return label != route ? fmt::format("'{}' (route_id '{}')", label, route)
                        : fmt::format("'{}'", route);
}

// True when a stop within max_transfer_distance_m is served by a route the
// stop itself does not have (own_routes: ascending route pool indexes). The
// stops met are those of the latitude window of reach / 111 degrees that lie
// within reach; the exact distance is measured only for a stop with such a route.
bool has_transfer_partner_nearby(const NetworkContext& ctx, std::uint32_t stop_idx,
                                 std::span<const std::uint32_t> own_routes) {
  const auto& self = ctx.maps.transfer_origin[stop_idx];
  if (!self) return false;
  const auto stop = ctx.input.stop_times.stop_id_of(stop_idx);
  const auto [lat0, lon0] = *self;
  const double reach_km = ctx.input.config.max_transfer_distance_m / kMetresPerKm;
  const double window = reach_km / kSearchKmPerDegree;
  const double south = lat0 - window;
  const double north = lat0 + window;
  const auto at = gtfs_platform::geo_point(lat0, lon0);
  const auto& list = ctx.maps.partner_coordinates;
  return any_point_around(ctx.maps.partner_grid, at, [&](std::uint32_t index) {
    const auto& other = list[index];
    if (!(other.lat >= south) || other.lat > north || other.stop_idx == k2::stop_times::kNoStop ||
        other.stop_id == stop)
      return false;
    const auto& routes = ctx.maps.routes_of_stop[other.stop_idx];
    const bool other_route = std::any_of(routes.begin(), routes.end(), [&](std::uint32_t route) {
      return !std::binary_search(own_routes.begin(), own_routes.end(), route);
    });
    return other_route &&
           gtfs_platform::haversine_km(at, ctx.maps.partner_points[index]) <= reach_km;
  });
}

// VAT_002 of one stop.
void judge_hub(NetworkContext& ctx, std::uint32_t stop_idx) {
  const auto& routes = ctx.maps.routes_of_stop[stop_idx];
  if (routes.size() < kHubRoutes) return;
  const auto stop = ctx.input.stop_times.stop_id_of(stop_idx);
  if (ctx.maps.transfer_stops.contains(stop) || ctx.maps.stations.contains(stop) ||
      ctx.maps.child_stops.contains(stop) || !has_transfer_partner_nearby(ctx, stop_idx, routes))
    return;
  const auto ids = sorted_route_ids(ctx, routes);
  std::vector<std::string_view> labels;
  labels.reserve(ids.size());
  for (const auto route : ids) labels.push_back(ctx.route_label(route));
  auto notice = k6_notice(
      ctx.counter,
      Finding{.code = "VAT_002",
              .entity_type = EntityType::Stop,
              .entity_id = std::string(stop),
              .file = "stops.txt",
              .field = "stop_id",
              .observed = fmt::format("{} routes", ids.size()),
              .message = fmt::format(
                  "'{}' (kod: '{}') durağından {} hat geçiyor ({}); transfers.txt'te aktarma "
                  "tanımlı değil.",
                  ctx.stop_label(stop), stop, ids.size(), fmt::join(labels, ", ")),
              .remediation =
                  "transfers.txt'e bu durak için aktarma kayıtları ekleyin (transfer_type=2 ile "
                  "bekleme süresi belirtin)."});
  notice.details = gtfs_core::notice::Details{{"routes", fmt::format("{}", fmt::join(ids, ","))}};
  ctx.emit(std::move(notice));
}

struct CopyCandidate {
  std::string_view route;
  const absl::flat_hash_set<std::uint32_t>* stops;
  std::uint32_t route_type;
};

// The stop overlap of two candidates, when it may reach kCopyJaccard. The
// overlap is at most the smaller set over the larger one, so a pair whose
// sizes differ more than that is not compared stop by stop.
std::optional<double> copy_jaccard(const CopyCandidate& a, const CopyCandidate& b) {
  const std::size_t fewer = std::min(a.stops->size(), b.stops->size());
  const std::size_t more = std::max(a.stops->size(), b.stops->size());
  if (static_cast<double>(fewer) / static_cast<double>(more) < kCopyJaccard) return std::nullopt;
  std::size_t shared = 0;
  for (const auto stop : *a.stops) shared += b.stops->contains(stop) ? 1 : 0;
  const std::size_t all = a.stops->size() + b.stops->size() - shared;
  if (all == 0) return std::nullopt;
  const double jaccard = static_cast<double>(shared) / static_cast<double>(all);
  if (jaccard < kCopyJaccard) return std::nullopt;
  return jaccard;
}

// VAT_001 of candidate a against every later candidate.
void judge_copies(NetworkContext& ctx, std::span<const CopyCandidate> candidates, std::size_t i) {
  const auto& a = candidates[i];
  for (std::size_t j = i + 1; j < candidates.size(); ++j) {
    const auto& b = candidates[j];
    if (a.route_type != b.route_type) continue;
    const std::optional<double> jaccard = copy_jaccard(a, b);
    if (!jaccard) continue;
    const auto services_a = ctx.maps.services_per_route.find(a.route);
    const auto services_b = ctx.maps.services_per_route.find(b.route);
    if (services_a == ctx.maps.services_per_route.end() ||
        services_b == ctx.maps.services_per_route.end())
      continue;
    if (route_has_active_service(ctx, services_a->second) &&
        route_has_active_service(ctx, services_b->second) &&
        !share_active_date(ctx, services_a->second, services_b->second))
      continue;
    auto notice = k6_notice(
        ctx.counter,
        Finding{
            .code = "VAT_001",
            .entity_type = EntityType::Route,
            .entity_id = std::string(a.route),
            .scope_key = std::string(a.route),
            .file = "routes.txt",
            .field = "route_id",
            .observed = fmt::format("Jaccard={:.0f}%", *jaccard * kPercent),
            .message = fmt::format(
                "{} ve {} hatları %{:.0f} oranda aynı durağı paylaşıyor — muhtemel kopya hat.",
                quoted_route(ctx, a.route), quoted_route(ctx, b.route), *jaccard * kPercent),
            .remediation =
                "İki hattı birleştirin ya da güzergahları ayırt edilir biçimde farklılaştırın."});
    notice.details = gtfs_core::notice::Details{{"route_b", std::string(b.route)},
                                                {"routes", fmt::format("{},{}", a.route, b.route)}};
    ctx.emit(std::move(notice));
  }
}

}  // namespace

void report_near_copy_routes(NetworkContext& ctx) {
  std::vector<CopyCandidate> candidates;
  for (const auto route : sorted_keys(ctx.maps.stops_per_route)) {
    const auto& stops = ctx.maps.stops_per_route.at(route);
    const auto type = ctx.maps.route_types.find(route);
    if (stops.size() >= kMinCopyStops && type != ctx.maps.route_types.end())
      candidates.push_back(CopyCandidate{route, &stops, type->second});
  }
  if (candidates.size() > kMaxCopyCandidates) return;
  // Each candidate is compared with the later ones apart from the others;
  // the notices join in candidate order.
  run_parts_in_order(
      candidates.size(),
      [&](std::size_t i, JobNotices& list, std::uint32_t& part_counter) {
        NetworkContext local(ctx.input, ctx.maps, list, part_counter);
        judge_copies(local, candidates, i);
      },
      ctx.notices, ctx.counter);
}

void prepare_stop_kinds(NetworkPrep& ctx) {
  for (const auto& stop : ctx.input.records.stops) {
    const auto parent = stop.row_map.find("parent_station");
    if (parent != stop.row_map.end() && !gtfs_platform::trim_white_space(parent->second).empty())
      ctx.maps.child_stops.insert(stop.stop_id);
    if (stop.location_type == 1u) ctx.maps.stations.insert(stop.stop_id);
  }
}

void prepare_transfer_lookups(NetworkPrep& ctx) {
  const auto& stops = ctx.input.records.stops;
  const std::size_t stop_count = ctx.input.stop_times.stop_count();
  auto& coordinates = ctx.maps.partner_coordinates;
  coordinates.reserve(stops.size());
  ctx.maps.partner_points.reserve(stops.size());
  ctx.maps.stop_position.assign(stop_count, std::nullopt);
  ctx.maps.transfer_origin.assign(stop_count, std::nullopt);
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const auto& stop = stops[i];
    const auto coordinate = recoverable_stop_coord(stop);
    if (!coordinate) continue;
    const std::uint32_t stop_idx = ctx.input.stop_times.stop_of_record[i];
    coordinates.push_back(
        StopCoordinate{coordinate->first, coordinate->second, stop.stop_id, stop_idx});
    ctx.maps.partner_points.push_back(
        gtfs_platform::geo_point(coordinate->first, coordinate->second));
    if (stop_idx >= stop_count) continue;
    ctx.maps.stop_position[stop_idx] = *coordinate;
    // The search starts from the northernmost record, the later one on a tie.
    auto& origin = ctx.maps.transfer_origin[stop_idx];
    if (!origin || coordinate->first >= origin->first) origin = *coordinate;
  }
  ctx.maps.partner_grid = make_proximity_grid(
      ctx.maps.partner_points, ctx.input.config.max_transfer_distance_m / kMetresPerKm);
}

void prepare_stop_order(NetworkPrep& ctx) {
  const auto& index = ctx.input.stop_times;
  const std::size_t stop_count = index.stop_count();
  // The texts sit beside their indexes while sorting, so a comparison reads no pool.
  std::vector<std::pair<std::string_view, std::uint32_t>> texts(stop_count);
  for (std::uint32_t i = 0; i < stop_count; ++i) texts[i] = {index.stop_id_of(i), i};
  std::sort(texts.begin(), texts.end());
  ctx.maps.stops_by_id.reserve(stop_count);
  for (const auto& entry : texts) ctx.maps.stops_by_id.push_back(entry.second);
}

void report_hubs_without_transfers(NetworkContext& ctx) {
  // Blocks of stops are judged side by side; their notices join in stop order.
  const auto& stops = ctx.maps.stops_by_id;
  const std::size_t blocks = (stops.size() + kHubStopsPerBlock - 1) / kHubStopsPerBlock;
  run_parts_in_order(
      blocks,
      [&](std::size_t block, JobNotices& list, std::uint32_t& part_counter) {
        NetworkContext local(ctx.input, ctx.maps, list, part_counter);
        const std::size_t last = std::min(stops.size(), (block + 1) * kHubStopsPerBlock);
        for (std::size_t i = block * kHubStopsPerBlock; i < last; ++i) judge_hub(local, stops[i]);
      },
      ctx.notices, ctx.counter);
}

void prepare_stop_links(NetworkPrep& ctx) {
  const auto& index = ctx.input.stop_times;
  const std::size_t stop_count = index.stop_count();
  // Stops joined by consecutive rows of any trip, each pair once (trips repeat
  // their pairs, so the set stays far smaller than the rows); then each stop's
  // neighbours in one block of `links`, found by counting first. The blocks are
  // sorted below, so the set's order does not reach the output.
  // Trips of one pattern follow each other: a stop's last next stop is not
  // looked up in the set again.
  absl::flat_hash_set<std::uint64_t> pairs;
  std::vector<std::uint32_t> last_next(stop_count, k2::stop_times::kNoStop);
  const TripRows* previous = nullptr;  // a repeat of the last trip adds no pair
  for (const auto& trip : index.trips) {
    if (previous != nullptr && same_stop_sequence(previous->rows, trip.rows)) continue;
    previous = &trip;
    for (std::size_t k = 0; k + 1 < trip.rows.size(); ++k) {
      const std::uint32_t a = trip.rows[k].stop_idx, b = trip.rows[k + 1].stop_idx;
      if (index.stop_id_of(a).empty() || index.stop_id_of(b).empty() || last_next[a] == b) continue;
      last_next[a] = b;
      pairs.insert(std::uint64_t{std::min(a, b)} << 32 | std::max(a, b));
    }
  }
  const auto ends_of = [](std::uint64_t pair) {
    return std::pair(static_cast<std::uint32_t>(pair >> 32), static_cast<std::uint32_t>(pair));
  };
  auto& begin = ctx.maps.link_begin;
  auto& end = ctx.maps.link_end;
  auto& links = ctx.maps.links;
  begin.assign(stop_count + 1, 0);
  for (const auto pair : pairs) {
    const auto [a, b] = ends_of(pair);
    ++begin[a + 1];
    ++begin[b + 1];
  }
  for (std::size_t i = 0; i < stop_count; ++i) begin[i + 1] += begin[i];
  links.assign(begin[stop_count], 0);
  end.assign(begin.begin(), begin.end() - 1);
  for (const auto pair : pairs) {
    const auto [a, b] = ends_of(pair);
    links[end[a]++] = b;
    links[end[b]++] = a;
  }
  // Neighbours in the order of their ids' bytes (each id has one index).
  const auto by_id = [&](std::uint32_t a, std::uint32_t b) {
    return index.stop_id_of(a) < index.stop_id_of(b);
  };
  for (std::size_t node = 0; node < stop_count; ++node) {
    const auto first = links.begin() + begin[node];
    std::sort(first, links.begin() + end[node], by_id);
    end[node] = static_cast<std::uint32_t>(std::unique(first, links.begin() + end[node]) -
                                           links.begin());
  }
}

void report_isolated_clusters(NetworkContext& ctx) {
  const auto& index = ctx.input.stop_times;
  const std::size_t stop_count = index.stop_count();
  const auto& begin = ctx.maps.link_begin;
  const auto& end = ctx.maps.link_end;
  const auto& links = ctx.maps.links;
  // Stops in the order of their ids' bytes.
  std::vector<std::uint32_t> nodes;
  for (const auto node : ctx.maps.stops_by_id)
    if (begin[node] != end[node]) nodes.push_back(node);
  if (nodes.size() < kMinGraphStops) return;

  std::vector<std::vector<std::uint32_t>> components;
  std::vector<char> visited(stop_count, 0);
  std::vector<std::uint32_t> stack;
  for (const auto start : nodes) {
    if (visited[start] != 0) continue;
    visited[start] = 1;
    auto& component = components.emplace_back();
    stack.push_back(start);
    while (!stack.empty()) {
      const auto node = stack.back();
      stack.pop_back();
      component.push_back(node);
      for (std::uint32_t k = begin[node]; k < end[node]; ++k) {
        const auto next = links[k];
        if (visited[next] == 0) {
          visited[next] = 1;
          stack.push_back(next);
        }
      }
    }
  }
  if (components.size() < 2) return;
  std::size_t limit = nodes.size() / kClusterShare;
  if (limit < kMinClusterLimit) limit = kSmallClusterLimit;
  std::size_t main = 0;
  for (std::size_t i = 0; i < components.size(); ++i)
    if (components[i].size() >= components[main].size()) main = i;

  const auto& positions = ctx.maps.stop_position;
  std::vector<gtfs_platform::GeoPoint> main_points;
  for (const auto node : components[main])
    if (const auto& c = positions[node])
      main_points.push_back(gtfs_platform::geo_point(c->first, c->second));
  // The small clusters, whose stops are the places searched from.
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < components.size(); ++i)
    if (i != main && components[i].size() < components[main].size() &&
        components[i].size() <= limit)
      candidates.push_back(i);
  std::vector<gtfs_platform::GeoPoint> searched_from;
  for (const auto i : candidates)
    for (const auto node : components[i])
      if (const auto& c = positions[node])
        searched_from.push_back(gtfs_platform::geo_point(c->first, c->second));
  const auto main_grid = make_proximity_grid(main_points, kClusterReachM / kMetresPerKm, searched_from);
  // A main stop connects when it lies within reach and within the latitude
  // window of reach / 111 degrees (a degree is more than 111 km on the 12742
  // km sphere, so the window holds every stop within reach).
  const double window = kClusterReachM / kMetresPerKm / kSearchKmPerDegree;
  const auto near_main = [&](LatLon c) {
    const double south = c.first - window;
    const double north = c.first + window;
    const auto at = gtfs_platform::geo_point(c.first, c.second);
    return any_point_around(main_grid, at, [&](std::uint32_t i) {
      const auto& m = main_points[i];
      const bool in_window = (m.lat > south || (m.lat == south && m.lon >= kLowestLongitude)) &&
                             m.lat <= north;
      return in_window && gtfs_platform::haversine_km(at, m) * kMetresPerKm <= kClusterReachM;
    });
  };

  std::vector<std::string_view> listed;
  std::size_t isolated = 0;
  std::string_view example;
  for (const auto i : candidates) {
    const auto& component = components[i];
    const bool connected = std::any_of(component.begin(), component.end(), [&](std::uint32_t node) {
      const auto& c = positions[node];
      return c && near_main(*c);
    });
    if (connected) continue;
    if (isolated++ == 0) example = index.stop_id_of(component.front());
    for (const auto node : component)
      if (listed.size() < kListedIsolatedStops) listed.push_back(index.stop_id_of(node));
  }
  if (isolated == 0) return;
  auto notice = k6_notice(
      ctx.counter,
      Finding{
          .code = "VAT_005",
          .entity_type = EntityType::Feed,
          .file = "stop_times.txt",
          .observed = fmt::format("{} / {}", listed.size(), isolated),
          .message = fmt::format("Ağ grafında ana şebekeden (seferlerle bağlı en büyük durak "
                                 "kümesi) kopuk {} izole durak kümesi var "
                                 "({} durak) — bu duraklar kendi aralarında seferlerle bağlı ama "
                                 "ana şebekeye hiçbir seferle "
                                 "bağlanmıyor. Örnek: '{}' ('{}').",
                                 isolated, listed.size(), ctx.stop_label(example), example),
          .remediation =
              "Ayrı bir servis bölgesi değilse, ortak durakların başka rotalarla aynı stop_id'yi "
              "paylaştığını veya bağlantı seferlerinin tanımlı olduğunu kontrol edin (sık neden: "
              "aynı "
              "yerin platform-özel ayrı stop_id'lerle modellenmesi)."});
  notice.details =
      gtfs_core::notice::Details{{"isolated_stops", fmt::format("{}", fmt::join(listed, ","))}};
  ctx.emit(std::move(notice));
}

void report_termini_without_transfers(NetworkContext& ctx) {
  const auto& index = ctx.input.stop_times;
  // Route pool indexes of the trips starting or ending at each stop index.
  std::vector<std::vector<std::uint32_t>> terminus_routes(index.stop_count());
  for (std::size_t t = 0; t < index.trips.size(); ++t) {
    const auto& trip = index.trips[t];
    const std::uint32_t route = ctx.maps.route_of_trip[t];
    if (route == kNoRoute || trip.rows.empty()) continue;
    if (const auto first = trip.rows.front().stop_idx; !index.stop_id_of(first).empty())
      terminus_routes[first].push_back(route);
    if (trip.rows.size() >= 2)
      if (const auto last = trip.rows.back().stop_idx; !index.stop_id_of(last).empty())
        terminus_routes[last].push_back(route);
  }
  for (const auto stop_idx : ctx.maps.stops_by_id) {
    auto& routes = terminus_routes[stop_idx];
    std::sort(routes.begin(), routes.end());
    routes.erase(std::unique(routes.begin(), routes.end()), routes.end());
    if (routes.size() < kTerminusRoutes) continue;
    const auto stop = index.stop_id_of(stop_idx);
    if (ctx.maps.transfer_stops.contains(stop) || ctx.maps.child_stops.contains(stop) ||
        !has_transfer_partner_nearby(ctx, stop_idx, ctx.maps.routes_of_stop[stop_idx]))
      continue;
    const auto ids = sorted_route_ids(ctx, routes);
    std::vector<std::string_view> labels;
    for (std::size_t i = 0; i < std::min(kTerminusLabels, ids.size()); ++i)
      labels.push_back(ctx.route_label(ids[i]));
    std::sort(labels.begin(), labels.end());
    auto notice = k6_notice(
        ctx.counter,
        Finding{.code = "VAT_007",
                .entity_type = EntityType::Stop,
                .entity_id = std::string(stop),
                .file = "stops.txt",
                .field = "stop_id",
                .observed = fmt::format("{}", ids.size()),
                .message = fmt::format(
                    "'{}' (kod: '{}') {} hattın terminal durağı; transfers.txt'te aktarma tanımlı "
                    "değil. Hatlar: {}.",
                    ctx.stop_label(stop), stop, ids.size(), fmt::join(labels, ", ")),
                .remediation = "transfers.txt'e bu terminus durağı için aktarma kaydı ekleyin."});
    notice.details = gtfs_core::notice::Details{{"routes", fmt::format("{}", fmt::join(ids, ","))}};
    ctx.emit(std::move(notice));
  }
}

}  // namespace gtfs_pipeline::k6_analytics
