// XFL_028, XFL_029, XFL_030, XFL_027
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using k2::trips::pooled;
using TextSet = absl::flat_hash_set<std::string_view>;

// Values of cemv_support on agency and routes.
constexpr std::uint32_t kCemvAccepted = 1;
constexpr std::uint32_t kCemvNotAccepted = 2;
constexpr std::uint32_t kContactlessMedium = 3;  // fare_media_type

// An absent value and an empty one both count as no text.
bool has_text(std::optional<std::string_view> value) { return value && !value->empty(); }

// A feed-wide notice, with an empty file name, no line and no entity.
void emit_feed(K4State& state, std::string_view code, std::string message,
               std::string_view remediation) {
  state.emit({.code = code,
              .entity_type = gtfs_core::EntityType::Feed,
              .file = std::string(),
              .message = std::move(message),
              .remediation = remediation});
}

// Where the fare leg rules of products sold on contactless media apply.
struct ContactlessRules {
  // The network_id values named by those leg rules.
  TextSet networks;
  // from_area_id and to_area_id values, pooled together, because a route that touches either one
  // is covered.
  TextSet areas;
  // Set when a leg rule names no network and no area, so it applies to every route.
  bool catch_all = false;
};

// First finds the products sold on a contactless medium. Then every leg rule of those products
// adds its network and areas, or marks catch_all.
ContactlessRules contactless_rules(const K4Input& in, const TextSet& media) {
  TextSet products;
  for (const auto& p : in.records.fare_products)
    if (p.fare_media_id && media.contains(*p.fare_media_id)) products.insert(p.fare_product_id);
  ContactlessRules rules;
  for (const auto& leg : in.records.fare_leg_rules) {
    if (!products.contains(leg.fare_product_id)) continue;
    if (has_text(leg.network_id)) rules.networks.insert(*leg.network_id);
    if (has_text(leg.from_area_id)) rules.areas.insert(*leg.from_area_id);
    if (has_text(leg.to_area_id)) rules.areas.insert(*leg.to_area_id);
    if (!has_text(leg.network_id) && !has_text(leg.from_area_id) && !has_text(leg.to_area_id))
      rules.catch_all = true;
  }
  return rules;
}

// route_id -> the areas of the stops its trips serve.
absl::flat_hash_map<std::string_view, TextSet> route_areas(const K4Input& in) {
  // A stop may lie in several areas, so each stop keeps a list.
  absl::flat_hash_map<std::string_view, std::vector<std::string_view>> stop_areas;
  for (const auto& sa : in.records.stop_areas)
    if (!sa.stop_id.empty() && !sa.area_id.empty()) stop_areas[sa.stop_id].push_back(sa.area_id);
  absl::flat_hash_map<std::string_view, TextSet> routes;
  const auto& index = in.records.stop_times_index;
  for (const auto& trip : in.records.trips) {
    const std::string_view route_id =
        pooled(in.records.trip_intern.route_id_pool, trip.route_id_idx);
    // Trips without a route_id cannot give a route any area.
    if (route_id.empty()) continue;
    // The distinct stops of the trip. A trip with no stop_times has none.
    const auto stops = index.trip_stop_set.find(trip.trip_id);
    if (stops == index.trip_stop_set.end()) continue;
    for (const std::uint32_t stop_idx : stops->second) {
      // A stop index with no text is skipped.
      const auto stop_id = k2::stop_times::stop_text(index, stop_idx);
      if (!stop_id) continue;
      const auto areas = stop_areas.find(*stop_id);
      if (areas == stop_areas.end()) continue;
      routes[route_id].insert(areas->second.begin(), areas->second.end());
    }
  }
  return routes;
}

