#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "pipeline/k1_parse/geojson/polygon_rings.hpp"
#include "platform/json_reader.hpp"

namespace {

using namespace gtfs_pipeline::k1_parse;
using gtfs_core::Notice;

struct Checked {
  std::vector<Notice> notices;
  LocationGeometry geometry;
  std::uint32_t counter = 0;
};

// Runs the polygon check on the rings written as JSON, as feature 3.
Checked check(const std::string& rings_json) {
  const auto parsed = gtfs_platform::parse_json(rings_json);
  const auto* value = std::get_if<gtfs_platform::JsonValue>(&parsed);
  EXPECT_NE(value, nullptr) << rings_json;
  Checked c;
  if (value == nullptr || value->as_array() == nullptr) return c;
  check_polygon_rings(c.counter, "locations.geojson", 3, *value->as_array(), c.notices, c.geometry);
  return c;
}

std::vector<std::string> codes(const std::vector<Notice>& notices) {
  std::vector<std::string> out;
  for (const Notice& n : notices) out.emplace_back(n.rule_id);
  return out;
}

// The LOC_011 reason of the polygon, or "" when it has none.
std::string reason(const std::string& rings_json) {
  for (const Notice& n : check(rings_json).notices) {
    if (n.rule_id == "LOC_011") return n.observed_value.value_or("?");
  }
  return "";
}

const std::string kSquare10 = "[[0,0],[10,0],[10,10],[0,10],[0,0]]";

TEST(PolygonRings, ValidityReasons) {
  const struct {
    std::string rings;
    std::string reason;
  } cases[] = {
      {"[" + kSquare10 + "]", ""},
      {"[[[0,0],[2,2],[2,0],[0,2],[0,0]]]", "dış ring kendini kesiyor"},
      {"[[[0,0],[4,0],[4,4],[4,6],[4,4],[0,4],[0,0]]]",
       "zero-area spike (spike/cut line) on the outer ring"},
      {"[[[0,0],[2,0],[1,1],[0,2],[2,2],[1,1],[0,0]]]",
       "dış ring kendine dokunuyor — iç kısım bölünüyor"},
      {"[[[0,0],[4,0],[2,3],[0,0]]]", ""},
      // A hole touching the outer ring once is valid on either side: a point
      // exactly on the outer ring is not outside it, whichever way the
      // even-odd test would let it fall (right edge, left edge, a vertex).
      {"[" + kSquare10 + ",[[0,5],[5,3],[5,7],[0,5]]]", ""},
      {"[" + kSquare10 + ",[[10,5],[5,3],[5,7],[10,5]]]", ""},
      {"[[[0,0],[4,4],[-4,4],[-4,-1],[0,0]],[[0,0],[-2,0],[-2,2],[0,2],[0,0]]]", ""},
      // Touching the outer ring does not excuse a point that is outside.
      {"[" + kSquare10 + ",[[10,5],[12,3],[5,7],[10,5]]]", "1. delik dış ring'i kesiyor"},
      {"[" + kSquare10 + ",[[10,5],[12,5],[12,7],[10,5]]]",
       "hole 1 lies partly or wholly outside the outer ring"},
      {"[" + kSquare10 + ",[[0,5],[5,0],[5,5],[0,5]]]",
       "dış ring ile 1. delik birden fazla noktada (2) dokunuyor — iç kısım bölünüyor"},
      {"[" + kSquare10 + ",[[1,1],[3,3],[3,1],[1,3],[1,1]]]", "1. delik kendini kesiyor"},
      {"[" + kSquare10 + ",[[1,1],[4,1],[4,4],[4,6],[4,4],[1,4],[1,1]]]",
       "zero-area spike (spike/cut line) in hole 1"},
      {"[" + kSquare10 + ",[[1,1],[3,1],[2,2],[1,3],[3,3],[2,2],[1,1]]]",
       "1. delik kendine dokunuyor — iç kısım bölünüyor"},
      {"[" + kSquare10 + ",[[5,5],[15,5],[15,8],[5,8],[5,5]]]", "1. delik dış ring'i kesiyor"},
      {"[[[5,5],[6,6]],[[0,0],[1,0],[0,1],[0,0]]]",
       "hole 1 lies partly or wholly outside the outer ring"},
      {"[" + kSquare10 + ",[[1,1],[4,1],[4,4],[1,4],[1,1]],[[3,3],[6,3],[6,6],[3,6],[3,3]]]",
       "1. ve 2. delikler birbirini kesiyor"},
      {"[" + kSquare10 + ",[[1,1],[8,1],[8,8],[1,8],[1,1]],[[3,3],[5,3],[5,5],[3,5],[3,3]]]",
       "1. ve 2. delikler iç içe"},
      // Holes 1-2, 1-3 and 2-3 each touch once: the pair (2, 3) closes the chain.
      {"[[[0,0],[100,0],[100,100],[0,100],[0,0]],[[10,10],[20,10],[15,20],[10,10]],"
       "[[20,10],[30,10],[25,20],[20,10]],[[15,20],[25,20],[20,30],[15,20]]]",
       "ring temasları çevrim oluşturuyor (2. delik ile 3. delik teması zinciri kapatıyor) — iç "
       "kısım bölünüyor"},
      // Rings that are not arrays of two or more elements are skipped and
      // get no number; positions that are not two numbers are skipped.
      {"[5,[[0,0]]," + kSquare10 + ",[[1,1],[\"a\",2],[3,1],[2,2],[1,1]]]", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(reason(c.rings), c.reason) << c.rings;
}

TEST(PolygonRings, ClosureIsCheckedUntilTheFirstOpenRing) {
  EXPECT_EQ(codes(check("[[[0,0],[0.1,0],[0.1,0.1],[0,0.1],[1e-9,1e-9]]]").notices),
            std::vector<std::string>{});

  // Both rings are open; only the first is reported.
  const Checked open =
      check("[[[0,0],[0.1,0],[0.1,0.1],[0,0.1],[2e-8,0]],[[0.02,0.02],[0.04,0.02],[0.03,0.03]]]");
  ASSERT_EQ(codes(open.notices), std::vector<std::string>{"LOC_004"});
  const Notice& n = open.notices[0];
  EXPECT_EQ(n.id, "k1/LOC_004#1");
  EXPECT_EQ(n.entity_type, gtfs_core::EntityType::File);
  EXPECT_EQ(n.entity_id, "locations.geojson");
  EXPECT_EQ(n.file, "locations.geojson");
  EXPECT_EQ(n.line, 3u);
  EXPECT_EQ(n.field, "coordinates");
  EXPECT_EQ(n.observed_value, std::nullopt);
  EXPECT_EQ(n.message,
            "'locations.geojson' özellik 3 Polygon ring'i kapalı değil — ilk nokta [0,0] son nokta "
            "[0.00000002,0] ile eşleşmiyor.");
  EXPECT_EQ(n.remediation, "GeoJSON Polygon ring'inin ilk ve son koordinatı aynı olmalıdır.");

  // A ring whose last element is not a position is not checked; the next one is.
  const Checked skipped =
      check("[[[0,0],[0.1,0],[0.1,0.1],null],[[0.5,0.5],[0.6,0.5],[0.6,0.6],[0.5,0.6]]]");
  ASSERT_FALSE(skipped.notices.empty());
  EXPECT_EQ(skipped.notices[0].rule_id, "LOC_004");
  EXPECT_NE(skipped.notices[0].message.find("ilk nokta [0.5,0.5] son nokta [0.5,0.6]"),
            std::string::npos);
}

TEST(PolygonRings, AreaOfTheZone) {
  const struct {
    std::string rings;
    std::string observed;  // "" when no LOC_006
  } cases[] = {
      {"[[[0,0],[1,0],[1,1],[0,1],[0,0]]]", "12309km²"},
      {"[[[0,60],[1,60],[1,61],[0,61],[0,60]]]", "6080km²"},
      {"[[[0,0],[0.2,0],[0.2,0.2],[0,0.2],[0,0]]]", ""},
      // A hole larger than the outer ring leaves area 0.
      {"[[[0,0],[1,0],[1,1],[0,1],[0,0]],[[0,0],[3,0],[3,3],[0,3],[0,0]]]", ""},
      // Two positions in all, whatever their extent.
      {"[[[0,0],[50,50]]]", ""},
  };
  for (const auto& c : cases) {
    std::string observed;
    for (const Notice& n : check(c.rings).notices) {
      if (n.rule_id == "LOC_006") observed = n.observed_value.value_or("?");
    }
    EXPECT_EQ(observed, c.observed) << c.rings;
  }
  const Checked big = check("[[[0,0],[1,0],[1,1],[0,1],[0,0]]]");
  ASSERT_EQ(big.notices.size(), 1u);
  EXPECT_EQ(
      big.notices[0].message,
      "'locations.geojson' özellik 3 Polygon alanı çok büyük (~12309km²) — GTFS Flex bölgesi için "
      "gerçekçi değil.");
}

TEST(PolygonRings, NoticesComeInOrderWithConsecutiveNumbers) {
  // Open, self-crossing and large: LOC_004, LOC_011, LOC_006.
  const Checked c = check("[[[0,0],[2,2],[2,0],[0,2],[0.5,0]]]");
  EXPECT_EQ(codes(c.notices), (std::vector<std::string>{"LOC_004", "LOC_011", "LOC_006"}));
  EXPECT_EQ(c.notices[1].id, "k1/LOC_011#2");
  EXPECT_EQ(
      c.notices[1].message,
      "'locations.geojson' özellik 3 poligonu OpenGIS Simple Features 6.1.11'e göre geçersiz: "
      "dış ring kendini kesiyor.");
  EXPECT_EQ(c.counter, 3u);
}

TEST(PolygonRings, KeepsTheOuterRingAndItsBox) {
  const Checked c = check("[[[1,2,99],[3,2],[3,5],[1,2]],[[2,3],[2.5,3],[2.5,3.5],[2,3]]]");
  ASSERT_EQ(c.geometry.rings.size(), 1u);
  ASSERT_EQ(c.geometry.rings[0].size(), 4u);  // closing point kept, altitude dropped
  EXPECT_EQ(c.geometry.rings[0][2].x, 3.0);
  EXPECT_EQ(c.geometry.rings[0][2].y, 5.0);
  EXPECT_EQ(c.geometry.min_lon, 1.0);
  EXPECT_EQ(c.geometry.max_lon, 3.0);
  EXPECT_EQ(c.geometry.min_lat, 2.0);
  EXPECT_EQ(c.geometry.max_lat, 5.0);

  // An outer ring without positions still adds an (empty) ring; no ring adds nothing.
  EXPECT_EQ(check("[[\"a\",\"b\"]]").geometry.rings.size(), 1u);
  EXPECT_TRUE(check("[[\"a\",\"b\"]]").geometry.rings[0].empty());
  EXPECT_TRUE(check("[]").geometry.rings.empty());
  EXPECT_TRUE(check("[[[0,0]], 7]").geometry.rings.empty());
}

}  // namespace
