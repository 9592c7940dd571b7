/*
 * Tests the k4 cross-reference checks for agencies, stops and routes. Each test fills a k4_support
 * Feed's records, runs the stage, and filters the notices by rule code into Row tuples compared as
 * a whole. The filtered rows keep the notices' own order, not the order of the codes asked for.
 * The stop test shows this, where STP_012 comes out first. Several tests then mark a file
 * unavailable and rerun, to show that the "not declared" rule for that file goes silent.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "k4_support.hpp"

using namespace k4_support;
using gtfs_pipeline::k2::common::GtfsTime;
using gtfs_pipeline::k2::common::RowMap;

// The feed language is "tr". A1's "TR" raises nothing, so the comparison ignores case. A2's "tr "
// and A4's "EN" each raise AGN_013.
TEST(AgencyReferences, LanguagesTimeZonesAndMissingAgencyIds) {
  Feed feed;
  feed.records.feed_info.push_back({.feed_lang = "tr"});
  auto& agency = feed.records.agency;
  agency.push_back(
      {.agency_id = "A1", .agency_timezone = "Europe/Istanbul", .agency_lang = "TR", .line = 2});
  agency.push_back(
      {.agency_id = "A2", .agency_timezone = " Europe/Berlin ", .agency_lang = "tr ", .line = 3});
  // Not a time-zone name as spelled; no language.
  agency.push_back({.agency_timezone = "europe/istanbul", .line = 4});
  agency.push_back({.agency_id = "A4", .agency_lang = "EN", .line = 5});
  // Four agencies exist, but route R4 names A1 while R1 to R3 and the empty-id route do not. The
  // count in AGN_011 is 3, so the empty-id route is left out of it.
  for (const char* id : {"R1", "R2", "R3", ""}) feed.records.routes.push_back({.route_id = id});
  feed.records.routes.push_back({.route_id = "R4", .agency_id = "A1"});
  feed.records.fare_attributes.push_back({.fare_id = "F1"});
  // Both F1 and the empty-id fare lack agency_id, and AGN_011 reports 2 fares, so unlike routes
  // the empty-id fare is counted.
  feed.records.fare_attributes.push_back({.fare_id = ""});
  feed.records.fare_attributes.push_back({.fare_id = "F3", .agency_id = "A1"});

  const auto k4 = feed.run();
  // AGN_017's observed value is "en, tr, tr ": "TR" and "tr" fold into "tr", while the padded "tr
  // " stays a separate entry. AGN_005 lists the trimmed Berlin zone beside Istanbul.
  EXPECT_EQ(rows(k4.notices, {"AGN_013", "AGN_017", "AGN_005", "AGN_011"}),
            (std::vector<Row>{
                {"AGN_013", EntityType::Agency, "A2", "agency.txt", nullopt, "agency_lang", "tr ",
                 "tr", "agency_lang 'tr ' feed_info.txt'deki feed_lang 'tr' ile uyuşmuyor."},
                {"AGN_013", EntityType::Agency, "A4", "agency.txt", nullopt, "agency_lang", "EN",
                 "tr", "agency_lang 'EN' feed_info.txt'deki feed_lang 'tr' ile uyuşmuyor."},
                {"AGN_017", EntityType::Feed, nullopt, "agency.txt", nullopt, "agency_lang",
                 "en, tr, tr ", nullopt,
                 "Feed'deki agency'ler farklı agency_lang değerleri taşıyor (en, tr, tr ) — "
                 "diller arası tutarsızlık."},
                {"AGN_005", EntityType::Agency, nullopt, "agency.txt", nullopt, "agency_timezone",
                 "Europe/Berlin, Europe/Istanbul", nullopt,
                 "Birden fazla işletici farklı timezone değeri kullanıyor."},
                {"AGN_011", EntityType::Feed, nullopt, "routes.txt", nullopt, "agency_id",
                 "3 routes", "dolu",
                 "Feed'de 4 işletici var; 3 hatta agency_id belirtilmemiş — hangi işleticinin "
                 "çalıştırdığı belirlenemiyor."},
                {"AGN_011", EntityType::Feed, nullopt, "fare_attributes.txt", nullopt, "agency_id",
                 "2 ücret", "dolu",
                 "Feed'de 4 işletici var; 2 ücret kaydında agency_id belirtilmemiş — hangi "
                 "işleticinin ücreti olduğu belirlenemiyor."},
            }));
  // These indices address the full notice list: the first notice is A2's padded "tr " and is
  // flagged as a whitespace candidate, while A4's "EN" is not.
  EXPECT_TRUE(k4.notices[0].whitespace_candidate);
  EXPECT_FALSE(k4.notices[1].whitespace_candidate);
}

// With one agency, only the feed_info comparison (AGN_013) applies; the multi-agency rules
// AGN_017, AGN_005 and AGN_011 are expected to stay silent.
TEST(AgencyReferences, ASingleAgencyIsOnlyComparedWithFeedInfo) {
  Feed feed;
  feed.records.feed_info.push_back({.feed_lang = "en"});
  feed.records.agency.push_back({.agency_id = "A", .agency_lang = "fr", .line = 2});
  feed.records.routes.push_back({.route_id = "R1"});
  feed.records.fare_attributes.push_back({.fare_id = "F1"});
  // FIN_013 is the fare step's (one agency, a fare without agency_id); the fare
  // without fare_rules.txt rows is the fare_rules step's.
  EXPECT_EQ(codes(feed.run().notices),
            (std::vector<std::string>{"AGN_013", "RTS_012", "FIN_013", "FRL_006"}));

  // Two agencies with one language in two cases and one time zone: nothing.
  Feed same;
  // "EN" and "en" count as one language, the time zones are equal, and there is no feed_info row,
  // so no rule fires.
  same.records.agency.push_back({.agency_timezone = "Europe/Paris", .agency_lang = "EN"});
  same.records.agency.push_back({.agency_timezone = "Europe/Paris", .agency_lang = "en"});
  EXPECT_TRUE(same.run().notices.empty());
}

namespace {

// Builds a stop whose parent_station and stop_access live in row_map, both empty when not given.
// The line stays at its default until the test numbers the stops.
gtfs_pipeline::k2::stops::StopRecord stop(std::string id, std::optional<std::uint32_t> type,
                                          std::string parent = "", std::string access = "") {
  gtfs_pipeline::k2::stops::StopRecord s;
  s.stop_id = std::move(id);
  s.location_type = type;
  s.row_map = RowMap{{"parent_station", std::move(parent)}, {"stop_access", std::move(access)}};
  return s;
}

}  // namespace

TEST(StopReferences, EveryRuleInStopOrder) {
  Feed feed;
  auto& stops = feed.records.stops;
  stops.push_back(stop("ST", 1));
  stops.push_back(stop("P1", 0, "ST"));
  // A stop with no location_type cannot serve as a station: P2, whose parent is NOLT, gets
  // STP_010.
  stops.push_back(stop("NOLT", std::nullopt));
  stops.push_back(stop("P2", std::nullopt, "NOLT"));
  stops.push_back(stop("BA1", 4, "ST"));
  stops.push_back(stop("BA2", 4, "GHOST"));
  // A parent_station of only spaces counts as missing, so G1 (location_type 3) gets STP_011.
  stops.push_back(stop("G1", 3, "  "));
  stops.push_back(stop("ST2", 1, "ST"));
  stops.push_back(stop("L1", 0, "ST"));
  stops.back().level_id = "LV9";
  stops.push_back(stop("L2", 0, "ST"));
  stops.back().level_id = "LV1";
  // SA1 is a station with stop_access "2", so it gets two notices: an invalid value (STP_026) and
  // stop_access on a station (STP_043).
  stops.push_back(stop("SA1", 1, "", "2"));
  stops.push_back(stop("SA2", std::nullopt, "", "1"));
  // SA3 has a platform with a parent and " 1 ", and it raises nothing.
  stops.push_back(stop("SA3", 0, "ST", " 1 "));
  stops.push_back(stop("PW1", std::nullopt));
  stops.push_back(stop("PW2", 0, " "));
  stops.push_back(stop("", 3));
  stops.push_back(stop("BA3", 4, "P1"));
  for (std::size_t i = 0; i < stops.size(); ++i) stops[i].line = i + 2;
  feed.records.levels.push_back({.level_id = "LV1", .line = 2});
  feed.records.pathways.push_back({.pathway_id = "W", .from_stop_id = "PW1", .to_stop_id = "PW2"});
  feed.trip("T1", "");
  feed.stop_times("T1", {"ST", "P1"}, 2);

  const std::string remedy_parent = "Geçerli bir stop_id'yi parent_station olarak kullanın.";
  const auto k4 = feed.run();
  EXPECT_EQ(
      rows(k4.notices, {"STP_009", "STP_010", "STP_011", "STP_036", "STP_012", "STP_021", "STP_015",
                        "STP_026", "STP_043", "STP_032"}),
      (std::vector<Row>{
          {"STP_012", EntityType::Stop, "ST", "stops.txt", 2, "location_type", "1", "0 or empty",
           "stop_id 'ST' stop_times'ta kullanılıyor ama location_type=1 (sadece 0 veya boş "
           "olmalı)."},
          {"STP_010", EntityType::Stop, "P2", "stops.txt", 5, "parent_station", nullopt, "1",
           "'NOLT' istasyonunun location_type'ı 1 (station) olmalı."},
          {"STP_021", EntityType::Stop, "BA1", "stops.txt", 6, "parent_station",
           "ST (location_type=1)", "location_type=0",
           "Boarding area 'BA1' için parent_station 'ST' platform (location_type=0) olmalı."},
          {"STP_009", EntityType::Stop, "BA2", "stops.txt", 7, "parent_station", "GHOST", nullopt,
           "parent_station 'GHOST' stops.txt'te tanımlı değil."},
          {"STP_011", EntityType::Stop, "G1", "stops.txt", 8, "parent_station", nullopt,
           "must be set", "location_type=3 olan durak için parent_station zorunludur."},
          {"STP_036", EntityType::Stop, "ST2", "stops.txt", 9, "parent_station", "ST",
           "must be empty",
           "İstasyon 'ST2' (location_type=1) parent_station='ST' içeriyor; istasyonlar üst "
           "varlık olarak parent_station içermemelidir."},
          {"STP_015", EntityType::Stop, "L1", "stops.txt", 10, "level_id", "LV9", nullopt,
           "'L1' durağının level_id 'LV9' levels.txt'te tanımlı değil."},
          {"STP_026", EntityType::Stop, "SA1", "stops.txt", 12, "stop_access", "2", "0 or 1",
           "stop_access '2' geçersiz enum değeri."},
          {"STP_043", EntityType::Stop, "SA1", "stops.txt", 12, "stop_access", "2", "(boş)",
           "stop_access yalnız üst istasyonu olan platformlarda kullanılabilir "
           "(location_type=1)."},
          {"STP_043", EntityType::Stop, "SA2", "stops.txt", 13, "stop_access", "1", "(boş)",
           "stop_access yalnız üst istasyonu olan platformlarda kullanılabilir (parent_station "
           "boş)."},
          {"STP_032", EntityType::Stop, "PW1", "stops.txt", 15, "parent_station", nullopt, nullopt,
           "'PW1' platformu pathway ağına bağlı ama parent_station tanımlı değil."},
      }));
  // Checked by position in the full notice list, so any new notice emitted before it shifts which
  // notice this reads.
  EXPECT_EQ(k4.notices[3].remediation, remedy_parent);

  // An unreadable levels.txt cannot show a level to be undeclared.
  feed.unavailable = {"levels.txt"};
  // With levels.txt unavailable, LV9 can no longer be shown as undeclared, so STP_015 disappears.
  EXPECT_TRUE(rows(feed.run().notices, {"STP_015"}).empty());
}

// Without stop_times, the station ST is never used, so STP_012 cannot fire and nothing else
// applies.
TEST(StopReferences, WithoutStopTimesNoStopIsReportedForItsUse) {
  Feed feed;
  feed.records.stops.push_back(stop("ST", 1));
  EXPECT_TRUE(feed.run().notices.empty());
}

TEST(RouteReferences, AgenciesTripsAndContinuousStoppingOnFlexibleRoutes) {
  Feed feed;
  feed.records.agency.push_back({.agency_id = "A", .line = 2});
  auto& routes = feed.records.routes;
  routes.push_back({.route_id = "R1", .agency_id = "A", .continuous_pickup = 0u, .line = 2});
  routes.push_back({.route_id = "R2", .agency_id = "B", .line = 3});
  // R3 has no trips, and its RTS_012 message quotes the short name '3'. R4 has no short name, so
  // its message quotes the route id.
  routes.push_back({.route_id = "R3", .agency_id = "A", .route_short_name = "3", .line = 4});
  routes.push_back({.route_id = "R4", .agency_id = "A", .line = 5});
  routes.push_back({.route_id = "R5",
                    .agency_id = "A",
                    .continuous_pickup = 1u,
                    .continuous_drop_off = 0u,
                    .line = 6});
  routes.push_back({.route_id = "R6",
                    .agency_id = "A",
                    .continuous_pickup = 5u,
                    .continuous_drop_off = 2u,
                    .line = 7});
  // A route with an empty id naming the undeclared agency Z raises no RTS_002.
  routes.push_back({.route_id = "", .agency_id = "Z", .line = 8});
  feed.trip("T1", "R1");
  feed.trip("T2", "R2");
  feed.trip("T0", "");
  feed.trip("T8", "R5");
  feed.trip("T9", "R5");
  feed.trip("T10", "R5");
  feed.trip("T11", "R6");
  for (const char* trip : {"T1", "T2", "T0", "T8"}) feed.stop_times(trip, {"S"}, 2);
  feed.stop_times("T9", {"", ""}, 50);
  feed.stop_times("T10", {""}, 60);
  feed.stop_times("T11", {""}, 70);
  feed.flex(51, {.start_pickup_drop_off_window = GtfsTime{8, 0, 0}});
  // T10 is also on R5 but has only an end window. R5 still gets one notice, and it names T9.
  feed.flex(60, {.end_pickup_drop_off_window = GtfsTime{9, 0, 0}});
  feed.flex(70, {.start_pickup_drop_off_window = GtfsTime{8, 0, 0}});
  feed.records.stops.push_back({.stop_id = "S", .line = 2});

  const std::string forbidden_remedy =
      "Flex (talep-üzerine) pencereli rotalarda continuous_pickup/continuous_drop_off alanını "
      "1 yapın veya boş bırakın.";
  const auto k4 = feed.run();
  // R1 has continuous_pickup 0 but no flex row on its trips, so it raises no RTS_028. R5 and R6
  // each get one notice on continuous_drop_off.
  EXPECT_EQ(rows(k4.notices, {"RTS_002", "RTS_012", "RTS_028"}),
            (std::vector<Row>{
                {"RTS_002", EntityType::Route, "R2", "routes.txt", 3, "agency_id", "B", nullopt,
                 "'B' işletici kodu agency.txt'te tanımlı değil."},
                {"RTS_012", EntityType::Route, "R3", "routes.txt", 4, "route_id", "R3", nullopt,
                 "'3' kodlu hattın hiçbir seferi bulunmamaktadır."},
                {"RTS_012", EntityType::Route, "R4", "routes.txt", 5, "route_id", "R4", nullopt,
                 "'R4' kodlu hattın hiçbir seferi bulunmamaktadır."},
                {"RTS_028", EntityType::Route, "R5", "routes.txt", 6, "continuous_drop_off", "0",
                 "1 or empty",
                 "'R5' hattının 'T9' seferinde Flex penceresi tanımlı — continuous_drop_off=0 "
                 "yasaktır."},
                {"RTS_028", EntityType::Route, "R6", "routes.txt", 7, "continuous_drop_off", "2",
                 "1 or empty",
                 "'R6' hattının 'T11' seferinde Flex penceresi tanımlı — continuous_drop_off=2 "
                 "yasaktır."},
            }));
  for (const auto& n : k4.notices) {
    if (n.rule_id == "RTS_028") {
      EXPECT_EQ(n.remediation, forbidden_remedy);
    }
  }

  // An unreadable agency.txt cannot show an agency to be undeclared.
  feed.unavailable = {"agency.txt"};
  // With agency.txt unavailable, agency B can no longer be shown as undeclared, so RTS_002 goes
  // away.
  EXPECT_TRUE(rows(feed.run().notices, {"RTS_002"}).empty());
}
