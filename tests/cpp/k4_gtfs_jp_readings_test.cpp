// Kana readings of names, translations of source values, and the ja-Hrkt rows.
#include <gtest/gtest.h>

#include "k4_gtfs_jp_support.hpp"

using namespace k4_records_support;
using Strings = std::vector<std::string>;

namespace {

// Adds a stop with an empty zone and the given location_type, then sets its name.
void named_stop(k2::EntityRecords& r, std::string id, std::string name, Opt location_type = "0") {
  stop(r, id, "", location_type);
  r.stops.back().stop_name = std::move(name);
}

Strings ids(const Notices& out) {
  Strings s;
  for (const auto& n : out) s.push_back(n.entity_id.value_or("<none>"));
  return s;
}

}  // namespace

TEST(K4GtfsJpReadings, NamesInJapaneseNeedAKanaReading) {
  auto r = clean_jp_feed();
  // This row covers S3 by field value; its language "JA-HRKT" still counts, since S3 is not
  // reported.
  r.translations.push_back(translation("stops", "stop_name", "JA-HRKT", "えき", {}, {}, "新宿駅"));
  r.translations.push_back(translation("Stops", "stop_name", "ja-Hrkt", "しぶや", "S4"));
  named_stop(r, "S2", "東京駅", "+1");        // covered by record id? no: S2 has no row
  named_stop(r, "S3", "新宿駅", " 0 ");       // covered by field value
  named_stop(r, "S4", "渋谷");                // table name compares exactly
  named_stop(r, "S5", "Ueno");                // no Japanese script
  named_stop(r, "S6", "品川", "2");           // not a stop or station
  named_stop(r, "S7", "上野", std::nullopt);  // no location_type column
  r.translations.push_back(translation("stops", "stop_name", "ja-Hrkt", "とうきょう", "S2"));
  const auto stops = only(run_jp(r, Profile::V3), "JPN_001");
  // S5 has no Japanese script, S6's type 2 is out of scope, and S2 and S3 are covered. A missing
  // location_type does not exempt S7.
  EXPECT_EQ(ids(stops), (Strings{"S4", "S7"}));
  EXPECT_EQ(stops[0].message,
            "'S4' durağının adı ('渋谷') için kana (ja-Hrkt) okuması eksik — GTFS-JP'de zorunlu.");
  EXPECT_EQ(stops[0].expected_value, "ja-Hrkt");
  EXPECT_EQ(stops[0].observed_value, std::nullopt);

  auto routes = clean_jp_feed();
  route(routes, "R1", "1234567890123");
  routes.routes[0].route_long_name = "東京線";
  routes.routes[0].route_short_name = "東";
  // Under V4 both route names are reported, long name first.
  const auto v4 = only(run_jp(routes, Profile::V4), "JPN_008");
  ASSERT_EQ(v4.size(), 2u);
  EXPECT_EQ(v4[0].field, "route_long_name");
  EXPECT_EQ(v4[1].field, "route_short_name");
  EXPECT_EQ(v4[0].message,
            "'R1' hattının route_long_name değeri ('東京線') için kana (ja-Hrkt) okuması "
            "eksik — seçilen GTFS-JP profilinde önerilen.");

  auto trips = clean_jp_feed();
  trip(trips, "T1", "").trip_headsign_idx = intern(trips.trip_intern.trip_headsign_pool, "渋谷");
  // The trips share a headsign, but only T2 has a record-id row, so T1 is still reported.
  trip(trips, "T2", "").trip_headsign_idx = intern(trips.trip_intern.trip_headsign_pool, "渋谷");
  trips.translations.push_back(translation("trips", "trip_headsign", "ja-Hrkt", "しぶや", "T2"));
  const auto headsigns = only(run_jp(trips, Profile::V3), "JPN_009");
  EXPECT_EQ(ids(headsigns), Strings{"T1"});
  EXPECT_EQ(headsigns[0].message,
            "'T1' seferinin trip_headsign'ı ('渋谷') için kana (ja-Hrkt) okuması "
            "eksik — seçilen GTFS-JP profilinde zorunlu.");

  auto agencies = clean_jp_feed();
  agency(agencies, {}, "都バス");
  agencies.routes.clear();
  const auto agency_notes = only(run_jp(agencies, Profile::Auto), "JPN_010");
  ASSERT_EQ(agency_notes.size(), 1u);
  // With no agency_id the notice's entity id is the agency name.
  EXPECT_EQ(agency_notes[0].entity_id, "都バス");
  EXPECT_EQ(agency_notes[0].message,
            "'都バス' işleticisinin adı için kana (ja-Hrkt) okuması eksik — "
            "seçilen GTFS-JP profilinde beklenen.");
  agencies.translations.push_back(
      translation("agency", "agency_name", "ja-Hrkt", "とばす", {}, {}, "都バス"));
  // A field-value row for the name clears the Auto notice.
  EXPECT_TRUE(only(run_jp(agencies, Profile::Auto), "JPN_010").empty());
}

