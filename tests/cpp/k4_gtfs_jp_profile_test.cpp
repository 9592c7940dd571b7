// GTFS-JP extension files, profile field rules, fare coverage and fare zones.
#include <gtest/gtest.h>

#include "k4_gtfs_jp_support.hpp"
#include "pipeline/k4_cross_ref/gtfs_jp/gtfs_jp_block.hpp"

using namespace k4_records_support;
using Strings = std::vector<std::string>;
using gtfs_pipeline::k4_cross_ref::valid_gtfs_jp_date;

namespace {

Strings lines_and_observed(const Notices& out) {
  Strings s;
  for (const auto& n : out)
    s.push_back(std::to_string(n.line.value_or(0)) + ":" + n.observed_value.value_or("<none>"));
  return s;
}

// url and phone enter row_map only when given, so an omitted column is missing rather than empty.
k2::office_jp::OfficeJpRecord office(std::string id, std::uint64_t line, Opt url = {},
                                     Opt phone = {}) {
  k2::office_jp::OfficeJpRecord o;
  o.office_id = std::move(id);
  o.office_name = "Office";
  o.row_map["office_id"] = o.office_id;
  if (url) o.row_map["office_url"] = *url;
  if (phone) o.row_map["office_phone"] = *phone;
  o.line = line;
  return o;
}

}  // namespace

// A date is eight ASCII digits naming a real day. Feb 29 passes in 2024, 2000 and 0000 but fails
// in 2100 and 2023. Hyphens, 7 or 9 digits, month 00 or 13, day 00, April 31 and full-width digits
// fail.
TEST(K4GtfsJpFiles, DatesOfRouteUpdates) {
  for (const auto* ok : {"20240229", "20000229", "00000229", "20241231", "99990101"})
    EXPECT_TRUE(valid_gtfs_jp_date(ok)) << ok;
  for (const auto* bad : {"21000229", "20230229", "2024-01-01", "2024011", "202401011", "20240001",
                          "20241301", "20240100", "20240431", "２０２４０１０１"})
    EXPECT_FALSE(valid_gtfs_jp_date(bad)) << bad;
}

TEST(K4GtfsJpFiles, OfficesAndTheirReferences) {
  auto r = clean_jp_feed();
  r.office_jp = {office("O1", 2, "https://example.jp/office", "03-1234-5678"), office(" O2", 5),
                 office("O1", 9, "example.jp", "12"), office("", 10, {}, "+81 (3) 1234")};
  r.office_jp[1].office_name.reset();
  route(r, "R1", "1234567890123");
  r.routes[0].jp_office_id = "O3";
  auto& t = trip(r, "T1", "R1");
  t.jp_office_id_idx = intern(r.trip_intern.jp_office_id_pool, "O2");
  const auto out = run_jp(r, Profile::V3);

  // T1 names "O2", which does not match " O2", and R1 names the undeclared O3. That gives two
  // references, the trips.txt one first.
  const auto refs = only(out, "JPN_002");
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].file, "trips.txt");
  EXPECT_EQ(refs[0].message,
            "'T1' seferindeki jp_office_id ('O2') office_jp.txt'te tanımlı değil.");
  EXPECT_EQ(refs[1].file, "routes.txt");

  // The reported id keeps its leading space.
  EXPECT_EQ(ids_of(only(out, "JPN_005")), Strings{" O2"});
  const auto repeated = only(out, "JPN_014");
  EXPECT_EQ(lines_and_observed(repeated), (Strings{"9:O1", "10:"}));
  EXPECT_EQ(repeated[0].message, "office_id 'O1' tekrarlanıyor (ilk görünüm: satır 2).");
  EXPECT_EQ(lines_and_observed(only(out, "JPN_020")), (Strings{"9:example.jp", "9:12"}));
}

