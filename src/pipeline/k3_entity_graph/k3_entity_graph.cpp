#include "pipeline/k3_entity_graph/k3_entity_graph.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k3_entity_graph/duplicate_keys.hpp"
#include "pipeline/k3_entity_graph/shape_points.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k3_entity_graph {
namespace {

// How many records ahead declare_all() fetches the table slot of an id.
constexpr std::size_t kPrefetchAhead = 8;
// Stops one job of the worker pool reads the zones of.
constexpr std::size_t kStopsPerZoneJob = 16384;

// An identifier declared again, reported once every table is built. The id
// views the record's own text.
struct Repeat {
  const DuplicateKeyRule* rule;
  std::string_view id;
  std::uint64_t line;
  std::optional<std::uint64_t> first_line;
};

// One part of the tables, built on its own; its repeats in record order.
struct Build {
  std::vector<Repeat> repeats;

  void report(const DuplicateKeyRule& rule, std::string_view id, std::uint64_t line,
              std::optional<std::uint64_t> first_line) {
    repeats.push_back(Repeat{&rule, id, line, first_line});
  }

  // Declares id at `row`; a repeat is reported with the first record's line.
  template <class Table, class Record>
  void declare(Table& table, const std::vector<Record>& records, std::size_t row,
               std::string_view id, const DuplicateKeyRule& rule) {
    // One hash per record: the key is copied only when it is new.
    const auto [it, inserted] = table.try_emplace(id, row);
    if (inserted) return;
    const std::size_t first = it->second;
    report(
        rule, id, records[row].line,
        first < records.size() ? std::optional<std::uint64_t>(records[first].line) : std::nullopt);
  }

  // declare() over every record with a non-empty id. The table slot of the
  // id a few records ahead is fetched early, so that the cache misses of a
  // large table overlap instead of following one another.
  template <class Table, class Record, class IdOf>
  void declare_all(Table& table, const std::vector<Record>& records, IdOf id_of,
                   const DuplicateKeyRule& rule) {
    table.reserve(table.size() + records.size());
    for (std::size_t row = 0; row < records.size(); ++row) {
      if (row + kPrefetchAhead < records.size()) {
        const std::string_view ahead = id_of(records[row + kPrefetchAhead]);
        if (!ahead.empty()) table.prefetch(ahead);
      }
      const std::string_view id = id_of(records[row]);
      if (!id.empty()) declare(table, records, row, id, rule);
    }
  }

  // declare_all() for a table of a large file, filled on the pool.
  template <class Record, class IdOf>
  void declare_sharded(ShardedIdRows& table, const std::vector<Record>& records, IdOf id_of,
                       const DuplicateKeyRule& rule) {
    const auto repeats = table.declare_all(
        records.size(), [&](std::size_t row) -> std::string_view { return id_of(records[row]); });
    for (const auto& repeat : repeats)
      report(rule, id_of(records[repeat.row]), records[repeat.row].line,
             records[repeat.first_row].line);
  }