TEST(K4GtfsJpReadings, NoReadingIsMissingWhileTranslationsFailedToLoad) {
  auto r = clean_jp_feed();
  r.translations.clear();
  named_stop(r, "S2", "東京駅");
  // An empty translations table gives JPN_001 for S2; once translations.txt is unavailable only
  // JPN_004 remains.
  EXPECT_EQ(codes(run_jp(r, Profile::Auto)), (Strings{"JPN_001", "JPN_004"}));
  EXPECT_EQ(
      codes(run_jp(r, Profile::Auto, {.present = nullptr, .unavailable = {"translations.txt"}})),
      Strings{"JPN_004"});
}

TEST(K4GtfsJpReadings, UntranslatedSourceValuesAreGroupedPerValue) {
  auto r = clean_jp_feed();
  for (const auto* t : {"T1", "T2", "T3"}) {
    trip(r, t, "");
    stop_times(r, t, {{"S1"}, {"S1"}, {"S1"}, {"S1"}});
  }
  // All twelve rows share one headsign, so they merge into one notice.
  for (std::uint32_t row = 2; row < 14; ++row) r.stop_times_index.headsigns[row] = "渋谷";
  r.feed_info[0].feed_publisher_name = "東京交通";
  r.translations.push_back(
      translation("feed_info", "feed_publisher_name", "ja-Hrkt", "とうきょうこうつう", "any"));
  const auto out = run_jp(r, Profile::V3);
  const auto both = only(out, "JPN_028");
  ASSERT_EQ(both.size(), 1u);
  const auto& n = both[0];
  EXPECT_EQ(detail(n, "message_variant"), "aggregate_both");
  EXPECT_EQ(n.observed_value, "渋谷");
  EXPECT_EQ(n.expected_value, "ja-Hrkt,ja");
  EXPECT_EQ(n.file, "stop_times.txt");
  EXPECT_EQ(n.line, 2u);
  // The count covers all twelve rows, while the examples stop at five, in line order.
  EXPECT_EQ(detail(n, "affected_records"), "12");
  EXPECT_EQ(detail(n, "example_record_ids"),
            "trip_id=T1,stop_sequence=1 (line=2); trip_id=T1,stop_sequence=2 (line=3); "
            "trip_id=T1,stop_sequence=3 (line=4); trip_id=T1,stop_sequence=4 (line=5); "
            "trip_id=T2,stop_sequence=1 (line=6)");
  // Both languages are missing, so missing_languages matches the expected value.
  EXPECT_EQ(detail(n, "missing_languages"), "ja-Hrkt,ja");
  EXPECT_EQ(detail(n, "table_name"), "stop_times");
  EXPECT_EQ(detail(n, "jp_profile"), "v3");

  // The publisher name is covered in ja-Hrkt by any feed_info translation: only ja is missing.
  const auto ja = only(out, "JPN_030");
  ASSERT_EQ(ja.size(), 1u);
  EXPECT_EQ(ja[0].file, "feed_info.txt");
  EXPECT_EQ(ja[0].message,
            "GTFS-JP V3: feed_info.feed_publisher_name = '東京交通' için zorunlu language=ja "
            "çevirisi eksik — 1 satırı etkiliyor. Örnekler: line=2.");
  EXPECT_EQ(detail(ja[0], "missing_languages"), "ja");
  // Key order puts feed_info before stop_times.
  EXPECT_LT(std::find_if(out.begin(), out.end(), [](auto& x) { return x.rule_id == "JPN_030"; }),
            std::find_if(out.begin(), out.end(), [](auto& x) { return x.rule_id == "JPN_028"; }));

  // Under v4 only the ja-Hrkt reading of stop headsigns is asked for, by record with its sequence.
  r.translations.push_back(
      translation("stop_times", "stop_headsign", "ja-Hrkt", "しぶや", "T1", "1"));
  r.translations.push_back(
      translation("stop_times", "stop_headsign", "ja-Hrkt", "しぶや", "T1", "02"));
  const auto v4 = only(run_jp(r, Profile::V4), "JPN_029");
  ASSERT_EQ(v4.size(), 1u);
  EXPECT_EQ(detail(v4[0], "affected_records"), "11");
  EXPECT_EQ(v4[0].line, 3u);
  EXPECT_EQ(detail(v4[0], "missing_languages"), "<absent>");
}