TEST(K4GtfsJpFiles, AgencyPatternAndLegacyRouteFiles) {
  auto r = clean_jp_feed();
  route(r, "R1", "1234567890123");
  // a1 has a blank id and a hyphenated zip; a2 has thirteen digits and a zip padded with spaces.
  auto a1 = agency_jp_row(" ", 2);
  a1.row_map["agency_zip_number"] = "123-4567";
  auto a2 = agency_jp_row("1234567890123", 3);
  a2.row_map["agency_zip_number"] = " 1234567 ";
  r.agency_jp = {a1, a2};
  r.routes_jp = {routes_jp_row("R1", 2), routes_jp_row("R9", 3), routes_jp_row("R9", 4),
                 routes_jp_row("", 5)};
  // P1 carries the impossible date 20230229 and appears twice, one row has no id, and the trip
  // below names P2, which no row declares.
  r.pattern_jp = {pattern_row("P1", 2, "20230229"), pattern_row("P1", 3), pattern_row("", 4)};
  r.pattern_jp_present = true;
  auto& t = trip(r, "T1", "R1");
  t.jp_pattern_id_idx = intern(r.trip_intern.jp_pattern_id_pool, "P2");
  const auto out = run_jp(r, Profile::Auto);
  EXPECT_EQ(codes(out), (Strings{"JPN_003", "JPN_012", "JPN_013", "JPN_015", "JPN_015", "JPN_015",
                                 "JPN_015", "JPN_016", "JPN_017", "JPN_017", "JPN_018"}));
  const auto routes_jp = only(out, "JPN_015");
  EXPECT_EQ(lines_and_observed(routes_jp), (Strings{"3:R9", "4:R9", "4:R9", "5:"}));
  EXPECT_EQ(routes_jp[1].expected_value, "unique");
  // Only the hyphenated zip is reported; the padded seven digits pass.
  EXPECT_EQ(only(out, "JPN_013")[0].observed_value, "123-4567");
  EXPECT_EQ(only(out, "JPN_003")[0].observed_value, " ");

  // Without pattern_jp.txt no trip pattern is examined.
  r.pattern_jp.clear();
  r.pattern_jp_present = false;
  EXPECT_TRUE(only(run_jp(r, Profile::Auto), "JPN_018").empty());
  const gtfs_pipeline::recovery::FileNameSet present{"pattern_jp.txt"};
  // A present set naming pattern_jp.txt brings back the one notice for the trip's P2.
  EXPECT_EQ(only(run_jp(r, Profile::Auto, {.present = &present}), "JPN_018").size(), 1u);
}

TEST(K4GtfsJpProfile, AgencyIdsAndCorporateNumbers) {
  auto r = clean_jp_feed();
  r.agency.clear();
  // Thirteen digits, optionally followed by "_" and more text, pass. A bare trailing "_", twelve
  // digits or full-width digits fail. An agency without an id is added last.
  for (const auto* id : {"1234567890123", "1234567890123_A_b", "1234567890123_", "123456789012",
                         "１２３４５６７８９０１２３"})
    agency(r, std::string(id));
  agency(r, std::nullopt);
  route(r, "R1");
  const auto out = run_jp(r, Profile::V3);
  // One notice on agency.txt counts the id-less agency ("1"), and one on routes.txt is for R1,
  // which names no agency.
  const auto missing = only(out, "JPN_011");
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0].file, "agency.txt");
  EXPECT_EQ(missing[0].observed_value, "1");
  EXPECT_EQ(missing[1].file, "routes.txt");
  EXPECT_EQ(ids_of(only(out, "JPN_032")),
            (Strings{"1234567890123_", "123456789012", "１２３４５６７８９０１２３"}));
  // V4 does not apply JPN_032.
  EXPECT_TRUE(only(run_jp(r, Profile::V4), "JPN_032").empty());
}

