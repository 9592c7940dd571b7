#pragma once
// Test support for the cross-reference checks: entity records built in code,
// and the identifier tables the checks look identifiers up in.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/common/recovery.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k2/streamed/trips.hpp"
#include "pipeline/k3_entity_graph/entity_map.hpp"
#include "platform/unicode.hpp"

namespace k4_records_support {

namespace k2 = gtfs_pipeline::k2;
using Opt = std::optional<std::string>;
using Notices = std::vector<gtfs_core::Notice>;

// Every file read (none unavailable), no list of present files.
inline const gtfs_pipeline::recovery::FileAvailability availability{};

// The identifier tables that K3 builds from these records (first record wins).
inline gtfs_pipeline::k3_entity_graph::EntityMap entity_map_for(const k2::EntityRecords& r) {
  gtfs_pipeline::k3_entity_graph::EntityMap m;
  for (std::uint32_t i = 0; i < r.agency.size(); ++i)
    if (r.agency[i].agency_id) m.agency_ids.try_emplace(*r.agency[i].agency_id, i);
  for (std::uint32_t i = 0; i < r.stops.size(); ++i) {
    const auto& s = r.stops[i];
    if (s.stop_id.empty()) continue;
    if (const auto z = s.row_map.find("zone_id"); z != s.row_map.end()) {
      const auto zone = gtfs_platform::trim_white_space(z->second);
      if (!zone.empty()) m.zone_ids.insert(std::string(zone));
    }
    m.stop_ids.try_emplace(s.stop_id, i);
  }
  for (std::uint32_t i = 0; i < r.routes.size(); ++i)
    if (!r.routes[i].route_id.empty()) m.route_ids.try_emplace(r.routes[i].route_id, i);
  for (const auto& c : r.calendar) m.service_ids.insert(c.service_id);
  for (std::uint32_t i = 0; i < r.fare_attributes.size(); ++i)
    if (!r.fare_attributes[i].fare_id.empty()) m.fare_ids.try_emplace(r.fare_attributes[i].fare_id, i);
  for (std::uint32_t i = 0; i < r.areas.size(); ++i)
    if (!r.areas[i].area_id.empty()) m.area_ids.try_emplace(r.areas[i].area_id, i);
  for (const auto& n : r.networks)
    if (!n.network_id.empty()) m.network_ids.insert(n.network_id);
  for (const auto& c : r.rider_categories)
    if (!c.rider_category_id.empty()) m.rider_category_ids.insert(c.rider_category_id);
  for (std::uint32_t i = 0; i < r.fare_media.size(); ++i)
    if (!r.fare_media[i].fare_media_id.empty()) m.fare_media_ids.try_emplace(r.fare_media[i].fare_media_id, i);
  for (std::uint32_t i = 0; i < r.fare_products.size(); ++i)
    if (!r.fare_products[i].fare_product_id.empty())
      m.fare_product_ids.try_emplace(r.fare_products[i].fare_product_id, i);
  for (const auto& l : r.fare_leg_rules)
    if (l.leg_group_id) m.leg_group_ids.insert(*l.leg_group_id);
  for (const auto& t : r.timeframes)
    if (!t.timeframe_group_id.empty()) m.timeframe_group_ids.insert(t.timeframe_group_id);
  for (const auto& g : r.location_groups)
    if (!g.location_group_id.empty()) m.location_group_ids.insert(g.location_group_id);
  return m;
}

inline void fare(k2::EntityRecords& r, std::string id, std::optional<double> price,
                 std::string currency = "EUR", Opt agency_id = std::nullopt) {
  k2::fare_attributes::FareAttributeRecord f;
  f.fare_id = std::move(id);
  f.price = price;
  f.currency_type = std::move(currency);
  f.agency_id = std::move(agency_id);
  f.payment_method = 0;
  f.line = r.fare_attributes.size() + 2;
  r.fare_attributes.push_back(std::move(f));
}

inline void rule(k2::EntityRecords& r, std::string fare_id, Opt route, Opt origin = std::nullopt,
                 Opt destination = std::nullopt, Opt contains = std::nullopt,
                 std::optional<std::uint64_t> line = std::nullopt) {
  k2::fare_rules::FareRuleRecord rec;
  rec.fare_id = std::move(fare_id);
  rec.route_id = std::move(route);
  rec.origin_id = std::move(origin);
  rec.destination_id = std::move(destination);
  rec.contains_id = std::move(contains);
  rec.line = line.value_or(r.fare_rules.size() + 2);
  r.fare_rules.push_back(std::move(rec));
}

inline void route(k2::EntityRecords& r, std::string id, Opt agency_id = std::nullopt) {
  k2::routes::RouteRecord rec;
  rec.route_id = std::move(id);
  rec.agency_id = std::move(agency_id);
  rec.line = r.routes.size() + 2;
  r.routes.push_back(std::move(rec));
}

// A stop whose row map holds zone_id (and location_type when given).
inline void stop(k2::EntityRecords& r, std::string id, std::string zone,
                 Opt location_type = std::nullopt) {
  k2::stops::StopRecord s;
  s.stop_id = id;
  s.row_map["stop_id"] = id;
  s.row_map["zone_id"] = std::move(zone);
  if (location_type) s.row_map["location_type"] = *location_type;
  s.line = r.stops.size() + 2;
  r.stops.push_back(std::move(s));
}

inline std::uint32_t intern(k2::trips::StringPool& pool, const std::string& text) {
  if (pool.empty()) pool.emplace_back();
  if (text.empty()) return 0;
  for (std::uint32_t i = 1; i < pool.size(); ++i)
    if (pool[i] == text) return i;
  pool.push_back(text);
  return static_cast<std::uint32_t>(pool.size() - 1);
}

inline k2::trips::TripRecord& trip(k2::EntityRecords& r, std::string id, const std::string& route_id) {
  k2::trips::TripRecord t;
  t.trip_id = std::move(id);
  t.route_id_idx = intern(r.trip_intern.route_id_pool, route_id);
  t.line = r.trips.size() + 2;
  r.trips.push_back(std::move(t));
  return r.trips.back();
}

// One stop_times row: the stop, and pickup_type / drop_off_type 1 when set.
struct Call {
  std::string stop_id;
  bool no_pickup = false;
  bool no_drop_off = false;
};

// Appends a trip's stop_times rows to the index, numbered after the rows so far.
inline void stop_times(k2::EntityRecords& r, const std::string& trip_id, std::vector<Call> calls) {
  auto& index = r.stop_times_index;
  const auto first = static_cast<std::uint32_t>(index.rows.size());
  std::uint32_t sequence = 0;
  for (const auto& c : calls) {
    auto [it, fresh] = index.stop_index.try_emplace(c.stop_id, index.stop_intern.size());
    if (fresh) index.stop_intern.push_back(c.stop_id);
    k2::stop_times::CompactStopTime row;
    row.stop_idx = it->second;
    row.stop_sequence = ++sequence;
    row.row = static_cast<std::uint32_t>(index.rows.size() + 2);
    const std::uint8_t flags = (c.no_pickup ? k2::stop_times::kNoPickup : 0) |
                               (c.no_drop_off ? k2::stop_times::kNoDropOff : 0);
    if (flags) index.no_service[row.row] = flags;
    index.trip_stop_set[trip_id].insert(row.stop_idx);
    index.rows.push_back(row);
  }
  index.trip_ranges[trip_id] = {first, static_cast<std::uint32_t>(index.rows.size())};
}

inline std::vector<std::string> codes(const Notices& notices) {
  std::vector<std::string> out;
  for (const auto& n : notices) out.push_back(n.rule_id);
  return out;
}

inline std::string detail(const gtfs_core::Notice& n, const std::string& key) {
  if (!n.details) return "<no details>";
  const auto it = n.details->find(key);
  return it == n.details->end() ? "<absent>" : it->second;
}

}  // namespace k4_records_support

namespace k4_records_support {

inline std::vector<std::string> ids_of(const Notices& notices) {
  std::vector<std::string> out;
  for (const auto& n : notices) out.push_back(n.entity_id.value_or("<none>"));
  return out;
}

inline Notices only(const Notices& all, const std::string& code) {
  Notices out;
  for (const auto& n : all)
    if (n.rule_id == code) out.push_back(n);
  return out;
}

inline k2::translations::TranslationRecord translation(std::string table, std::string field,
                                                       std::string language, std::string text,
                                                       Opt record_id = std::nullopt,
                                                       Opt record_sub_id = std::nullopt,
                                                       Opt field_value = std::nullopt,
                                                       std::uint64_t line = 2) {
  k2::translations::TranslationRecord t;
  t.table_name = std::move(table);
  t.field_name = std::move(field);
  t.language = std::move(language);
  t.translation = std::move(text);
  t.record_id = std::move(record_id);
  t.record_sub_id = std::move(record_sub_id);
  t.field_value = std::move(field_value);
  t.line = line;
  return t;
}

}  // namespace k4_records_support
