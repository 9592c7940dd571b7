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
#include "kept_text.hpp"
#include "lasting_text.hpp"
#include "pipeline/common/recovery.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k2/streamed/trips.hpp"
#include "pipeline/k3_entity_graph/k3_entity_graph.hpp"

namespace k4_records_support {

namespace k2 = gtfs_pipeline::k2;
using Opt = std::optional<std::string>;
using Notices = std::vector<gtfs_core::Notice>;

// Every file read (none unavailable), no list of present files.
inline const gtfs_pipeline::recovery::FileAvailability availability{};

// The identifier tables of these records, as the entity graph stage builds them.
inline gtfs_pipeline::k3_entity_graph::EntityMap entity_map_for(const k2::EntityRecords& r) {
  // Runs the whole entity graph build and keeps only its entity_map.
  return gtfs_pipeline::k3_entity_graph::build(r).entity_map;
}

// Appends a fare with payment_method 0 and the next line number; currency defaults to EUR.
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
  // Absent fields stay absent; present ones become views returned by lasting_text.
  const auto kept = [](const Opt& text) {
    return text ? std::optional<std::string_view>(lasting_text(*text)) : std::nullopt;
  };
  r.fare_rules.push_back({.fare_id = lasting_text(fare_id),
                          .route_id = kept(route),
                          .origin_id = kept(origin),
                          .destination_id = kept(destination),
                          .contains_id = kept(contains),
                          .line = line.value_or(r.fare_rules.size() + 2)});
  // The ids the per-file stage gives these rows.
  r.fare_rule_texts = k2::fare_rules::intern_fare_rule_texts(r.fare_rules);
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
  // stop_id is set both on the record and in row_map; location_type appears in row_map only when
  // given.
  k2::stops::StopRecord s;
  s.stop_id = id;
  s.row_map["stop_id"] = id;
  s.row_map["zone_id"] = std::move(zone);
  if (location_type) s.row_map["location_type"] = *location_type;
  s.line = r.stops.size() + 2;
  r.stops.push_back(std::move(s));
}

// Slot 0 holds the empty string and is added the first time the pool is used. For a fresh pool,
// intern("R1") gives 1, a second intern("R1") gives 1 again by linear search, and intern("") gives
// 0.
inline std::uint32_t intern(k2::trips::StringPool& pool, const std::string& text) {
  if (pool.empty()) pool.emplace_back();
  if (text.empty()) return 0;
  for (std::uint32_t i = 1; i < pool.size(); ++i)
    if (pool[i] == text) return i;
  pool.push_back(text);
  return static_cast<std::uint32_t>(pool.size() - 1);
}

// Appends a trip whose route_id is stored as a pool index; the returned reference is invalidated
// by the next trip appended.
inline k2::trips::TripRecord& trip(k2::EntityRecords& r, std::string id,
                                   const std::string& route_id) {
  k2::trips::TripRecord t;
  t.trip_id = std::move(id);
  t.route_id_idx = intern(r.trip_intern.route_id_pool, route_id);
  t.line = r.trips.size() + 2;
  r.trips.push_back(std::move(t));
  return r.trips.back();
}

// One stop_times row: the stop, and pickup_type / drop_off_type 1 when set.
struct Call {
  // Stop id of one call, plus flags that become kNoPickup / kNoDropOff bits on its row.
  std::string stop_id;
  bool no_pickup = false;
  bool no_drop_off = false;
};

// Appends a trip's stop_times rows to the index, numbered after the rows so far.
inline void stop_times(k2::EntityRecords& r, const std::string& trip_id, std::vector<Call> calls) {
  auto& index = r.stop_times_index;
  // Start of this trip's half-open range of rows.
  const auto first = static_cast<std::uint32_t>(index.rows.size());
  // Stop sequences restart at 1 for each call, while row numbers continue across trips.
  std::uint32_t sequence = 0;
  for (const auto& c : calls) {
    // A new stop text gets the next index in stop_intern, and a known one reuses its index.
    auto [it, fresh] =
        index.stop_index.try_emplace(lasting_text(c.stop_id), index.stop_intern.size());
    if (fresh) index.stop_intern.push_back(c.stop_id);
    k2::stop_times::CompactStopTime row;
    row.stop_idx = it->second;
    row.stop_sequence = ++sequence;
    // File row number: a first trip of three calls takes rows 2, 3 and 4, and the next trip starts
    // at 5.
    row.row = static_cast<std::uint32_t>(index.rows.size() + 2);
    const std::uint8_t flags = (c.no_pickup ? k2::stop_times::kNoPickup : 0) |
                               (c.no_drop_off ? k2::stop_times::kNoDropOff : 0);
    // Only rows with a flag set get an entry in no_service, keyed by row number.
    if (flags) index.no_service[row.row] = flags;
    index.trip_stop_set[lasting_text(trip_id)].insert(row.stop_idx);
    index.rows.push_back(row);
  }
  // Range runs from the first to one past the last row appended; calling again for the same trip
  // replaces it.
  index.trip_ranges[lasting_text(trip_id)] = {first, static_cast<std::uint32_t>(index.rows.size())};
}

// Rule codes of the notices, in order.
inline std::vector<std::string> codes(const Notices& notices) {
  std::vector<std::string> out;
  for (const auto& n : notices) out.emplace_back(n.rule_id);
  return out;
}

inline std::string detail(const gtfs_core::Notice& n, const std::string& key) {
  // Two distinct markers tell apart a notice without details from one lacking just this key.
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

// Copies of the notices with exactly this rule code, in original order.
inline Notices only(const Notices& all, const std::string& code) {
  Notices out;
  for (const auto& n : all)
    if (n.rule_id == code) out.push_back(n);
  return out;
}

// Every text field goes through kept_text; the line defaults to 2, the first data row.
inline k2::translations::TranslationRecord translation(std::string table, std::string field,
                                                       std::string language, std::string text,
                                                       Opt record_id = std::nullopt,
                                                       Opt record_sub_id = std::nullopt,
                                                       Opt field_value = std::nullopt,
                                                       std::uint64_t line = 2) {
  k2::translations::TranslationRecord t;
  t.table_name = test_support::kept_text(std::move(table));
  t.field_name = test_support::kept_text(std::move(field));
  t.language = test_support::kept_text(std::move(language));
  t.translation = test_support::kept_text(std::move(text));
  t.record_id = test_support::kept_text(std::move(record_id));
  t.record_sub_id = test_support::kept_text(std::move(record_sub_id));
  t.field_value = test_support::kept_text(std::move(field_value));
  t.line = line;
  return t;
}

}  // namespace k4_records_support