TEST(K4GtfsJpProfile, V4RequiredFieldsAreMergedPerFileAndField) {
  auto r = clean_jp_feed();
  r.stops.clear();
  // 120 stops with an empty location_type become 120 candidates for one merged notice.
  for (int i = 0; i < 120; ++i) stop(r, "S" + std::to_string(i), "");
  // Duplicating the agency leaves only the first of two rows without agency_lang.
  r.agency.push_back(r.agency[0]);
  r.agency[0].agency_lang.reset();
  r.feed_info[0].feed_start_date.reset();
  const auto out = only(run_jp(r, Profile::V4), "JPN_022");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].field, "agency_lang");
  EXPECT_EQ(out[0].entity_id, "1234567890123");
  EXPECT_EQ(out[0].line, 2u);
  EXPECT_EQ(out[0].observed_value, "1");
  EXPECT_EQ(out[0].message,
            "GTFS-JP v4'te agency.txt içindeki agency_lang alanı 1 kayıtta eksik veya boş.");
  EXPECT_EQ(detail(out[0], "example_record_ids"), "1234567890123");
  EXPECT_EQ(out[1].field, "feed_start_date");
  EXPECT_EQ(out[2].field, "location_type");
  // With 120 rows affected the notice is feed-level: no line or entity id, count "120" and the
  // first five ids as examples.
  EXPECT_EQ(out[2].entity_type, gtfs_core::EntityType::Feed);
  EXPECT_EQ(out[2].line, std::nullopt);
  EXPECT_EQ(out[2].entity_id, std::nullopt);
  EXPECT_EQ(out[2].observed_value, "120");
  EXPECT_EQ(detail(out[2], "example_record_ids"), "S0, S1, S2, S3, S4");
  EXPECT_EQ(out[2].remediation,
            "stops.txt içindeki ilgili zorunlu alanı tüm kayıtlar için doldurun.");
  // The merged notice keeps its first candidate's number; dropped numbers are not reused.
  EXPECT_EQ(out[0].id, "k4/JPN_022#1");
  // #1, #2 and #122 fit candidates numbered in the order agency row, 120 stops, feed_info row; #3
  // to #121 go unused.
  EXPECT_EQ(out[1].id, "k4/JPN_022#122");
  EXPECT_EQ(out[2].id, "k4/JPN_022#2");

  auto two = clean_jp_feed();
  agency(two, {});
  agency(two, {});
  // Two id-less agencies are appended and the clean one removed, so both remaining rows lack
  // agency_lang.
  two.agency.erase(two.agency.begin());
  for (auto& a : two.agency) a.agency_lang.reset();
  const auto merged = only(run_jp(two, Profile::V4), "JPN_022");
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].observed_value, "2");
  EXPECT_EQ(merged[0].remediation,
            "agency.txt içindeki ilgili zorunlu alanı tüm kayıtlar için doldurun.");
  // With no ids to cite, the examples detail reads "<absent>".
  EXPECT_EQ(detail(merged[0], "example_record_ids"), "<absent>");
}

TEST(K4GtfsJpProfile, LanguageZoneCurrencyAndRouteType) {
  auto r = clean_jp_feed();
  r.feed_info[0].feed_lang = "en";
  agency(r, "1234567890123", "B", "Japan", "JA");
  agency(r, "1234567890124", "C", "Mars/Base", "ja-JP");
  r.fare_attributes.clear();
  // The five USD fares merge into one aggregate notice citing U0 and three examples. EUR gets its
  // own notice, and ABC gets none.
  for (int i = 0; i < 5; ++i) fare(r, "U" + std::to_string(i), 100, "USD");
  fare(r, "E", 1, "EUR");
  fare(r, "X", 1, "ABC");
  // Route ids follow the route count, giving R0 type 3, R1 type 0, R2 type 2 and R3 type 0. Types
  // 0 and 2 each get one notice at their first line, citing R1 and R3 for type 0.
  for (const std::uint32_t type : {3u, 0u, 2u, 0u}) {
    route(r, "R" + std::to_string(r.routes.size()), "1234567890123");
    r.routes.back().route_type = type;
  }
  const auto out = run_jp(r, Profile::V3);
  // feed_lang "en" gives one JPN_023 under V3 and none under Auto.
  EXPECT_EQ(codes(only(out, "JPN_023")), Strings{"JPN_023"});
  EXPECT_EQ(lines_and_observed(only(out, "JPN_024")), Strings{"4:ja-JP"});
  EXPECT_EQ(lines_and_observed(only(out, "JPN_025")), Strings{"3:Japan"});

  const auto currency = only(out, "JPN_026");
  ASSERT_EQ(currency.size(), 2u);
  EXPECT_EQ(currency[0].observed_value, "EUR");
  EXPECT_EQ(currency[1].entity_id, "U0");
  EXPECT_EQ(currency[1].message,
            "Açık GTFS-JP profilinde currency_type değeri JPY olmalıdır; 5 ücret kaydı "
            "'USD' kullanıyor. Örnekler: U0, U1, U2.");
  EXPECT_EQ(detail(currency[1], "affected_records"), "5");
  EXPECT_EQ(detail(currency[1], "message_variant"), "aggregate");

  const auto types = only(out, "JPN_027");
  EXPECT_EQ(lines_and_observed(types), (Strings{"3:0", "4:2"}));
  EXPECT_EQ(detail(types[0], "example_record_ids"), "R1, R3");
  EXPECT_TRUE(only(run_jp(r, Profile::V4), "JPN_027").empty());
  EXPECT_TRUE(only(run_jp(r, Profile::Auto), "JPN_023").empty());
}