// XFL_027 is emitted for each route whose cemv_support is 2 but which a contactless leg rule
// covers. A rule covers the route when it is catch-all, when it names the route's network, or when
// it names an area served by the route's trips.
void check_opted_out_routes(const K4Input& in, const TextSet& media, K4State& state) {
  const ContactlessRules rules = contactless_rules(in, media);
  absl::flat_hash_map<std::string_view, TextSet> areas_by_route;
  // The route-to-area map walks the stops of every trip, so it is built only when some rule names
  // an area.
  if (!rules.areas.empty()) areas_by_route = route_areas(in);
  for (const auto& route : in.records.routes) {
    // Only routes that opt out of cEMV are checked.
    if (route.cemv_support != kCemvNotAccepted) continue;
    bool applies = rules.catch_all ||
                   (has_text(route.network_id) && rules.networks.contains(*route.network_id));
    if (!applies) {
      // A route that appears in no trip with stops has no areas, and so cannot match by area.
      const auto areas = areas_by_route.find(route.route_id);
      if (areas != areas_by_route.end())
        for (const auto area : areas->second)
          if (rules.areas.contains(area)) {
            applies = true;
            break;
          }
    }
    if (!applies) continue;
    // The notice has no line, only the route id.
    state.emit({.code = "XFL_027",
                .entity_type = gtfs_core::EntityType::Route,
                .entity_id = route.route_id,
                .scope_key = route.route_id,
                .file = "routes.txt",
                .field = "cemv_support",
                .message = "'" + route.route_id +
                           "' route'unda cEMV bayragi ile Fares v2 bilgisi farkli; GTFS "
                           "precedence geregi Fares v2 bilgisi gecerlidir.",
                .remediation = "Bu yalnizca bilgilendirmedir; Fares v2 bilgisi gecerlidir ve "
                               "feed'in cEMV bayragini gecersiz kilar."});
  }
}

}  // namespace

void check_contactless_fares(const K4Input& in, K4State& state) {
  bool agency_accepts = false;
  // One agency, or one route, with cemv_support 1 is enough to set the flag.
  for (const auto& a : in.records.agency) agency_accepts |= a.cemv_support == kCemvAccepted;
  bool route_accepts = false;
  bool route_opts_out = false;
  for (const auto& r : in.records.routes) {
    route_accepts |= r.cemv_support == kCemvAccepted;
    route_opts_out |= r.cemv_support == kCemvNotAccepted;
  }
  TextSet media;
  for (const auto& m : in.records.fare_media)
    if (m.fare_media_type == kContactlessMedium) media.insert(m.fare_media_id);
  // Fares v2 is taken as in use whenever fare_products.txt has any record.
  const bool fares_v2 = !in.records.fare_products.empty();

  constexpr std::string_view kDefineMedium =
      "Detayli ucret icin fare_media.txt'te fare_media_type=3 olan bir medya tanimlayin.";
  // With Fares v2 and no contactless medium, XFL_028 and XFL_029 are the only possible notices.
  // The return skips XFL_030 and XFL_027.
  if (fares_v2 && media.empty()) {
    if (agency_accepts)
      emit_feed(state, "XFL_028",
                "agency_cemv_support=1 var ve Fares v2 kullaniliyor ama hic contactless fare "
                "media (fare_media_type=3) yok.",
                kDefineMedium);
    if (route_accepts)
      emit_feed(state, "XFL_029",
                "route_cemv_support=1 var ve Fares v2 kullaniliyor ama hic contactless fare "
                "media (fare_media_type=3) yok.",
                kDefineMedium);
    return;
  }
  // Without a contactless medium there is nothing left to compare.
  if (media.empty()) return;
  if (!agency_accepts && !route_accepts)
    emit_feed(state, "XFL_030",
              "Contactless fare media (fare_media_type=3) tanimli ama hicbir agency/route'da "
              "cemv_support=1 yok.",
              "Uygulama uyumlulugu icin agency veya route duzeyinde cemv_support=1 belirtmeyi "
              "degerlendirin.");
  // XFL_027 is looked for only when some route opts out.
  if (route_opts_out) check_opted_out_routes(in, media, state);
}

}  // namespace gtfs_pipeline::k4_cross_ref