TEST(K4GtfsJpReadings, KanaRowsMustPointAtRealRecordsAndFields) {
  auto r = clean_jp_feed();
  trip(r, "T1", "");
  stop_times(r, "T1", {{"S1"}, {"S1"}, {"S1"}});
  struct Case {
    k2::translations::TranslationRecord row;
    bool auto_ok;
    bool v4_ok;
  };
  // Unknown tables and service_id rows on calendar pass. Unknown fields, unknown record ids and a
  // record id on feed_info fail. " NONE " passes Auto but not V4. A sub id must name an existing
  // stop_sequence of T1: "+3" passes, while "4", "-3", the u32 maximum and a sub id without a
  // record id fail. Rows in language "ja" are not checked.
  const std::vector<Case> cases = {
      {translation("stations", "x", "ja-Hrkt", "え", "S9"), true, true},
      {translation("stops", "stop_colour", "ja-Hrkt", "え", "S1"), false, false},
      {translation("stops", "stop_lat", "ja-Hrkt", "え", "S1"), true, true},
      {translation("stops", "stop_name", "ja-Hrkt", "え", "S9"), false, false},
      {translation("calendar", "service_id", "ja-Hrkt", "え", "anything"), true, true},
      {translation("feed_info", "feed_publisher_name", "ja-Hrkt", "え", "x"), false, false},
      {translation("stops", "stop_name", "ja-Hrkt", "え", "S1", " NONE "), true, false},
      {translation("stops", "stop_name", "ja-Hrkt", "え", "S1", "x"), false, false},
      {translation("stop_times", "stop_headsign", "ja-Hrkt", "え", "T1", "+3"), true, true},
      {translation("stop_times", "stop_headsign", "ja-Hrkt", "え", "T1", "4"), false, false},
      {translation("stop_times", "stop_headsign", "ja-Hrkt", "え", "T1", "-3"), false, false},
      {translation("stop_times", "stop_headsign", "ja-Hrkt", "え", "T1", "4294967295"), false,
       false},
      {translation("stop_times", "stop_headsign", "ja-Hrkt", "え", {}, "3"), false, false},
      {translation("stops", "stop_colour", "ja", "x", "S1"), true, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each case runs alone on its own copy.
    auto feed = r;
    feed.translations = {cases[i].row};
    EXPECT_EQ(only(run_jp(feed, Profile::Auto), "JPN_019").empty(), cases[i].auto_ok) << i;
    EXPECT_EQ(only(run_jp(feed, Profile::V4), "JPN_019").empty(), cases[i].v4_ok) << i;
  }
  auto feed = r;
  feed.translations = {translation("stops", "stop_name", "ja-Hrkt", "え", "S9")};
  const auto n = only(run_jp(feed, Profile::V3), "JPN_019");
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].observed_value, "S9");
  // The field names the three columns checked together.
  EXPECT_EQ(n[0].field, "record_id|record_sub_id|field_name");
}

TEST(K4GtfsJpReadings, KanaReadingsMustBeFilledConsistentAndInKana) {
  auto r = clean_jp_feed();
  r.translations.clear();
  const Strings readings = {"とうきょう", "トウキョウ", "とうきょう", "ひがし",
                            " ",          "東京",       "ﾄｳｷｮｳ",      "とうきょう "};
  for (std::size_t i = 0; i < readings.size(); ++i)
    r.translations.push_back(
        translation("stops", "stop_name", "ja-Hrkt", readings[i], "S1", {}, {}, i + 2));
  const auto out = only(run_jp(r, Profile::Auto), "JPN_021");
  Strings seen;
  for (const auto& n : out)
    seen.push_back(std::to_string(*n.line) + ":" + std::string(*n.expected_value));
  EXPECT_EQ(seen, (Strings{"3:とうきょう", "5:とうきょう", "6:dolu Japonca kana", "7:とうきょう",
                           "7:Hiragana/Katakana", "8:とうきょう", "9:とうきょう"}));
  EXPECT_EQ(out[0].message, "Aynı ja-Hrkt çeviri hedefi ilk satır 2 ile çelişiyor.");
}