TEST(K4GtfsJpProfile, FareCoverageVariants) {
  const gtfs_pipeline::recovery::FileNameSet without_fares{"agency.txt"};
  const gtfs_pipeline::recovery::FileNameSet with_fares{"fare_attributes.txt"};
  // variant returns the message_variant and file of the first JPN_006, or "none".
  const auto variant = [](const k2::EntityRecords& r, Profile p, const JpRun& run = {}) {
    const auto out = only(run_jp(r, p, run), "JPN_006");
    if (out.empty()) return std::string("none");
    return detail(out[0], "message_variant") + "/" + *out[0].file;
  };
  auto none = clean_jp_feed();
  none.fare_attributes.clear();
  EXPECT_EQ(variant(none, Profile::Auto), "unusable/fare_attributes.txt");
  EXPECT_EQ(variant(none, Profile::V4, {.present = &with_fares}), "unusable/fare_attributes.txt");
  EXPECT_EQ(variant(none, Profile::V4), "unusable/fare_attributes.txt");
  // With no fares, Auto and V4 both say "unusable", unless a present set lacking
  // fare_attributes.txt turns it into an Info review under V4.
  const auto review = only(run_jp(none, Profile::V4, {.present = &without_fares}), "JPN_006");
  ASSERT_EQ(review.size(), 1u);
  EXPECT_EQ(review[0].severity, gtfs_core::Severity::Info);
  EXPECT_EQ(detail(review[0], "review_required"), "true");
  EXPECT_EQ(detail(review[0], "message_variant"), "missing_review");

  auto bad = clean_jp_feed();
  // payment_method 2 makes fares unusable under V3 but passes Auto; transfers "3" is unusable too.
  bad.fare_attributes[0].payment_method = 2;
  EXPECT_EQ(variant(bad, Profile::V3), "unusable/fare_attributes.txt");
  EXPECT_EQ(variant(bad, Profile::Auto), "none");
  bad.fare_attributes[0].payment_method = 1;
  bad.fare_attributes[0].row_map["transfers"] = "3";
  EXPECT_EQ(variant(bad, Profile::V3), "unusable/fare_attributes.txt");

  auto two = clean_jp_feed();
  two.fare_attributes[0].row_map["price"] = "200";
  two.fare_attributes.push_back(two.fare_attributes[0]);
  two.fare_attributes[1].fare_id = "F2";
  EXPECT_EQ(variant(two, Profile::V3), "none");
  // Equal price text needs no fare_rules.txt, but "200" and "200.0" differ, so rules are expected.
  // One rule row clears it, even one naming an unknown fare id.
  two.fare_attributes[1].row_map["price"] = "200.0";
  EXPECT_EQ(variant(two, Profile::V3), "missing_rules/fare_rules.txt");
  rule(two, "unknown", {});
  EXPECT_EQ(variant(two, Profile::V3), "none");
}

