// JPN_031
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/strings/string_view.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/fares/fares_input.hpp"
#include "pipeline/k4_cross_ref/gtfs_jp/gtfs_jp_block.hpp"
#include "pipeline/k4_cross_ref/k4_notice.hpp"
#include "pipeline/k4_cross_ref/row_field.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using RouteSet = absl::flat_hash_set<std::string_view>;
using ZoneSet = absl::flat_hash_set<std::string_view>;

// If any one of these files is unavailable, the whole check is skipped, because classification and
// the stop walk read all of them.
constexpr std::string_view kInputFiles[] = {"fare_attributes.txt", "fare_rules.txt", "routes.txt",
                                            "trips.txt",           "stop_times.txt", "stops.txt",
                                            "agency.txt"};
// At most this many route ids are kept and listed per reported stop.
constexpr std::size_t kExampleRoutes = 5;
// location_type 0; only these stops (or stops with a blank cell) must carry a zone_id.
constexpr std::uint32_t kStopOrPlatform = 0;

// zone_fare holds routes priced by zone-based rules. flat_fare holds routes named by rules without
// zones. agency_zones holds the zone ids of route-less zone rules, keyed by agency.
struct ZoneFareRoutes {
  RouteSet zone_fare;
  RouteSet flat_fare;
  absl::flat_hash_map<std::string_view, ZoneSet> agency_zones;
};

class Classifier {
 public:
  // sole_agency_ is set only when agency.txt has exactly one row and that row has an agency_id. It
  // stands in for a missing agency_id on routes and fares.
  explicit Classifier(const JpBlock& b) : rec_(b.records()), map_(b.input.entity_map) {
    if (rec_.agency.size() == 1 && rec_.agency.front().agency_id)
      sole_agency_ = *rec_.agency.front().agency_id;
  }

  std::optional<std::string_view> route_agency(const k2::routes::RouteRecord& r) const {
    if (r.agency_id) return std::string_view(*r.agency_id);
    return sole_agency_;
  }

  // Returns null when the id is unknown or its mapped index falls outside the records, so callers
  // can skip stale ids.
  const k2::routes::RouteRecord* route(std::string_view id) const {
    const auto it = map_.route_ids.find(id);
    if (it == map_.route_ids.end() || it->second >= rec_.routes.size()) return nullptr;
    return &rec_.routes[it->second];
  }

  const k2::stops::StopRecord* stop(std::string_view id) const {
    const auto it = map_.stop_ids.find(id);
    if (it == map_.stop_ids.end() || it->second >= rec_.stops.size()) return nullptr;
    return &rec_.stops[it->second];
  }

  // Only rules whose fare resolves and is priced are considered. A rule is a zone rule if any of
  // origin_id, destination_id or contains_id is present. The whole rule is dropped if any present
  // zone value is empty, has outer whitespace, or is not a known zone id. For example, a rule with
  // route R1 and a known origin Z1 puts R1 in zone_fare, while a rule with route R2 and no zones
  // puts R2 in flat_fare.
  ZoneFareRoutes classify() const {
    ZoneFareRoutes out;
    if (rec_.fare_rules.empty() || map_.fare_ids.empty()) return out;
    for (const auto& rule : rec_.fare_rules) {
      const auto fare_at = map_.fare_ids.find(rule.fare_id);
      if (fare_at == map_.fare_ids.end() || fare_at->second >= rec_.fare_attributes.size())
        continue;
      const auto& fare = rec_.fare_attributes[fare_at->second];
      if (!is_priced_fare(fare)) continue;
      const std::optional<std::string_view>* zone_fields[] = {
          &rule.origin_id, &rule.destination_id, &rule.contains_id};
      bool zone_rule = false;
      bool exact = true;
      for (const auto* z : zone_fields) {
        if (!*z) continue;
        zone_rule = true;
        const std::string_view v = **z;
        if (v.empty() || gtfs_platform::has_outer_white_space(v) || !map_.zone_ids.contains(v))
          exact = false;
      }
      if (!exact) continue;
      if (rule.route_id) {
        add_route(*rule.route_id, fare, zone_rule ? out.zone_fare : out.flat_fare);
      } else if (zone_rule) {
        std::optional<std::string_view> key =
            fare.agency_id ? std::optional<std::string_view>(*fare.agency_id) : sole_agency_;
        // A zone rule without a route only counts when its agency (the fare's own agency, or else
        // the sole agency) is a known agency id.
        if (!key || !map_.agency_ids.contains(*key)) continue;
        auto& zones = out.agency_zones[*key];
        for (const auto* z : zone_fields)
          if (*z) zones.insert(**z);
      }
    }
    return out;
  }

 private:
  // Ignores unknown routes. When the fare names an agency, that agency must be known and must
  // equal the route's agency, or else the sole agency. A fare without an agency_id accepts any
  // route.
  void add_route(std::string_view route_id, const k2::fare_attributes::FareAttributeRecord& fare,
                 RouteSet& target) const {
    const auto* r = route(route_id);
    if (!r) return;
    if (fare.agency_id) {
      if (!map_.agency_ids.contains(*fare.agency_id)) return;
      const auto agency = route_agency(*r);
      if (!agency || *agency != *fare.agency_id) return;
    }
    target.insert(route_id);
  }

