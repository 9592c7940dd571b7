// trips.txt: records with interned text columns, the row findings, the
// bikes_allowed summary and the file's end-of-file findings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "k2_streamed_support.hpp"
#include "pipeline/k2/streamed/trips.hpp"

using gtfs_core::Severity;
using gtfs_pipeline::k2::trips::pooled;
using gtfs_pipeline::k2::trips::TripsResult;
using gtfs_pipeline::k2::trips::validate_trips;
using k2_streamed_support::codes_at;
using k2_streamed_support::one_file_feed;
using Strings = std::vector<std::string>;

namespace {

const Strings kHeader = {"route_id",
                         "service_id",
                         "trip_id",
                         "trip_headsign",
                         "trip_short_name",
                         "direction_id",
                         "block_id",
                         "shape_id",
                         "wheelchair_accessible",
                         "bikes_allowed",
                         "cars_allowed",
                         "safe_duration_factor",
                         "safe_duration_offset",
                         "jp_trip_desc"};

std::string header_line(const Strings& header) {
  std::string out;
  for (const auto& h : header) out += (out.empty() ? "" : ",") + h;
  return out + "\n";
}

TripsResult validate(const std::string& body, const Strings& header = kHeader) {
  const auto feed = one_file_feed("trips.txt", header, header_line(header) + body);
  return validate_trips(feed.file, feed.bytes(), nullptr);
}

const gtfs_core::Notice& only(const TripsResult& r, std::string_view code) {
  const gtfs_core::Notice* found = nullptr;
  for (const auto& n : r.notices)
    if (n.rule_id == code) {
      EXPECT_EQ(found, nullptr) << code;
      found = &n;
    }
  if (found == nullptr) ADD_FAILURE() << "no " << code;
  return found != nullptr ? *found : r.notices.at(0);
}

}  // namespace

TEST(K2Trips, RecordsInternTextColumnsInOrderOfFirstAppearance) {
  const auto r = validate(
      "R1,S1,T1, Head ,10,1,B1, SH1 ,0,1,2,1e3,-0.5,desc1\n"
      "\n"
      "R2,S1,T2,,,0,,SH1,,,,.5,,\n"
      "R1,S2,T1,Head,,,,   ,,,,,, \n"
      " ,S2,T3,,,,,,,,,,,\n");
  ASSERT_EQ(r.records.size(), 4U);
  const auto& t = r.intern;
  EXPECT_EQ(t.route_id_pool, (Strings{"", "R1", "R2", " "}));  // untrimmed; spaces are a value
  EXPECT_EQ(t.service_id_pool, (Strings{"", "S1", "S2"}));
  EXPECT_EQ(t.shape_id_pool, (Strings{"", "SH1"}));  // trimmed; blank is 0
  EXPECT_EQ(t.trip_headsign_pool, (Strings{"", "Head"}));
  EXPECT_EQ(t.block_id_pool, (Strings{"", "B1"}));
  EXPECT_EQ(t.jp_office_id_pool, (Strings{""}));
  EXPECT_TRUE(t.has_trip_headsign && t.has_trip_short_name && t.has_jp_trip_desc);
  // The later non-blank jp_trip_desc of T1 wins ("," then a space).
  EXPECT_EQ(t.jp_trip_desc_by_trip.at("T1"), " ");

  const auto& a = r.records[0];
  EXPECT_EQ(a.line, 2U);
  EXPECT_EQ(r.records[1].line, 3U);  // the blank line takes no number
  EXPECT_EQ(r.records[3].line, 5U);
  EXPECT_EQ(pooled(t.route_id_pool, a.route_id_idx), "R1");
  EXPECT_EQ(r.records[2].route_id_idx, a.route_id_idx);
  EXPECT_EQ(r.records[2].shape_id_idx, 0U);
  EXPECT_EQ(r.records[2].trip_headsign_idx, a.trip_headsign_idx);
  EXPECT_EQ(a.direction_id, 1U);
  EXPECT_EQ(a.wheelchair_accessible, 0U);
  EXPECT_EQ(a.bikes_allowed, 1U);
  EXPECT_EQ(a.cars_allowed, 2U);
  EXPECT_EQ(a.safe_duration_factor, 1000.0);
  EXPECT_EQ(a.safe_duration_offset, -0.5);
  EXPECT_EQ(r.records[1].safe_duration_factor, 0.5);
  EXPECT_FALSE(r.records[1].safe_duration_offset);
  EXPECT_EQ(pooled(t.route_id_pool, 99), "");  // out of range reads as empty
  EXPECT_FALSE(r.unavailable);
}