  // A set without lines: a repeat is reported without the first line.
  void declare_in_set(IdSet& set, std::string_view id, std::uint64_t line,
                      const DuplicateKeyRule& rule) {
    if (id.empty()) return;
    if (!set.emplace(std::string(id)).second) report(rule, id, line, std::nullopt);
  }
};

std::string_view text_or_empty(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : std::string_view();
}

void add_nonempty(IdSet& set, std::string_view id) {
  if (!id.empty()) set.emplace(std::string(id));
}

// Agencies and stops, with their repeats.
void build_agencies_and_stops(const k2::EntityRecords& records, EntityMap& map, Build& b) {
  for (std::size_t row = 0; row < records.agency.size(); ++row)
    if (const auto& id = records.agency[row].agency_id)
      b.declare(map.agency_ids, records.agency, row, *id, kDuplicateAgency);
  b.declare_sharded(
      map.stop_ids, records.stops, [](const auto& s) -> std::string_view { return s.stop_id; },
      kDuplicateStop);
}

// The trimmed zone_id of every stop with a stop_id, repeated ones included.
// Blocks of stops collect their distinct zones on the pool; the set is only
// looked up, so the order the blocks are merged in does not matter.
void collect_zones(const k2::EntityRecords& records, EntityMap& map) {
  const auto& stops = records.stops;
  const std::size_t jobs = (stops.size() + kStopsPerZoneJob - 1) / kStopsPerZoneJob;
  std::vector<IdViewSet> found(jobs);
  if (stops.empty()) return;
  // Looked up once in the rows of stops.txt, not by name in every row.
  const auto column = stops.front().row_map.column_slot("zone_id");
  gtfs_platform::worker_pool::for_each_index(jobs, [&](std::size_t job) {
    const std::size_t end = std::min(stops.size(), (job + 1) * kStopsPerZoneJob);
    for (std::size_t i = job * kStopsPerZoneJob; i < end; ++i) {
      if (stops[i].stop_id.empty()) continue;
      const auto zone = k2::common::trimmed_cell(stops[i].row_map.cell(column));
      if (zone && !zone->empty()) found[job].insert(*zone);
    }
  });
  for (const auto& zones : found)
    for (const std::string_view zone : zones)
      if (!map.zone_ids.contains(zone)) map.zone_ids.emplace(zone);
}

// Routes, trips and services, with their repeats.
void build_routes_trips_services(const k2::EntityRecords& records, EntityMap& map, Build& b) {
  b.declare_all(
      map.route_ids, records.routes, [](const auto& r) -> std::string_view { return r.route_id; },
      kDuplicateRoute);
  b.declare_sharded(
      map.trip_ids, records.trips, [](const auto& t) -> std::string_view { return t.trip_id; },
      kDuplicateTrip);

  // service_id -> line of its first calendar record.
  absl::flat_hash_map<std::string_view, std::uint64_t> first_line;
  for (const auto& service : records.calendar) {
    if (service.service_id.empty()) continue;
    const auto [it, inserted] = first_line.try_emplace(service.service_id, service.line);
    if (inserted)
      map.service_ids.emplace(service.service_id);
    else
      b.report(kDuplicateService, service.service_id, service.line, it->second);
  }
  // Services of calendar_dates.txt are taken as they are; repeats are normal.
  for (const auto& entry : records.calendar_dates.rows_per_service)
    map.service_ids.emplace(entry.first);
}

// The tables of the smaller files, with their repeats.
void build_small_tables(const k2::EntityRecords& records, EntityMap& map, Build& b) {
  b.declare_sharded(
      map.pathway_ids, records.pathways,
      [](const auto& p) -> std::string_view { return p.pathway_id; }, kDuplicatePathway);
  b.declare_all(
      map.level_ids, records.levels, [](const auto& l) -> std::string_view { return l.level_id; },
      kDuplicateLevel);
  b.declare_all(
      map.fare_ids, records.fare_attributes,
      [](const auto& f) -> std::string_view { return f.fare_id; }, kDuplicateFare);
  b.declare_all(
      map.area_ids, records.areas, [](const auto& a) -> std::string_view { return a.area_id; },
      kDuplicateArea);

  for (const auto& network : records.networks)
    b.declare_in_set(map.network_ids, network.network_id, network.line, kDuplicateNetwork);
  // Networks named by routes are known too, without a finding for repeats.
  for (const auto& route : records.routes)
    if (route.network_id) add_nonempty(map.network_ids, *route.network_id);
  for (const auto& link : records.route_networks) add_nonempty(map.network_ids, link.network_id);

  for (const auto& category : records.rider_categories)
    b.declare_in_set(map.rider_category_ids, category.rider_category_id, category.line,
                     kDuplicateRiderCategory);

  b.declare_all(
      map.fare_media_ids, records.fare_media,
      [](const auto& m) -> std::string_view { return m.fare_media_id; }, kDuplicateFareMedia);

  {
    // (fare_product_id, rider_category_id, fare_media_id) -> line of its
    // first record; an absent id counts as the empty text.
    using Triple = std::tuple<std::string_view, std::string_view, std::string_view>;
    absl::flat_hash_map<Triple, std::uint64_t> first_line;
    for (std::size_t row = 0; row < records.fare_products.size(); ++row) {
      const auto& product = records.fare_products[row];
      if (product.fare_product_id.empty()) continue;
      // A product usually has several rows: the first one is kept.
      if (!map.fare_product_ids.contains(product.fare_product_id))
        map.fare_product_ids.emplace(product.fare_product_id, row);
      const Triple key{product.fare_product_id, text_or_empty(product.rider_category_id),
                       text_or_empty(product.fare_media_id)};
      const auto [it, inserted] = first_line.try_emplace(key, product.line);
      if (!inserted)
        b.report(kDuplicateFareProduct, product.fare_product_id, product.line, it->second);
    }
  }

  // A leg group usually has several rules: its repeats are no finding.
  map.leg_group_ids.declare_all(records.fare_leg_rules.size(),
                                [&](std::size_t row) -> std::string_view {
                                  return records.fare_leg_rules[row].leg_group_id.value_or("");
                                });
  for (const auto& timeframe : records.timeframes)
    add_nonempty(map.timeframe_group_ids, timeframe.timeframe_group_id);
  for (const auto& group : records.location_groups)
    add_nonempty(map.location_group_ids, group.location_group_id);
}

}  // namespace

K3Result build(const k2::EntityRecords& records) {
  K3Result out;
  EntityMap& map = out.entity_map;
  // Every part fills tables of its own, so the parts run side by side; their
  // repeats are reported afterwards, part after part in file order.
  Build stops_part;
  Build trips_part;
  Build small_part;
  const std::array<std::function<void()>, 5> parts = {
      [&] { build_agencies_and_stops(records, map, stops_part); },
      [&] { collect_zones(records, map); },
      [&] { build_routes_trips_services(records, map, trips_part); },
      [&] { map.shape_points = build_shapes(records.shapes, records.shape_ids); },
      [&] { build_small_tables(records, map, small_part); },
  };
  gtfs_platform::worker_pool::run_all(parts);

  std::uint32_t counter = 0;
  for (const Build* part : {&stops_part, &trips_part, &small_part})
    for (const Repeat& repeat : part->repeats)
      out.notices.push_back(
          duplicate_key_notice(counter, *repeat.rule, repeat.id, repeat.line, repeat.first_line));
  return out;
}

}  // namespace gtfs_pipeline::k3_entity_graph