TEST(K4GtfsJpProfile, StopsOfZoneFareRoutesNeedAZone) {
  auto r = clean_jp_feed();
  r.fare_attributes[0].price = 0.0;
  // Z1stop is in zone Z1. "10" and "9" have no zone, and "9" also has an empty location_type.
  // "station" has type 1 and "odd" has type "x".
  stop(r, "Z1stop", "Z1");
  stop(r, "10", "");
  stop(r, "9", "", "");
  stop(r, "station", "", "1");
  stop(r, "odd", "", "x");
  // Seven routes, each with an F1 rule for Z1 and a trip through all five stops.
  for (const std::string id : {"2", "3", "10", "11", "12", "13", "14"}) {
    route(r, id);
    rule(r, "F1", id, "Z1");
    trip(r, "T" + id, id);
    stop_times(r, "T" + id, {{"Z1stop"}, {"10"}, {"9"}, {"station"}, {"odd"}});
  }
  const auto out = only(run_jp(r, Profile::V3), "JPN_031");
  // Only "10" and "9" are reported: an empty location_type counts as a stop, while type 1 and "x"
  // are skipped.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].entity_id, "10");
  EXPECT_EQ(out[1].entity_id, "9");
  // Seven routes serve the stop, but the examples stop at five in string order, so "10" to "14"
  // come before "2" and "3".
  EXPECT_EQ(detail(out[0], "example_route_ids"), "10, 11, 12, 13, 14");
  EXPECT_EQ(out[0].message,
            "GTFS-JP: '10' durağı bölgeye bağlı ücret kullanılan hatlarda (10, 11, 12, 13, "
            "14) hizmet görüyor ancak zone_id eksik.");
  EXPECT_EQ(detail(out[0], "jp_profile"), "v3");
  EXPECT_TRUE(only(run_jp(r, Profile::Auto), "JPN_031").empty());
  // There is nothing under Auto, and nothing under V3 once routes.txt is unavailable.
  EXPECT_TRUE(only(run_jp(r, Profile::V3, {.unavailable = {"routes.txt"}}), "JPN_031").empty());

  // A route-less zone rule reaches the routes of the sole agency whose trips pass its zone.
  auto agency_wide = r;
  agency_wide.fare_rules.clear();
  rule(agency_wide, "F1", {}, "Z1");
  EXPECT_EQ(only(run_jp(agency_wide, Profile::V4), "JPN_031").size(), 2u);
  rule(agency_wide, "F1", "10");  // a priced flat rule keeps route 10 out
  const auto flat = only(run_jp(agency_wide, Profile::V4), "JPN_031");
  ASSERT_EQ(flat.size(), 2u);
  // With route 10 kept out, string order puts "2" after "14".
  EXPECT_EQ(detail(flat[0], "example_route_ids"), "11, 12, 13, 14, 2");
}

TEST(K4GtfsJpFiles, NothingIsUndeclaredWhileADeclaringFileFailedToLoad) {
  auto r = clean_jp_feed();
  r.agency_jp.push_back(agency_jp_row("Z", 2));
  r.routes_jp.push_back(routes_jp_row("R9", 2));
  r.pattern_jp_present = true;
  auto& t = trip(r, "T1", "");
  t.jp_pattern_id_idx = intern(r.trip_intern.jp_pattern_id_pool, "P2");
  r.translations.push_back(translation("stops", "stop_name", "ja-Hrkt", "え", "S9"));
  r.translations.push_back(translation("stops", "stop_colour", "ja-Hrkt", "え", "S9"));
  // Agency Z, route R9, pattern P2 and stop S9 are all undeclared, and one translation also uses
  // the unknown column stop_colour.
  const Strings codes_seen = {"JPN_003", "JPN_015", "JPN_018", "JPN_019", "JPN_019"};
  // relevant drops JPN_012 notices before comparing.
  const auto relevant = [](const Notices& out) {
    Strings s;
    for (const auto& n : out)
      if (n.rule_id != "JPN_012") s.emplace_back(n.rule_id);
    return s;
  };
  EXPECT_EQ(relevant(run_jp(r, Profile::Auto)), codes_seen);
  const auto out =
      run_jp(r, Profile::Auto,
             {.present = nullptr,
              .unavailable = {"agency.txt", "routes.txt", "pattern_jp.txt", "stops.txt"}});
  // The unknown column is still reported; the unknown stop is not.
  EXPECT_EQ(relevant(out), Strings{"JPN_019"});
}