TEST(K2Trips, RowFindingsInStepOrder) {
  // One row with every finding, then value cases one per row.
  const auto r = validate(
      ",,,,123456789012345678901,x,,,y,3,4,inf,1,5\n"  // row 2
      "R,S,A,, ,2,,,3,z,-1,NaN,,\n"                    // row 3
      "R,S,B,,ééééééééééééééééééé é,+01,,,,,,,,\n"     // row 4: 21 characters
      "R,S,C,, éééééééééééééééééééé , 1 ,,,,,,,,\n"    // row 5: 20 characters once trimmed
      "R,S,D,,,4294967296,,,,,,,,\n"
      "R,S,E,,,1.0,,,,,,,,\n");
  EXPECT_EQ(codes_at(r.notices),
            (Strings{"TRP_001@2", "TRP_031@2", "TRP_035@2", "TRP_014@2", "TRP_005@2", "TRP_006@2",
                     "TRP_007@2", "TRP_032@2", "TRP_034@2", "TRP_005@3", "TRP_006@3", "TRP_007@3",
                     "TRP_032@3", "TRP_034@3", "TRP_014@4", "TRP_005@6", "TRP_005@7", "DQ_016@3",
                     "TRP_021@4"}));
  const auto& n = r.notices;
  EXPECT_FALSE(n[0].entity_id);
  EXPECT_EQ(n[0].observed_value, "");
  EXPECT_EQ(n[2].expected_value, "(dolu)");
  EXPECT_EQ(n[3].observed_value, "21");
  EXPECT_EQ(n[3].message, "trip_short_name 21 karakter; 20'yi aşmamalıdır.");
  EXPECT_EQ(n[4].message, "direction_id 'x' geçersiz; 0 veya 1 olmalıdır.");
  EXPECT_EQ(n[5].message, "wheelchair_accessible 'y' sayı olarak okunamıyor.");
  EXPECT_EQ(n[6].observed_value, "3");
  EXPECT_EQ(n[6].message, "bikes_allowed 0, 1 veya 2 olmalıdır.");
  EXPECT_EQ(n[7].message, "cars_allowed 0, 1 veya 2 olmalıdır.");
  // TRP_034 names the trip even when its id is empty.
  EXPECT_EQ(n[8].entity_id, "");
  EXPECT_EQ(n[8].message, "safe_duration_factor 'inf' ondalık sayı olarak okunamıyor.");
  EXPECT_EQ(n[9].entity_id, "A");
  EXPECT_EQ(n[9].observed_value, "2");
  EXPECT_EQ(n[9].message, "direction_id 2 geçersiz; 0 veya 1 olmalıdır.");
  EXPECT_EQ(n[12].message, "cars_allowed '-1' sayı olarak okunamıyor.");
  EXPECT_EQ(n[15].observed_value, "4294967296");
  ASSERT_EQ(r.records.size(), 6U);
  EXPECT_EQ(r.records[0].bikes_allowed, 3U);  // out of range stays
  EXPECT_FALSE(r.records[1].bikes_allowed);   // unparsable is absent
  EXPECT_EQ(r.records[2].direction_id, 1U);
  EXPECT_EQ(r.records[3].direction_id, 1U);
}

TEST(K2Trips, HeaderWithoutRequiredColumnsGivesNoRequiredFindings) {
  const auto r = validate("x\n", {"trip_headsign"});
  EXPECT_EQ(codes_at(r.notices), (Strings{"TRP_021"}));
  EXPECT_EQ(r.records.at(0).trip_id, "");
  EXPECT_FALSE(r.intern.has_trip_short_name);
}

