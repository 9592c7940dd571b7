/*
 * Checks the detection of Japanese feeds and the readers of the Japanese extension files. Each
 * detection case fills an empty EntityRecords through its own lambda, and the detector runs with
 * the second argument false, so the records alone decide the result. The reader tests build
 * RawFile tables from literal cells, each with an explicit record number. That lets them check
 * that each record keeps the number the archive stage gave it. They also check which fields are
 * trimmed, when a blank field becomes nullopt, and what a missing column or a short row gives.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/k2/gtfs_jp/gtfs_jp_detect.hpp"
#include "pipeline/k2/gtfs_jp/gtfs_jp_files.hpp"

using gtfs_pipeline::k1_parse::RawFile;
using gtfs_pipeline::k2::detect_gtfs_jp;
using gtfs_pipeline::k2::EntityRecords;
using namespace gtfs_pipeline::k2::gtfs_jp;

namespace {

// Rows with the record numbers the archive stage kept (gaps where it dropped
// records). Cells are literals, so they outlive the table.
RawFile file_with_lines(
    std::vector<std::string> headers,
    const std::vector<std::pair<std::vector<std::string_view>, std::uint64_t>>& rows) {
  // Rows are pushed with their record numbers rather than positions, so a test can leave gaps. The
  // cells are string_views, which is why the literals must outlive the table.
  RawFile f;
  f.headers = std::move(headers);
  for (const auto& [cells, line] : rows) f.rows.push_back(cells, line);
  return f;
}

// Each record builder sets just the fields named by its parameters and leaves every other field at
// its default.
gtfs_pipeline::k2::agency::AgencyRecord agency(std::string name, std::string tz,
                                               std::optional<std::string> lang) {
  gtfs_pipeline::k2::agency::AgencyRecord a;
  a.agency_name = std::move(name);
  a.agency_timezone = std::move(tz);
  a.agency_lang = std::move(lang);
  return a;
}

gtfs_pipeline::k2::feed_info::FeedInfoRecord feed_lang(std::string lang) {
  gtfs_pipeline::k2::feed_info::FeedInfoRecord f;
  f.feed_lang = std::move(lang);
  return f;
}

gtfs_pipeline::k2::stops::StopRecord stop(std::optional<std::string> name) {
  gtfs_pipeline::k2::stops::StopRecord s;
  s.stop_name = std::move(name);
  return s;
}

gtfs_pipeline::k2::translations::TranslationRecord translation(std::string language) {
  gtfs_pipeline::k2::translations::TranslationRecord t;
  t.language = std::move(language);
  return t;
}

}  // namespace

// Each case targets one clause. feed_lang "JA-jp" counts but "jpn" does not. A translation in
// "ja-HRKT" counts but plain "ja" does not. An agency needs both a "ja" language and the Tokyo
// zone, in any letter case. A name counts only if it holds kana, so ideographs alone or Latin
// letters give false.
TEST(GtfsJp, DetectionClauses) {
  struct Case {
    const char* name;
    std::function<void(EntityRecords&)> fill;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"nothing", [](EntityRecords&) {}, false},
      {"jp_signal", [](EntityRecords& r) { r.jp_signal = true; }, true},
      {"feed_lang JA-jp", [](EntityRecords& r) { r.feed_info = {feed_lang("JA-jp")}; }, true},
      {"feed_lang jpn", [](EntityRecords& r) { r.feed_info = {feed_lang("jpn")}; }, false},
      {"only the first feed_info counts",
       [](EntityRecords& r) {
         // The second record says "ja", but only the first feed_info record is looked at, so the
         // result is false.
         r.feed_info = {feed_lang("en"), feed_lang("ja")};
       },
       false},
      {"translation ja-HRKT", [](EntityRecords& r) { r.translations = {translation("ja-HRKT")}; },
       true},
      {"translation ja", [](EntityRecords& r) { r.translations = {translation("ja")}; }, false},
      {"agency ja in asia/tokyo",
       [](EntityRecords& r) { r.agency = {agency("Bus", "asia/tokyo", "ja")}; }, true},
      {"agency ja in Asia/Seoul",
       [](EntityRecords& r) { r.agency = {agency("Bus", "Asia/Seoul", "ja")}; }, false},
      {"agency in Asia/Tokyo without a language",
       [](EntityRecords& r) { r.agency = {agency("Bus", "Asia/Tokyo", std::nullopt)}; }, false},
      {"agency name in ideographs only",
       [](EntityRecords& r) { r.agency = {agency("東京都交通局", "", std::nullopt)}; }, false},
      {"agency name with one hiragana",
       [](EntityRecords& r) { r.agency = {agency("東京の交通", "", std::nullopt)}; }, true},
      {"agency name with half-width katakana",
       [](EntityRecords& r) { r.agency = {agency("Bus ｶ", "", std::nullopt)}; }, true},
      {"stop name in katakana",
       [](EntityRecords& r) {
         // A stop with no name comes first, to show that later records are still searched.
         r.stops = {stop(std::nullopt), stop("バス停")};
       },
       true},
      {"stop name in Latin letters", [](EntityRecords& r) { r.stops = {stop("Central")}; }, false},
  };
  // SCOPED_TRACE attaches the case name to any failure inside the loop, so a failing clause can be
  // identified.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EntityRecords records;
    c.fill(records);
    EXPECT_EQ(detect_gtfs_jp(records, false), c.expected);
  }
  // With the second argument true, detection succeeds even when every table is empty.
  EXPECT_TRUE(detect_gtfs_jp(EntityRecords(), true));
}

// Each true case sits on an edge of a kana range: U+3040, U+30FF, U+FF66 and U+FF9F. Each code
// point in the false case lies just outside one of those edges.
TEST(GtfsJp, KanaRanges) {
  EXPECT_TRUE(has_kana("\u3040"));
  EXPECT_TRUE(has_kana("x\u30FF"));
  EXPECT_TRUE(has_kana("\uFF66"));
  EXPECT_TRUE(has_kana("\uFF9F"));
  EXPECT_FALSE(has_kana("\u303F\u3100\uFF65\uFFA0"));
  EXPECT_FALSE(has_kana("\xE3\x81"));  // cut UTF-8 sequence
}

// Agency and office ids keep their surrounding spaces, and an all-blank agency_id becomes nullopt.
// office_name is trimmed, and a blank office_name becomes nullopt. A missing office_id column
// gives an empty string, not nullopt.
TEST(GtfsJp, AgencyAndOfficeKeepIdentifiersAsWritten) {
  const RawFile agency_jp =
      file_with_lines({"agency_id", "agency_official_name"}, {{{" A1 ", "x"}, 2}, {{"  "}, 5}});
  const auto agencies = read_agency_jp(agency_jp);
  ASSERT_EQ(agencies.size(), 2u);
  EXPECT_EQ(agencies[0].agency_id, " A1 ");
  EXPECT_EQ(agencies[0].line, 2u);
  EXPECT_EQ(agencies[0].row_map.at("agency_official_name"), "x");
  EXPECT_EQ(agencies[1].agency_id, std::nullopt);
  EXPECT_EQ(agencies[1].line, 5u);  // the kept record number, not index + 2

  const RawFile office_jp =
      file_with_lines({"office_id", "office_name"}, {{{" O1 ", "   "}, 2}, {{"O2", " Kita "}, 4}});
  const auto offices = read_office_jp(office_jp);
  ASSERT_EQ(offices.size(), 2u);
  EXPECT_EQ(offices[0].office_id, " O1 ");
  EXPECT_EQ(offices[0].office_name, std::nullopt);
  EXPECT_EQ(offices[1].office_name, "Kita");
  EXPECT_EQ(offices[1].line, 4u);

  const RawFile no_id = file_with_lines({"office_name"}, {{{"N"}, 2}});
  EXPECT_EQ(read_office_jp(no_id).at(0).office_id, "");
}

// Every pattern field is trimmed, and an all-blank one becomes nullopt. For routes, a missing
// route_id column gives an empty id. A row with no cells gives nullopt for origin_stop and
// via_stop.
TEST(GtfsJp, PatternAndRouteRecordsAreTrimmed) {
  const RawFile pattern_jp = file_with_lines(
      {"jp_pattern_id", "route_update_date", "origin_stop", "via_stop", "destination_stop"},
      {{{" P1 ", " 20240401 ", "  ", "Naka", " Kita "}, 3}});
  const auto patterns = read_pattern_jp(pattern_jp);
  ASSERT_EQ(patterns.size(), 1u);
  EXPECT_EQ(patterns[0].jp_pattern_id, "P1");
  EXPECT_EQ(patterns[0].route_update_date, "20240401");
  EXPECT_EQ(patterns[0].origin_stop, std::nullopt);
  EXPECT_EQ(patterns[0].via_stop, "Naka");
  EXPECT_EQ(patterns[0].destination_stop, "Kita");
  EXPECT_EQ(patterns[0].line, 3u);

  const RawFile routes_jp = file_with_lines({"origin_stop"}, {{{"A"}, 2}, {{}, 3}});
  const auto routes = read_routes_jp(routes_jp);
  ASSERT_EQ(routes.size(), 2u);
  EXPECT_EQ(routes[0].route_id, "");  // no route_id column
  EXPECT_EQ(routes[0].origin_stop, "A");
  EXPECT_EQ(routes[1].origin_stop, std::nullopt);  // short row
  EXPECT_EQ(routes[1].via_stop, std::nullopt);

  // A header with no rows reads to an empty list.
  EXPECT_TRUE(read_pattern_jp(file_with_lines({"jp_pattern_id"}, {})).empty());
}