  const k2::EntityRecords& rec_;
  const k3_entity_graph::EntityMap& map_;
  std::optional<std::string_view> sole_agency_;
};

// Returns null for an unknown trip or an empty stop set, so both callers simply skip that trip.
const absl::flat_hash_set<std::uint32_t>* stops_of(const k2::EntityRecords& rec,
                                                   std::string_view trip_id) {
  const auto it = rec.stop_times_index.trip_stop_set.find(std::string_view(trip_id));
  if (it == rec.stop_times_index.trip_stop_set.end() || it->second.empty()) return nullptr;
  return &it->second;
}

// An index with no text yields an empty view, which is then looked up as an empty stop id.
std::string_view pooled_stop(const k2::EntityRecords& rec, std::uint32_t idx) {
  return k2::stop_times::stop_text(rec.stop_times_index, idx).value_or(std::string_view());
}

}  // namespace

// Skipped entirely in auto mode.
void check_jp_fare_zones(JpBlock& b) {
  if (b.is_auto()) return;
  for (const auto file : kInputFiles)
    if (b.input.availability.is_unavailable(file)) return;

  const auto& rec = b.records();
  const Classifier classifier(b);
  auto routes = classifier.classify();

  // Promotion pass: a route with no direct rule is promoted to zone_fare when one of its trips
  // stops at a stop whose zone_id is in its agency's zone set. For example, agency A has a
  // route-less rule with contains_id Z1, route R3 has no rule, and a trip of R3 serves a stop in
  // zone Z1, so R3 becomes zone-fare.
  if (!rec.trips.empty()) {
    for (const auto& trip : rec.trips) {
      const auto route_id = k2::trips::pooled(rec.trip_intern.route_id_pool, trip.route_id_idx);
      const auto* route = classifier.route(route_id);
      if (!route) continue;
      const auto agency = classifier.route_agency(*route);
      // Routes in flat_fare are never promoted: an explicit route rule without zones takes
      // precedence over agency-wide zone rules.
      if (routes.flat_fare.contains(route_id) || routes.zone_fare.contains(route_id) || !agency)
        continue;
      const auto zones = routes.agency_zones.find(*agency);
      if (zones == routes.agency_zones.end()) continue;
      const auto* stops = stops_of(rec, trip.trip_id);
      if (!stops) continue;
      for (const auto idx : *stops) {
        const auto* stop = classifier.stop(pooled_stop(rec, idx));
        if (stop && zones->second.contains(row_field(stop->row_map, "zone_id"))) {
          routes.zone_fare.insert(route_id);
          break;
        }
      }
    }
  }
  if (routes.zone_fare.empty()) return;

  // Ordered containers, so notices come out sorted by stop_id and the listed route ids are sorted
  // too.
  std::map<std::string_view, std::set<std::string_view>> report;
  for (const auto& trip : rec.trips) {
    const auto route_id = k2::trips::pooled(rec.trip_intern.route_id_pool, trip.route_id_idx);
    if (!routes.zone_fare.contains(route_id)) continue;
    const auto* stops = stops_of(rec, trip.trip_id);
    if (!stops) continue;
    for (const auto idx : *stops) {
      const auto* stop = classifier.stop(pooled_stop(rec, idx));
      if (!stop) continue;
      // A parsed location_type must be 0. Without a parsed value, the raw cell must be blank, so a
      // non-blank cell that failed to parse excludes the stop.
      const bool counts = stop->location_type ? *stop->location_type == kStopOrPlatform
                                              : row_field(stop->row_map, "location_type").empty();
      // Only stops whose zone_id cell is blank are reported.
      if (!counts || !row_field(stop->row_map, "zone_id").empty()) continue;
      auto& route_ids = report[stop->stop_id];
      route_ids.insert(route_id);
      // Keeps the five lexicographically smallest route ids: inserting a sixth id erases the
      // largest, so routes A through F leave A through E.
      if (route_ids.size() > kExampleRoutes) route_ids.erase(std::prev(route_ids.end()));
    }
  }

  // One JPN_031 per stop. The line is omitted when the stop id no longer resolves to a record.
  for (const auto& [stop_id, route_ids] : report) {
    const auto* stop = classifier.stop(stop_id);
    std::string list;
    for (const auto r : route_ids) {
      if (!list.empty()) list += ", ";
      list += r;
    }
    auto& n = b.emit({.code = "JPN_031",
                      .entity_type = gtfs_core::EntityType::Stop,
                      .entity_id = std::string(stop_id),
                      .scope_key = std::string(stop_id),
                      .file = "stops.txt",
                      .line = stop ? std::optional<std::uint64_t>(stop->line) : std::nullopt,
                      .field = "zone_id",
                      .expected = "zone_id",
                      .message = fmt::format("GTFS-JP: '{}' durağı bölgeye bağlı ücret kullanılan "
                                             "hatlarda ({}) hizmet görüyor ancak zone_id eksik.",
                                             stop_id, list),
                      .remediation = "Bu durağın zone_id değerini ilgili hattın fare_rules bölge "
                                     "tanımlarıyla eşleştirin."});
    // The same comma-joined route list used in the message is repeated in details for machine use.
    n.details = gtfs_core::notice::Details{{"example_route_ids", list}};
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