TEST(K2Trips, BikesAllowedSummary) {
  struct Case {
    std::string body;
    std::string observed;
    std::optional<std::uint64_t> line;
    std::string message;
  };
  const std::vector<Case> cases = {
      // 7 missing (one per trip), 3 present: share 70, five examples and an ellipsis.
      {"R,S,T1\nR,S,T2,,,,,,,1\nR,S,T3\nR,S,T4\nR,S,T5,,,,,,,0\nR,S,T6\nR,S,T7\nR,S,T8\nR,S,T9,"
       ",,,,,,2\nR,S,T10\n",
       "7/10", 2,
       "10 seferin 7 tanesinde bikes_allowed belirtilmemiş (70%). Örnek seferler: T1, T3, T4, "
       "T6, T7, …."},
      // Missing trips without ids: no example suffix; an unparsable value counts neither way.
      {"R,S,,,,,,,,x\nR,S,\nR,S,A,,,,,,,1\n", "1/2", 3,
       "2 seferin 1 tanesinde bikes_allowed belirtilmemiş (50%)."},
      // Exactly as many examples as missing trips: no ellipsis; 1/8 = 12.5 rounds to even.
      {"R,S,A\n" + std::string("R,S,B,,,,,,,1\n") +
           "R,S,C,,,,,,,1\nR,S,D,,,,,,,1\nR,S,E,,,,,,,1\n"
           "R,S,F,,,,,,,1\nR,S,G,,,,,,,1\nR,S,H,,,,,,,1\n",
       "1/8", 2, "8 seferin 1 tanesinde bikes_allowed belirtilmemiş (12%). Örnek seferler: A."},
      // No trip has a value: no line, no examples.
      {"R,S,A\nR,S,B\n", "2/2", std::nullopt,
       "Bu feed'de bikes_allowed alanı hiçbir seferde belirtilmemiş (2 sefer)."},
  };
  for (const auto& c : cases) {
    const auto r = validate(c.body);
    const auto& n = only(r, "TRP_021");
    EXPECT_EQ(n.observed_value, c.observed) << c.body;
    EXPECT_EQ(n.line, c.line) << c.body;
    EXPECT_EQ(n.message, c.message) << c.body;
    EXPECT_EQ(n.field, "bikes_allowed");
    EXPECT_EQ(n.expected_value, "0");
    EXPECT_FALSE(n.entity_id);
  }
  EXPECT_TRUE(validate("R,S,A,,,,,,,1,,,,\n").notices.empty());
}

TEST(K2Trips, EndOfFileFindingsInOrder) {
  const auto r = validate(
      "R,S,T1\n"
      "route_id, service_id ,trip_id,trip_headsign,trip_short_name,direction_id,block_id,"
      "shape_id,wheelchair_accessible,bikes_allowed,cars_allowed,safe_duration_factor,"
      "safe_duration_offset,jp_trip_desc\n"
      "R,S ,T\"2\n"
      "R,S,\"T3");
  // The short rows 4 and 5 are folded into the first ARC_012, of row 2, and
  // keep their numbers: DQ_016 is the fifth finding.
  EXPECT_EQ(codes_at(r.notices),
            (Strings{"ARC_012@2", "ARC_034@3", "DQ_016@4", "TRP_021", "ARC_013", "ARC_033@4"}));
  EXPECT_EQ(r.notices[0].severity, Severity::Info);
  ASSERT_TRUE(r.notices[0].folded);
  EXPECT_EQ(r.notices[0].folded->count, 2U);
  EXPECT_EQ(r.notices[0].folded->smallest_lines, (std::vector<std::uint64_t>{4, 5}));
  EXPECT_TRUE(r.notices[2].id.ends_with("/DQ_016#5")) << r.notices[2].id;
  EXPECT_EQ(r.records.size(), 3U);  // the repeated header yields no record
  EXPECT_EQ(r.records[2].trip_id, "T3");
  EXPECT_EQ(r.records[2].line, 5U);
}

TEST(K2Trips, EmptyFileAndUnreadableEntries) {
  auto r = validate("");
  EXPECT_EQ(codes_at(r.notices), (Strings{"ARC_035"}));
  EXPECT_EQ(r.notices[0].observed_value, "trips.txt");
  EXPECT_EQ(r.notices[0].message, "Zorunlu GTFS dosyası 'trips.txt' hiç veri satırı içermiyor.");
  EXPECT_EQ(r.intern.route_id_pool, (Strings{""}));

  // Entry missing from the archive: ARC_009, then ARC_035.
  const auto other = one_file_feed("stops.txt", {"stop_id"}, "stop_id\nS\n");
  auto file = other.file;
  file.name = "trips.txt";
  r = validate_trips(file, other.bytes(), nullptr);
  EXPECT_EQ(codes_at(r.notices), (Strings{"ARC_009", "ARC_035"}));
  EXPECT_FALSE(r.unavailable);

  // A read failure after rows: ARC_009 with the reader's text, the rows read
  // so far stand, the file is unavailable and it is not called empty.
  const auto bad =
      k2_streamed_support::crc_mismatch_feed("trips.txt", {"trip_id"}, "trip_id\nT1\nT2\n");
  r = validate_trips(bad.file, bad.bytes(), nullptr);
  EXPECT_EQ(codes_at(r.notices), (Strings{"ARC_009", "TRP_021"}));
  EXPECT_NE(r.notices[0].message.find("'trips.txt' ZIP girdisi okunamadı: CRC-32 mismatch"),
            std::string::npos);
  EXPECT_TRUE(r.unavailable);
  EXPECT_EQ(r.records.size(), 2U);

  const auto bad_empty =
      k2_streamed_support::crc_mismatch_feed("trips.txt", {"trip_id"}, "trip_id\n");
  r = validate_trips(bad_empty.file, bad_empty.bytes(), nullptr);
  EXPECT_EQ(codes_at(r.notices), (Strings{"ARC_009"}));
}
