/*
 * Exercises validation of a locations.geojson document. Each test feeds JSON text through
 * validate_locations_geojson and checks its usable flag, the notices it adds, the location ids it
 * collects and the geometries it stores. Notice ids draw on a counter the caller passes in and
 * gets back, so numbering continues across calls. Helpers wrap feature text in a FeatureCollection
 * and build a square zone feature whose id member is spliced in raw.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/k1_parse/geojson/locations_geojson.hpp"

namespace {

using namespace gtfs_pipeline::k1_parse;
using gtfs_core::Notice;

// Everything one validation call writes to. counter starts at the value given to validate and ends
// at the last notice number used.
struct Validated {
  bool usable = false;
  std::vector<Notice> notices;
  LocationIds ids;
  LocationGeometries geometries;
  std::uint32_t counter = 0;
};

Validated validate(const std::string& text, std::uint32_t counter = 0) {
  Validated v;
  v.counter = counter;
  v.usable = validate_locations_geojson(text, "locations.geojson", v.notices, v.counter, v.ids,
                                        v.geometries);
  return v;
}

// "CODE line field=observed" per notice, in order.
std::vector<std::string> summary(const std::vector<Notice>& notices) {
  std::vector<std::string> out;
  for (const Notice& n : notices) {
    out.push_back(std::string(n.rule_id) + " " + (n.line ? std::to_string(*n.line) : "-") + " " +
                  n.field.value_or("-") + "=" + n.observed_value.value_or("-"));
  }
  return out;
}

std::string collection(const std::string& features) {
  return R"({"type":"FeatureCollection","features":[)" + features + "]}";
}

// A small valid zone (about 123 km²) with the given id member text.
std::string zone(const std::string& id_member, double x = 0.0) {
  // id_member is inserted as is before "properties", so it must be empty or end in a comma. The
  // square spans x to x+0.1 in longitude and 0 to 0.1 in latitude, closed back at its first
  // corner.
  const std::string a = std::to_string(x);
  const std::string b = std::to_string(x + 0.1);
  return R"({"type":"Feature",)" + id_member +
         R"("properties":{},"geometry":{"type":"Polygon","coordinates":[[[)" + a + ",0],[" + b +
         ",0],[" + b + ",0.1],[" + a + ",0.1],[" + a + ",0]]]}}";
}

// Each case ends validation with exactly one file-level notice, an unusable result and no ids.
TEST(LocationsGeojson, DocumentLevelFailuresEndTheFile) {
  const struct {
    std::string text;
    std::string summary;
    std::string message;
  } cases[] = {
      {"{\"type\":\"Feature\xff\"}", "ARC_002 - -=-",
       "'locations.geojson' UTF-8 kodlamasıyla okunamıyor."},
      {"", "LOC_012 - -=EOF while parsing a value at line 1 column 0",
       "'locations.geojson' geçerli bir GeoJSON belgesi değil: EOF while parsing a value at line 1 "
       "column 0"},
      {"\xEF\xBB\xBF{}", "LOC_012 - -=expected value at line 1 column 1", ""},
      {"[]", "LOC_012 - type=-",
       "'locations.geojson' kök tipi 'FeatureCollection' olmalıdır; bulundu: 'yok'."},
      {R"({"type":"Feature"})", "LOC_012 - type=Feature",
       "'locations.geojson' kök tipi 'FeatureCollection' olmalıdır; bulundu: 'Feature'."},
      {R"({"type":"FeatureCollection","features":{}})", "LOC_012 - features=-",
       "'locations.geojson' için 'features' dizisi eksik veya geçersiz."},
      {R"({"type":"FeatureCollection"})", "LOC_012 - features=-", ""},
      {R"({"type":"FeatureCollection","features":[]})", "LOC_005 - features=-",
       "'locations.geojson' FeatureCollection'ı boş — hiç feature yok."},
  };
  // A leading BOM is not skipped, so the parser fails at column 1. A non-object root, a wrong root
  // type, missing or non-array features and an empty feature list each end the file. An empty
  // expected message means that case's text is not checked.
  for (const auto& c : cases) {
    const Validated v = validate(c.text);
    EXPECT_FALSE(v.usable) << c.text;
    ASSERT_EQ(summary(v.notices), std::vector<std::string>{c.summary}) << c.text;
    if (!c.message.empty()) {
      EXPECT_EQ(v.notices[0].message, c.message);
    }
    EXPECT_EQ(v.notices[0].entity_type, gtfs_core::EntityType::File);
    EXPECT_EQ(v.notices[0].entity_id, "locations.geojson");
    EXPECT_TRUE(v.ids.empty());
  }
}

// Three features with id "A", then the number 7 and the string "7".
TEST(LocationsGeojson, DuplicateIdsAreReportedAgainstTheFirst) {
  const Validated v = validate(collection(zone(R"("id":"A",)") + "," + zone(R"("id":"A",)", 1) +
                                          "," + zone(R"("id":"A",)", 2) + "," +
                                          zone(R"("id":7,)", 3) + "," + zone(R"("id":"7",)", 4)));
  // Only feature 2's repeat is kept, against feature 1. Feature 3's repeat still takes notice
  // number 2, so the counter ends at 2. The number 7 and the string "7" share the id text "7"
  // without adding a finding.
  EXPECT_TRUE(v.usable);
  // Only the first repeat is kept (dedup keeps one per file); the second
  // takes its number.
  EXPECT_EQ(summary(v.notices), (std::vector<std::string>{"LOC_007 2 id=\"A\""}));
  EXPECT_EQ(
      v.notices[0].message,
      "'locations.geojson' özellik 1 ve 2 aynı 'id' değerine sahip (\"A\") — GTFS Flex referansı "
      "belirsizleşir.");
  EXPECT_EQ(v.counter, 2u);
  // The ids compare equal to the sorted pair, "7" before "A".
  EXPECT_EQ(v.ids, (LocationIds{"7", "A"}));
  // The string "7" came later and replaced the geometry of the number 7.
  ASSERT_EQ(v.geometries.count("7"), 1u);
  EXPECT_EQ(v.geometries.at("7").min_lon, 4.0);
  // The last "A" feature, at x = 2, supplied the stored geometry.
  EXPECT_EQ(v.geometries.at("A").min_lon, 2.0);
}

TEST(LocationsGeojson, FeatureStructureFindings) {
  // A bare string fails all four checks: type, properties, id and geometry. Type and geometry type
  // must match with exact case, properties must be an object, and a null geometry counts as
  // missing. A null id still counts as an id, so the last case raises only the coordinates
  // finding.
  const struct {
    std::string feature;
    std::vector<std::string> summary;
  } cases[] = {
      {R"("text")",
       {"LOC_008 1 type=-", "LOC_009 1 properties=-", "LOC_003 1 id=-", "LOC_002 1 geometry=-"}},
      {R"({"type":"feature","id":"b","properties":[],"geometry":null})",
       {"LOC_008 1 type=feature", "LOC_009 1 properties=-", "LOC_002 1 geometry=-"}},
      {R"({"type":"Feature","id":"c","properties":{},"geometry":5})",
       {"LOC_001 1 geometry.type=-"}},
      {R"({"type":"Feature","id":"d","properties":{},"geometry":{"type":"Point","coordinates":[1,2]}})",
       {"LOC_001 1 geometry.type=Point"}},
      {R"({"type":"Feature","id":"e","properties":{},"geometry":{"type":"polygon","coordinates":[]}})",
       {"LOC_001 1 geometry.type=polygon"}},
      {R"({"type":"Feature","id":"f","properties":{},"geometry":{"type":"MultiPolygon"}})",
       {"LOC_010 1 coordinates=-"}},
      {R"({"type":"Feature","id":null,"properties":{},"geometry":{"type":"Polygon","coordinates":{}}})",
       {"LOC_010 1 coordinates=-"}},
  };
  // Every case leaves the file unusable, since no feature yields a polygon.
  for (const auto& c : cases) {
    const Validated v = validate(collection(c.feature));
    EXPECT_FALSE(v.usable) << c.feature;
    EXPECT_EQ(summary(v.notices), c.summary) << c.feature;
  }
  EXPECT_EQ(validate(collection(cases[3].feature)).notices[0].message,
            "'locations.geojson' özellik 1 geçersiz geometri tipi: 'Point'. GTFS Flex yalnızca "
            "Polygon ve "
            "MultiPolygon destekler.");
  EXPECT_EQ(validate(collection(cases[5].feature)).notices[0].message,
            "'locations.geojson' özellik 1 için geometry 'coordinates' eksik veya dizi değil.");
}

TEST(LocationsGeojson, OnlyTheFirstFindingOfARulePerFileIsKept) {
  // Dedup keeps one notice per rule and file, the one of the lowest feature
  // number: later ones are numbered but not kept.
  std::string features;
  // The first three features lack properties and have a null geometry; the fourth, added below,
  // has a Point.
  for (const char* id : {"a", "b", "c"}) {
    if (!features.empty()) features += ",";
    features += std::string(R"({"type":"Feature","id":")") + id + R"(","geometry":null})";
  }
  features += R"(,{"type":"Feature","id":"d","properties":{},"geometry":{"type":"Point"}})";
  const Validated v = validate(collection(features));
  EXPECT_EQ(summary(v.notices),
            (std::vector<std::string>{"LOC_009 1 properties=-", "LOC_002 1 geometry=-",
                                      "LOC_001 4 geometry.type=Point"}));
  // Numbers advance per finding, kept or not. Feature 1 takes 1 and 2, features 2 and 3 take 3 to
  // 6 unkept, and the Point on feature 4 takes 7.
  EXPECT_EQ(v.notices[0].id, "k1/LOC_009#1");
  EXPECT_EQ(v.notices[1].id, "k1/LOC_002#2");
  EXPECT_EQ(v.notices[2].id, "k1/LOC_001#7");
  EXPECT_EQ(v.counter, 7u);
  // Every feature with an "id" member has an identifier, null included.
  EXPECT_EQ(v.ids, (LocationIds{"a", "b", "c", "d"}));
}

// Non-string ids become their JSON text. The object is rewritten compactly with its keys sorted,
// so {"b":1,"a":[true]} becomes {"a":[true],"b":1}.
TEST(LocationsGeojson, IdentifierTextOfNonStringIds) {
  const Validated v = validate(collection(zone(R"("id":42,)") + "," + zone(R"("id":1.5,)", 1) +
                                          "," + zone(R"("id":{"b":1,"a":[true]},)", 2)));
  EXPECT_TRUE(v.notices.empty());
  EXPECT_EQ(v.ids, (LocationIds{"1.5", "42", R"({"a":[true],"b":1})"}));
  EXPECT_EQ(v.geometries.size(), 3u);
}

TEST(LocationsGeojson, UsablePolygonsAndGeometry) {
  // Empty coordinates: nothing stored, not usable.
  EXPECT_FALSE(
      validate(
          collection(
              R"({"type":"Feature","id":"z","properties":{},"geometry":{"type":"Polygon","coordinates":[]}})"))
          .usable);

  // A valid polygon without id makes the file usable but adds nothing.
  const Validated anonymous = validate(collection(zone("")));
  EXPECT_TRUE(anonymous.usable);
  EXPECT_EQ(summary(anonymous.notices), std::vector<std::string>{"LOC_003 1 id=-"});
  EXPECT_TRUE(anonymous.ids.empty());
  EXPECT_TRUE(anonymous.geometries.empty());

  // MultiPolygon: one outer ring per polygon, holes dropped, non-arrays skipped.
  const Validated multi = validate(collection(
      R"({"type":"Feature","id":"m","properties":{},"geometry":{"type":"MultiPolygon","coordinates":[)"
      R"([[[0,0],[0.1,0],[0.1,0.1],[0,0],[0,0]],[[0.05,0.02],[0.08,0.02],[0.08,0.05],[0.05,0.02]]],)"
      R"("skip",)"
      R"([[[1,-1],[1.1,-1],[1.1,-0.9],[1,-1]]]]}})"));
  // Of the first polygon only its five-point outer ring stays, the string entry is skipped, and
  // the second polygon adds a four-point ring. The bounds cover both rings: longitude 0 to 1.1,
  // latitude -1 to 0.1.
  EXPECT_TRUE(multi.usable);
  ASSERT_EQ(multi.geometries.count("m"), 1u);
  const LocationGeometry& g = multi.geometries.at("m");
  ASSERT_EQ(g.rings.size(), 2u);
  EXPECT_EQ(g.rings[0].size(), 5u);
  EXPECT_EQ(g.rings[1].size(), 4u);
  EXPECT_EQ(g.min_lon, 0.0);
  EXPECT_EQ(g.max_lon, 1.1);
  EXPECT_EQ(g.min_lat, -1.0);
  EXPECT_EQ(g.max_lat, 0.1);
}

TEST(LocationsGeojson, PolygonFindingsCarryTheFeatureNumberAndTheSharedCounter) {
  // Feature 2 is a bow-tie; feature 3 is a Point; the counter continues from 4.
  const Validated v = validate(
      collection(zone(R"("id":"ok",)") +
                 R"(,{"type":"Feature","id":"bad","properties":{},"geometry":)"
                 R"({"type":"Polygon","coordinates":[[[0,0],[0.1,0.1],[0.1,0],[0,0.1],[0,0]]]}},)" +
                 R"({"type":"Feature","id":"pt","properties":{},"geometry":{"type":"Point"}})"),
      4);
  // The valid "ok" zone keeps the file usable. With the counter starting at 4, the two findings
  // take numbers 5 and 6.
  EXPECT_TRUE(v.usable);
  EXPECT_EQ(summary(v.notices),
            (std::vector<std::string>{"LOC_011 2 coordinates=dış ring kendini kesiyor",
                                      "LOC_001 3 geometry.type=Point"}));
  EXPECT_EQ(v.notices[0].id, "k1/LOC_011#5");
  EXPECT_EQ(v.notices[1].id, "k1/LOC_001#6");
  EXPECT_EQ(v.counter, 6u);
  // An invalid polygon still yields its geometry.
  EXPECT_EQ(v.geometries.count("bad"), 1u);
  // A Point feature stores no geometry.
  EXPECT_EQ(v.geometries.count("pt"), 0u);
}

}  // namespace
