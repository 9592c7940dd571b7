/*
 * Drives the per-record rules of stop_times validation: each case feeds a header line and a CSV
 * body to validate and compares the rule id of every notice in the order emitted. Further tests
 * check stored row values, exact notice texts, order-check bookkeeping, the phone-booking rule
 * that a third argument to validate enables, and archive checks on raw records. kBasic holds the
 * five core columns and kFull adds the optional non-flex ones, so kFull rows follow its 14-cell
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "k2_stop_times_support.hpp"

using namespace st_test;

namespace {

const std::vector<std::string> kBasic = {"trip_id", "stop_id", "arrival_time", "departure_time",
                                         "stop_sequence"};
// With 14 columns a full row has 13 commas: cells 5 and 6 (from 0) are pickup/drop-off type, 7 and
// 8 continuous, 9 timepoint, 10 distance, 11 headsign, 12 and 13 booking rules.
const std::vector<std::string> kFull = {"trip_id",
                                        "stop_id",
                                        "arrival_time",
                                        "departure_time",
                                        "stop_sequence",
                                        "pickup_type",
                                        "drop_off_type",
                                        "continuous_pickup",
                                        "continuous_drop_off",
                                        "timepoint",
                                        "shape_dist_traveled",
                                        "stop_headsign",
                                        "pickup_booking_rule_id",
                                        "drop_off_booking_rule_id"};

struct RowCase {
  const char* name;
  std::vector<std::string> headers;
  std::string body;
  // Unlike a set, this list checks duplicates and order too, as in two STM_022 for two rows.
  std::vector<std::string> rules;  // every notice, in order
};

}  // namespace

TEST(StopTimesRows, WhichRulesEachRecordGives) {
  // The order cases show three things: a sequence of 4294967295 lets a smaller one follow
  // unreported; rows with an empty trip id are order-checked as one trip; and after the
  // same-then-smaller pair, a further decrease adds nothing.
  const std::vector<RowCase> cases = {
      {"clean", kBasic, "T,S,07:00:00,07:00:00,1\n", {}},
      {"empty trip id", kBasic, ",S,07:00:00,07:00:00,1\n", {"STM_046"}},
      {"stop_sequence +5 reads as 5", kBasic, "T,S,1:00:00,1:00:00,+5\n", {}},
      {"stop_sequence 5.0", kBasic, "T,S,1:00:00,1:00:00,5.0\n", {"STM_005"}},
      {"stop_sequence -1", kBasic, "T,S,1:00:00,1:00:00,-1\n", {"STM_005"}},
      {"stop_sequence beyond 32 bits", kBasic, "T,S,1:00:00,1:00:00,4294967296\n", {"STM_005"}},
      {"stop_sequence empty", kBasic, "T,S,1:00:00,1:00:00,\n", {"STM_005"}},
      {"no stop_sequence column", {"trip_id", "stop_id"}, "T,S\n", {}},
      {"empty stop id", kBasic, "T,,1:00:00,1:00:00,1\n", {"STM_006"}},
      {"empty stop id beside a location (no STM_006)",
       {"trip_id", "stop_id", "location_id"},
       "T,,L\n",
       {"STM_039"}},
      {"valid times (the padded one is reported as padding only)",
       kBasic,
       "T1,S,24:00:00,25:59:59,1\nT2,S,100:00:00,100:00:00,1\nT3,S, 07:05:00 ,007:05:00,1\n",
       {"DQ_016"}},
      {"invalid arrival", kBasic, "T,S,24:60:00,24:00:00,1\n", {"STM_003"}},
      {"invalid departure forms",
       kBasic,
       "T,S,7:5:00,07:05,1\nT,S,07:05:00:00,ab:00:00,2\n",
       {"STM_003", "STM_004", "STM_003", "STM_004"}},
      {"arrival without departure", kBasic, "T,S,07:00:00,,1\n", {"STM_034"}},
      {"invalid departure without arrival", kBasic, "T,S,,7:5,1\n", {"STM_004", "STM_034"}},
      {"pickup 4 and x", kFull, "T,S,1:00:00,1:00:00,1,4,x,,,0,,,,\n", {"STM_009", "STM_010"}},
      {"continuous values are held back to the end",
       kFull,
       "T,S,1:00:00,1:00:00,1,,,9,,0,,,,\nT,S,1:00:00,1:00:00,2,,x,,7,0,,,,\n",
       {"STM_010", "STM_018", "STM_019"}},
      {"timepoint empty counts", kFull, "T,S,1:00:00,1:00:00,1,,,,,,,,,\n", {"STM_050"}},
      {"timepoint 1 without times", kFull, "T,S,,,1,,,,,1,,,,\n", {"STM_047"}},
      {"timepoint 1 with arrival only", kFull, "T,S,1:00:00,,1,,,,,1,,,,\n", {"STM_047"}},
      {"timepoint 1 with an invalid arrival",
       kFull,
       "T,S,x,,1,,,,,1,,,,\n",
       {"STM_003", "STM_047"}},
      {"timepoint 0 with arrival only", kFull, "T,S,1:00:00,,1,,,,,0,,,,\n", {"STM_034"}},
      {"timepoint 2 and y",
       kFull,
       "T,S,1:00:00,1:00:00,1,,,,,2,,,,\nT,S,1:00:00,1:00:00,2,,,,,y,,,,\n",
       {"STM_022", "STM_022"}},
      {"negative and unreadable distances",
       kFull,
       "T,S,1:00:00,1:00:00,1,,,,,0,-0.5,,,\nT,S,1:00:00,1:00:00,2,,,,,0,\"1,5\",,,\n",
       {"STM_030", "STM_030"}},
      {"distance nan is kept as missing", kFull, "T,S,1:00:00,1:00:00,1,,,,,0,nan,,,\n", {}},
      {"headsign with two bad characters",
       kFull,
       "T,S,1:00:00,1:00:00,1,,,,,0,,A*B_C,,\n",
       {"STM_042"}},
      {"phone booking needs booking_rules.txt", kFull, "T,S,1:00:00,1:00:00,1,2,2,,,0,,,,\n", {}},
      {"commas only", kBasic, ",,,,\n", {"ARC_018", "ARC_035"}},
      {"repeated header",
       kBasic,
       "trip_id, stop_id ,arrival_time,departure_time,stop_sequence\n",
       {"ARC_034", "ARC_035"}},
      {"spaces only", kBasic, "   \n", {"ARC_012", "ARC_018", "ARC_035"}},
      {"too many fields", {"trip_id", "stop_id"}, "T,S,extra\n", {"ARC_012"}},
      {"order: same, then smaller, then nothing more",
       kBasic,
       "T,A,,,7\nT,B,,,7\nT,C,,,3\nT,D,,,1\n",
       {"STM_036", "STM_032"}},
      {"4294967295 resets the order check", kBasic, "T,A,,,5\nT,B,,,4294967295\nT,C,,,3\n", {}},
      {"empty trip ids are order-checked together",
       kBasic,
       ",A,,,5\n,B,,,2\n",
       {"STM_046", "STM_046", "STM_036"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case is a fresh file, so the per-trip order state starts empty each time.
    const auto result = validate(header_file(c.headers), c.body);
    EXPECT_EQ(rule_ids(result.notices), c.rules) << notices_json(result.notices);
  }
}

TEST(StopTimesRows, StoredValuesUseTheMarkersAndSaturateHugeTimes) {
  const auto result = validate(header_file(kFull),
                               "T,S,x,,1,,,,,,-0.5,,,\n"
                               "T,,1193046:28:15,1193047:00:00,,1,1,,,,12.25,,,\n"
                               "T,S,00:00:01,1193046:28:13,4294967295,,,,,,\"1,5\",,,\n");
  const auto& rows = result.index.rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].arrival, st::kBadTime);
  EXPECT_EQ(rows[0].departure, st::kNoTime);
  // The negative distance that raised STM_030 in the cases above is still kept in the stored row.
  EXPECT_EQ(rows[0].shape_dist_traveled, -0.5f);
  EXPECT_EQ(rows[0].stop_idx, 0u);
  // A missing and a parsed 4294967295 stop_sequence both sort last, in file
  // order; times beyond 32 bits saturate below the two markers.
  EXPECT_EQ(rows[1].row, 3u);
  EXPECT_EQ(rows[1].stop_sequence, st::kNoSequence);
  EXPECT_EQ(rows[1].stop_idx, st::kNoStop);
  EXPECT_EQ(rows[1].arrival, st::kMaxTime);
  EXPECT_EQ(rows[1].departure, st::kMaxTime);
  EXPECT_EQ(rows[1].shape_dist_traveled, 12.25f);
  EXPECT_EQ(rows[2].row, 4u);
  EXPECT_EQ(rows[2].departure, 4294967293u);
  EXPECT_EQ(rows[2].arrival, 1u);
  // "1,5" cannot be read as a number and is stored as NaN, the missing marker.
  EXPECT_TRUE(std::isnan(rows[2].shape_dist_traveled));
  EXPECT_EQ(result.index.no_service.at(3), st::kNoPickup | st::kNoDropOff);
}

TEST(StopTimesRows, NoticeTextsOfTheRowRules) {
  const auto result = validate(header_file(kFull),
                               "T1,S,1:00:00,1:00:00,1,+07,x,,,0,-3,A*B_C,,\n"
                               "T1,S,07:05,,7,,,,,0,,,,\n"
                               "T1,S2,,,3,,,,,1,,,,\n");
  const auto& n = result.notices;
  const Notice& pickup = n.at(0);
  EXPECT_EQ(pickup.rule_id, "STM_009");
  // The id ends in #1 while the line is 2, so the suffix is not the line number.
  EXPECT_EQ(pickup.id, "k2/STM_009#1");
  EXPECT_EQ(pickup.entity_type, gtfs_core::EntityType::Trip);
  EXPECT_EQ(pickup.entity_id, "T1");
  EXPECT_EQ(pickup.line, 2u);
  EXPECT_EQ(pickup.field, "pickup_type");
  // "+07" is reported as the value 7, not as its text.
  EXPECT_EQ(pickup.observed_value, "7");
  EXPECT_EQ(pickup.expected_value, "0-3");
  EXPECT_EQ(pickup.message, "pickup_type 0, 1, 2 veya 3 olmalıdır.");
  EXPECT_EQ(pickup.remediation, "Alanı geçerli bir GTFS biniş/iniş enum değerine (0-3) ayarlayın.");
  EXPECT_EQ(n.at(1).message, "'drop_off_type' için u32 bekleniyor, alınan: x");
  EXPECT_EQ(n.at(1).observed_value, "x");
  EXPECT_EQ(n.at(2).rule_id, "STM_030");
  EXPECT_EQ(n.at(2).observed_value, "-3");
  EXPECT_EQ(n.at(3).rule_id, "STM_042");
  EXPECT_EQ(n.at(3).observed_value, "'*' karakteri içeriyor");
  EXPECT_EQ(n.at(3).message,
            "stop_headsign 'A*B_C' Google Transit tarafından desteklenmeyen karakter içeriyor: "
            "'*'.");

  const Notice& time = n.at(4);
  EXPECT_EQ(time.rule_id, "STM_003");
  EXPECT_EQ(time.message,
            "'arrival_time' için [H]H:MM:SS bekleniyor (dakika/saniye iki basamaklı), alınan: "
            "07:05");
  EXPECT_EQ(time.expected_value, "HH:MM:SS");
  const Notice& both = n.at(5);
  EXPECT_EQ(both.rule_id, "STM_034");
  EXPECT_EQ(both.field, "departure_time");
  // A missing departure has a nullopt observed value, while the timepoint notice below uses an
  // empty string.
  EXPECT_EQ(both.observed_value, std::nullopt);
  EXPECT_EQ(both.message, "trip_id 'T1' satırında arrival_time tanımlı ama departure_time eksik.");

  const Notice& order = n.at(6);
  EXPECT_EQ(order.rule_id, "STM_036");
  EXPECT_EQ(order.line, 4u);
  EXPECT_EQ(order.observed_value, "3 @ 'S2'");
  EXPECT_EQ(order.expected_value, "> 7 @ 'S'");
  EXPECT_EQ(order.message,
            "'T1' seferinde stop_times satır sırası bozuk: stop_sequence 3 olan 'S2' durağı, daha "
            "büyük stop_sequence 7 olan 'S' durağından sonra yazılmış. Satırlar artan "
            "stop_sequence sırasında olmalı.");
  EXPECT_EQ(order.details,
            (gtfs_core::notice::Details{
                {"curr_seq", "3"}, {"curr_stop", "S2"}, {"prev_seq", "7"}, {"prev_stop", "S"}}));
  const Notice& exact = n.at(7);
  EXPECT_EQ(exact.rule_id, "STM_047");
  EXPECT_EQ(exact.field, "arrival_time|departure_time");
  EXPECT_EQ(exact.observed_value, "");
  EXPECT_EQ(exact.expected_value, "dolu");
  EXPECT_EQ(exact.message,
            "trip_id 'T1' satırında timepoint=1 (kesin zaman noktası) ama arrival_time ve "
            "departure_time eksik.");
  EXPECT_EQ(exact.details, (gtfs_core::notice::Details{{"message_variant", "missing_both"}}));
  EXPECT_EQ(result.index.unsorted_seq, (std::vector<st::UnsortedSequence>{{"T1", 7, 3, 4}}));
}

TEST(StopTimesRows, SameSequenceMessageAndEmptyTripOrder) {
  const auto result = validate(header_file(kBasic), ",A,,,5\nT,X,,,2\n,B,,,5\n");
  const Notice& order = only(result.notices, "STM_036");
  // An empty trip id gives no entity id, though the message still quotes it as ''.
  EXPECT_EQ(order.entity_id, std::nullopt);
  EXPECT_EQ(order.message,
            "'' seferinde stop_times satır sırası artmıyor: 'B' durağı da bir önceki 'A' durağıyla "
            "AYNI stop_sequence (5) değerini taşıyor. Değerler sefer boyunca artmalıdır.");
  EXPECT_EQ(result.index.unsorted_seq, (std::vector<st::UnsortedSequence>{{"", 5, 5, 4}}));
  // Records without a trip id are counted and pool their stops, unstored.
  EXPECT_EQ(result.index.record_count, 3u);
  EXPECT_EQ(result.index.rows.size(), 1u);
  // Rows without a trip id are not stored, yet their stops take pool positions: A is 0, X is 1, B
  // is 2. Only X, from the stored row, enters stop_id_set.
  EXPECT_EQ(result.index.stop_intern, (std::vector<std::string>{"A", "X", "B"}));
  EXPECT_EQ(result.index.stop_id_set.size(), 1u);
  EXPECT_TRUE(result.index.stop_id_set.contains("X"));
}

TEST(StopTimesRows, PhoneBookingWithoutItsRule) {
  const struct {
    std::string row;
    std::optional<std::string> field;
  } cases[] = {
      {"T,S,1:00:00,1:00:00,1,2,2,,,,,,,", "pickup_booking_rule_id"},
      {"T,S,1:00:00,1:00:00,1,0,2,,,,,,,", "drop_off_booking_rule_id"},
      {"T,S,1:00:00,1:00:00,1,2,,,,,,,B,", std::nullopt},
      {"T,S,1:00:00,1:00:00,1,02,+2,,,,,,,", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    // The true third argument enables STM_059; without it, a type of 2 with no rule gave no notice
    // in the table above.
    const auto result = validate(header_file(kFull), c.row + "\n", true);
    const auto found = of_rule(result.notices, "STM_059");
    // The fourth case shows that pickup 02 and drop-off +2 raise nothing here, even though both
    // parse as 2 elsewhere.
    ASSERT_EQ(found.size(), c.field ? 1u : 0u);
    if (!c.field) continue;
    EXPECT_EQ(found[0]->field, c.field);
    EXPECT_EQ(found[0]->message, c.field == "pickup_booking_rule_id"
                                     ? "trip_id 'T' pickup_type=2 (telefonla rezervasyon) ama "
                                       "pickup_booking_rule_id eksik."
                                     : "trip_id 'T' drop_off_type=2 (telefonla rezervasyon) ama "
                                       "drop_off_booking_rule_id eksik.");
  }
}

TEST(StopTimesRows, ArchiveChecksOfStreamedRecords) {
  const auto result = validate(header_file(kBasic),
                               "T,S\x01,1:00:00,1:00:00,1\n"
                               "T,\"a\tb\",1:00:00,1:00:00,2\n"
                               "T, S ,1:00:00,1:00:00,3\n"
                               "T,S\x02,1:00:00,1:00:00,4\n"
                               "T,S,1:00:00\n");
  EXPECT_EQ(rule_ids(result.notices), (std::vector<std::string>{"ARC_021", "ARC_030", "ARC_012",
                                                                "STM_005", "STM_034", "DQ_016"}));
  // The short last row is only Info under ARC_012, but its missing sequence and departure still
  // raise STM_005 and STM_034.
  const Notice& short_row = only(result.notices, "ARC_012");
  EXPECT_EQ(short_row.severity, gtfs_core::Severity::Info);
  EXPECT_EQ(short_row.line, 6u);
  EXPECT_EQ(only(result.notices, "ARC_021").observed_value, "U+0001");
  EXPECT_EQ(only(result.notices, "DQ_016").line, 4u);
}
