/*
 * Checks what the k3 build produces from hand-built EntityRecords: the duplicate-id notices, the
 * entity map's first-record indices, the id sets gathered from secondary fields, and the per-shape
 * point table. A table of DuplicateCase rows drives one test over every file with a declared id.
 * Each row carries a lambda that appends one record of its kind, so the same sequence of ids can
 * be replayed against every file. The other tests build records directly and call build once, then
 * read either `notices` or `entity_map` from the result.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pipeline/k3_entity_graph/k3_entity_graph.hpp"
#include "kept_text.hpp"

// Records are written with designated initialisers naming only what a case needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using gtfs_core::EntityType;
using gtfs_pipeline::k2::EntityRecords;
using gtfs_pipeline::k3_entity_graph::build;

namespace {

// Adds one record with identifier `id` at record number `line`.
using AddRecord = std::function<void(EntityRecords&, const std::string& id, std::uint64_t line)>;

// One file's duplicate rule: the rule code, entity type, file and field a notice must carry, how
// to add a record, and the exact texts expected.
struct DuplicateCase {
  std::string code;
  EntityType entity_type;
  std::string file;
  std::string field;
  // Receives only an id and a line; every other field of the record stays at its default, so a
  // case isolates the id check.
  AddRecord add;
  // Expected message for id "X" first declared at line 2.
  std::string message;
  std::string remediation;
};

// Built fresh on each call, so each loop pass in the test below gets its own lambdas and strings.
std::vector<DuplicateCase> duplicate_cases() {
  using namespace gtfs_pipeline::k2;
  return {
      {"AGN_010", EntityType::Agency, "agency.txt", "agency_id",
       [](EntityRecords& r, const std::string& id, std::uint64_t line) {
         r.agency.push_back({.agency_id = id, .line = line});
       },
       "agency_id 'X' tekrarlanıyor (ilk görünüm: satır 2).",
       "Her işleticiye benzersiz bir agency_id atayın."},
      {"STP_001", EntityType::Stop, "stops.txt", "stop_id",
       [](EntityRecords& r, const std::string& id, std::uint64_t line) {
         r.stops.push_back({.stop_id = id, .line = line});
       },
       "'X' durağı tekrarlanıyor (ilk görünüm: satır 2).",
       "Her durağa benzersiz bir stop_id atayın."},
      {"RTS_001", EntityType::Route, "routes.txt", "route_id",
       [](EntityRecords& r, const std::string& id, std::uint64_t line) {
         r.routes.push_back({.route_id = id, .line = line});
       },
       "'X' hattı tekrarlanıyor (ilk görünüm: satır 2).",
       "Her rotaya benzersiz bir route_id atayın."},
      {"TRP_001", EntityType::Trip, "trips.txt", "trip_id",
       [](EntityRecords& r, const std::string& id, std::uint64_t line) {
         r.trips.push_back({.trip_id = id, .line = line});
       },
       "'X' sefer kodu tekrarlanıyor (ilk görünüm: satır 2).",
       "Her sefere benzersiz bir trip_id atayın."},
      {"CAL_001", EntityType::Service, "calendar.txt", "service_id",
       [](EntityRecords& r, const std::string& id, std::uint64_t line) {
         r.calendar.push_back({.service_id = id, .line = line});
       },
       "'X' takvim kodu tekrarlanıyor (ilk görünüm: satır 2).",
       "Her hizmet kaydına benzersiz bir service_id atayın."},
      {"PTH_001", EntityType::Pathway, "pathways.txt", "pathway_id",
       [](EntityRecords& r, const std::string& id, std::uint64_t line) {
         r.pathways.push_back({.pathway_id = test_support::kept_text(id), .line = line});
       },
       "pathway_id 'X' tekrarlanıyor (ilk görünüm: satır 2).",
       "Her geçide benzersiz bir pathway_id atayın."},
      {"LVL_001", EntityType::Level, "levels.txt", "level_id",
       [](EntityRecords& r, const std::string& id, std::uint64_t line) {
         r.levels.push_back({.level_id = id, .line = line});
       },
       "level_id 'X' tekrarlanıyor (ilk görünüm: satır 2).",
       "Her katmana benzersiz bir level_id atayın."},
      {"FAR_001", EntityType::Fare, "fare_attributes.txt", "fare_id",
       [](EntityRecords& r, const std::string& id, std::uint64_t line) {
         r.fare_attributes.push_back({.fare_id = id, .line = line});
       },
       "'X' ücret tarifesi tekrarlanıyor (ilk görünüm: satır 2).",
       "Her tarife kaydına benzersiz bir fare_id atayın."},
      {"ARS_001", EntityType::Row, "areas.txt", "area_id",
       [](EntityRecords& r, const std::string& id, std::uint64_t line) {
         r.areas.push_back({.area_id = id, .line = line});
       },
       "'X' alan kodu tekrarlanıyor (ilk görünüm: satır 2).",
       "Her alana benzersiz bir area_id atayın."},
      {"NET_001", EntityType::Row, "networks.txt", "network_id",
       [](EntityRecords& r, const std::string& id, std::uint64_t line) {
         // The expected messages for networks and rider categories have no first-line suffix,
         // unlike the other cases, and the test pins that difference exactly.
         r.networks.push_back({.network_id = id, .line = line});
       },
       "'X' ağ kodu tekrarlanıyor.", "Her ağa benzersiz bir network_id atayın."},
      {"RCT_001", EntityType::Row, "rider_categories.txt", "rider_category_id",
       [](EntityRecords& r, const std::string& id, std::uint64_t line) {
         r.rider_categories.push_back({.rider_category_id = id, .line = line});
       },
       "'X' yolcu kategorisi tekrarlanıyor.",
       "Her yolcu kategorisine benzersiz bir rider_category_id atayın."},
      {"FMD_001", EntityType::Row, "fare_media.txt", "fare_media_id",
       [](EntityRecords& r, const std::string& id, std::uint64_t line) {
         r.fare_media.push_back({.fare_media_id = id, .line = line});
       },
       "'X' ödeme aracı tekrarlanıyor (ilk görünüm: satır 2).",
       "Her ödeme aracına benzersiz bir fare_media_id atayın."},
      {"FPD_001", EntityType::Row, "fare_products.txt",
       "fare_product_id|rider_category_id|fare_media_id",
       [](EntityRecords& r, const std::string& id, std::uint64_t line) {
         // Only fare_product_id is set, so the duplicate key is the product id with an absent
         // rider category and an absent fare media; the field string names the whole triple joined
         // by '|'.
         r.fare_products.push_back({.fare_product_id = id, .line = line});
       },
       "'X' ücret ürünü aynı (rider_category_id, fare_media_id) kombinasyonuyla tekrarlanıyor "
       "(ilk görünüm: satır 2).",
       "Her (fare_product_id, rider_category_id, fare_media_id) kombinasyonu benzersiz "
       "olmalıdır."},
  };
}

}  // namespace

TEST(EntityMap, ThreeDeclarationsGiveTwoFindingsCitingTheFirst) {
  for (const auto& c : duplicate_cases()) {
    SCOPED_TRACE(c.code);
    EntityRecords records;
    c.add(records, "X", 2);
    c.add(records, "", 3);  // an empty id is never declared
    c.add(records, "X", 4);
    c.add(records, " X", 5);  // padded: another key
    c.add(records, "X", 6);
    // Each case builds from its own fresh records, so notice numbering restarts at #1 for every
    // file.
    const auto k3 = build(records);
    ASSERT_EQ(k3.notices.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& n = k3.notices[i];
      // The counter in the id follows the notice's position in the build: the first repeat is #1
      // and the second is #2.
      EXPECT_EQ(n.id, "k3/" + c.code + "#" + std::to_string(i + 1));
      EXPECT_EQ(n.rule_id, c.code);
      EXPECT_EQ(n.entity_type, c.entity_type);
      EXPECT_EQ(n.entity_id, "X");
      EXPECT_EQ(n.scope_key, "X");
      EXPECT_EQ(n.file, c.file);
      EXPECT_EQ(n.line, i == 0 ? 4u : 6u);
      EXPECT_EQ(n.field, c.field);
      EXPECT_EQ(n.observed_value, "X");
      EXPECT_EQ(n.expected_value, "unique");
      EXPECT_EQ(n.message, c.message);
      EXPECT_EQ(n.remediation, c.remediation);
    }
  }
}

// The map stores the record's position in its vector, not its line. A maps to 0 even though a
// later record repeats it, and B maps to 1.
TEST(EntityMap, FirstDeclarationKeepsItsRow) {
  EntityRecords records;
  records.stops.push_back({.stop_id = "A", .line = 2});
  records.stops.push_back({.stop_id = "B", .line = 3});
  records.stops.push_back({.stop_id = "A", .line = 4});
  records.fare_products.push_back({.fare_product_id = "P", .line = 2});
  // The rider category differs, so this is not a duplicate triple. The product-id map still keeps
  // P at the first record.
  records.fare_products.push_back(
      {.fare_product_id = "P", .rider_category_id = "adult", .line = 3});
  const auto k3 = build(records);
  ASSERT_TRUE(k3.entity_map.stop_ids.contains("A") && k3.entity_map.stop_ids.contains("B"));
  EXPECT_EQ(k3.entity_map.stop_ids.find("A")->second, 0u);
  EXPECT_EQ(k3.entity_map.stop_ids.find("B")->second, 1u);
  EXPECT_EQ(k3.entity_map.fare_product_ids.at("P"), 0u);
}

// Notice numbers run across the whole build, so the three files share one counter: #1, #2, #3.
TEST(EntityMap, FindingsFollowTheFileOrderOfTheBuild) {
  EntityRecords records;
  // Filled in reverse of the build order: the notices still come agency first.
  records.fare_products.push_back({.fare_product_id = "P", .line = 2});
  records.fare_products.push_back({.fare_product_id = "P", .line = 3});
  records.trips.push_back({.trip_id = "T", .line = 2});
  records.trips.push_back({.trip_id = "T", .line = 3});
  records.agency.push_back({.agency_id = "A", .line = 2});
  records.agency.push_back({.agency_id = "A", .line = 3});
  const auto k3 = build(records);
  std::vector<std::string> ids;
  for (const auto& n : k3.notices) ids.push_back(n.id);
  // The expected order is agency, then trips, then fare products, which is the order the build
  // visits the files, not the order the vectors were filled.
  EXPECT_EQ(ids, (std::vector<std::string>{"k3/AGN_010#1", "k3/TRP_001#2", "k3/FPD_001#3"}));
}

TEST(EntityMap, FareProductTriplesTreatAbsentAndEmptyAlike) {
  EntityRecords records;
  records.fare_products.push_back({.fare_product_id = "P", .line = 2});
  records.fare_products.push_back(
      {.fare_product_id = "P", .rider_category_id = "child", .line = 3});
  records.fare_products.push_back(
      {.fare_product_id = "P", .rider_category_id = "", .fare_media_id = "", .line = 4});
  records.fare_products.push_back(
      {.fare_product_id = "P", .rider_category_id = "child", .fare_media_id = "card", .line = 5});
  const auto k3 = build(records);
  ASSERT_EQ(k3.notices.size(), 1u);
  EXPECT_EQ(k3.notices[0].line, 4u);
  EXPECT_EQ(k3.notices[0].message,
            "'P' ücret ürünü aynı (rider_category_id, fare_media_id) kombinasyonuyla "
            "tekrarlanıyor (ilk görünüm: satır 2).");
}

// Checks the id sets gathered from fields other than each file's own key. Only the repeated stop
// S1 may raise a notice.
TEST(EntityMap, SetsCollectedWithoutFindings) {
  using gtfs_pipeline::k2::common::RowMap;
  EntityRecords records;
  // " Z1 " and "Z1" collapse into one zone, so the zone field is trimmed before it is collected.
  records.stops.push_back({.stop_id = "S1", .row_map = RowMap{{"zone_id", " Z1 "}}, .line = 2});
  records.stops.push_back({.stop_id = "S2", .row_map = RowMap{{"zone_id", "Z1"}}, .line = 3});
  // A repeated stop still brings its zone; a stop without id brings none.
  records.stops.push_back({.stop_id = "S1", .row_map = RowMap{{"zone_id", "Z2"}}, .line = 4});
  records.stops.push_back({.stop_id = "", .row_map = RowMap{{"zone_id", "Z3"}}, .line = 5});
  // A zone of only spaces adds nothing to the set.
  records.stops.push_back({.stop_id = "S4", .row_map = RowMap{{"zone_id", "  "}}, .line = 6});
  records.calendar.push_back({.service_id = "WK", .line = 2});
  records.calendar_dates.rows_per_service["WK"] = 1;
  records.calendar_dates.rows_per_service["HOL"] = 3;
  // Keys of rows_per_service are taken as they are, so the empty key ends up in service_ids,
  // unlike the empty values skipped in the other sets.
  records.calendar_dates.rows_per_service[""] = 1;
  records.routes.push_back({.route_id = "R1", .network_id = "N_ROUTE", .line = 2});
  records.routes.push_back({.route_id = "R2", .network_id = "N_ROUTE", .line = 3});
  records.route_networks.push_back({.network_id = "N_LINK", .route_id = "R1", .line = 2});
  // A route_networks row with an empty network_id adds nothing. N_LINK comes from R1's row, and
  // N_ROUTE from routes.txt.
  records.route_networks.push_back({.network_id = "", .route_id = "R2", .line = 3});
  records.fare_leg_rules.push_back({.leg_group_id = "LG", .fare_product_id = "P"});
  records.timeframes.push_back({.timeframe_group_id = "TF"});
  // An empty timeframe group is skipped; only TF remains.
  records.timeframes.push_back({.timeframe_group_id = ""});
  records.location_groups.push_back({.location_group_id = "G", .line = 2});

  const auto k3 = build(records);
  EXPECT_EQ(k3.notices.size(), 1u);  // the repeated stop S1
  const auto& map = k3.entity_map;
  using gtfs_pipeline::k3_entity_graph::IdSet;
  EXPECT_EQ(map.zone_ids, (IdSet{"Z1", "Z2"}));
  EXPECT_EQ(map.service_ids, (IdSet{"WK", "HOL", ""}));
  EXPECT_EQ(map.network_ids, (IdSet{"N_ROUTE", "N_LINK"}));
  EXPECT_EQ(map.leg_group_ids.size(), 1u);
  EXPECT_TRUE(map.leg_group_ids.contains("LG"));
  EXPECT_EQ(map.timeframe_group_ids, (IdSet{"TF"}));
  EXPECT_EQ(map.location_group_ids, (IdSet{"G"}));
  // No geojson input is given, so that set stays empty.
  EXPECT_TRUE(map.geojson_ids.empty());
}

// The shape_ids pool maps shape_index to a shape name. Index 0 holds the empty name, and its
// points are dropped like those whose index is outside the pool.
TEST(EntityMap, ShapePointsInSequenceOrderAndShapesInFileOrder) {
  EntityRecords records;
  records.shape_ids = {"", "B", "A", "GHOST"};
  // Each point's line is its row plus 2, so the table's values are row indices into
  // records.shapes, not lines.
  auto point = [&](std::uint32_t shape, std::uint32_t sequence) {
    records.shapes.push_back({.shape_index = shape,
                              .shape_pt_sequence = sequence,
                              .line = static_cast<std::uint32_t>(records.shapes.size() + 2)});
  };
  point(1, 5);  // row 0: B
  point(2, 1);  // row 1: A
  point(1, 2);  // row 2: B
  point(0, 1);  // row 3: empty shape_id, left out
  point(1, 2);  // row 4: B, equal sequence keeps file order
  point(9, 1);  // row 5: outside the pool, left out
  point(1, 0);  // row 6: B
  const auto k3 = build(records);
  const auto& table = k3.entity_map.shape_points;
  // Only B and A have points. GHOST is in the pool but no row names it, so it gets no entry.
  ASSERT_EQ(table.size(), 2u);  // GHOST has no points
  EXPECT_EQ(table.shapes[0].shape_id, "B");
  // B's rows sorted by sequence: row 6 (seq 0), row 2 (seq 2), row 4 (seq 2), row 0 (seq 5). Rows
  // 2 and 4 tie, so the sort must be stable to keep their file order.
  EXPECT_EQ(table.shapes[0].rows, (std::vector<std::uint32_t>{6, 2, 4, 0}));
  EXPECT_EQ(table.shapes[1].shape_id, "A");
  EXPECT_EQ(table.shapes[1].rows, (std::vector<std::uint32_t>{1}));
  ASSERT_NE(table.find("A"), nullptr);
  EXPECT_EQ(*table.find("A"), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(table.find("GHOST"), nullptr);
  EXPECT_FALSE(table.contains(""));
}

// With 200,000 rows, row % 5 == 4 gives pool index 0 (no shape). The other rows cycle 1 + row % 3
// through UP, DOWN and FLAT.
TEST(EntityMap, ShapePointsOfALargeFileKeepTheirOrderAcrossBlocks) {
  // Enough points to be counted in several blocks, with every shape spread
  // over all of them: the rows must come out as one pass would group them.
  EntityRecords records;
  records.shape_ids = {"", "UP", "DOWN", "FLAT"};
  constexpr std::uint32_t kPoints = 200'000;
  std::vector<std::vector<std::uint32_t>> expected(4);
  for (std::uint32_t row = 0; row < kPoints; ++row) {
    const std::uint32_t shape = row % 5 == 4 ? 0 : 1 + row % 3;  // every fifth without a shape
    // UP in file order, DOWN reversed, FLAT all equal (file order kept).
    const std::uint32_t sequence = shape == 1 ? row : shape == 2 ? kPoints - row : 7;
    records.shapes.push_back({.shape_index = shape, .shape_pt_sequence = sequence, .line = row});
    if (shape != 0) expected[shape].push_back(row);
  }
  // DOWN's sequence falls as rows grow, so sorting by sequence yields its rows in reverse file
  // order.
  std::reverse(expected[2].begin(), expected[2].end());
  const auto& table = build(records).entity_map.shape_points;
  ASSERT_EQ(table.size(), 3u);
  // Pool index k lands at table.shapes[k - 1], because the empty name at index 0 never gets an
  // entry.
  for (std::uint32_t shape = 1; shape <= 3; ++shape) {
    EXPECT_EQ(table.shapes[shape - 1].shape_id, records.shape_ids[shape]);
    EXPECT_EQ(table.shapes[shape - 1].rows, expected[shape]) << records.shape_ids[shape];
  }
}

// A default EntityRecords yields no notices and leaves every listed table empty.
TEST(EntityMap, EmptyRecordsGiveEmptyTables) {
  const auto k3 = build(EntityRecords{});
  EXPECT_TRUE(k3.notices.empty());
  const auto& m = k3.entity_map;
  EXPECT_TRUE(m.agency_ids.empty() && m.stop_ids.empty() && m.route_ids.empty() &&
              m.trip_ids.empty() && m.service_ids.empty() && m.shape_points.empty() &&
              m.pathway_ids.empty() && m.level_ids.empty() && m.fare_ids.empty() &&
              m.zone_ids.empty() && m.area_ids.empty() && m.network_ids.empty() &&
              m.rider_category_ids.empty() && m.fare_media_ids.empty() &&
              m.fare_product_ids.empty() && m.leg_group_ids.empty() &&
              m.timeframe_group_ids.empty() && m.location_group_ids.empty());
}
