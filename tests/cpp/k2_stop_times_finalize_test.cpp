/*
 * Checks the last step of stop_times validation, where per-record results become one index and one
 * ordered notice list. Each test feeds text through the support helpers (validate, validate_text,
 * archive_of or a hand-built zip) and then inspects the StopTimesIndex. It checks row order by
 * trip and sequence, interned trip and stop ids and the maps keyed by them, and the counts. Other
 * tests pin down the order and numbering of notices and how findings past fifty turn into one
 * summary. The rest cover missing, broken or empty entries, how line ends and blank lines are
 * numbered, and how a byte budget caps reading.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "k2_stop_times_support.hpp"
#include "pipeline/k2/stop_times/stop_times_trip_rules.hpp"

using namespace st_test;

namespace {

// Columns for tests that need only trips, stops, times and sequences; header_file turns them into
// the RawFile.
const std::vector<std::string> kBasic = {"trip_id", "stop_id", "arrival_time", "departure_time",
                                         "stop_sequence"};

// Lists the record number stored in each index row, in index order, so a test can compare the
// grouping with line numbers.
std::vector<std::uint32_t> rows_of(const st::StopTimesIndex& index) {
  std::vector<std::uint32_t> rows;
  for (const auto& r : index.rows) rows.push_back(r.row);
  return rows;
}

}  // namespace

TEST(StopTimesFinalize, RowsAreGroupedByTripInFirstAppearanceOrderThenBySequence) {
  const std::vector<std::string> headers = {"trip_id", "stop_id", "stop_sequence", "stop_headsign",
                                            "continuous_pickup"};
  const auto result = validate(header_file(headers),
                               "B,S1,2,,\n"      // 2
                               "A,S2,5,Nord,\n"  // 3
                               "B,S3,1,,\n"      // 4
                               "A,,,,\n"         // 5: no sequence, no stop
                               "A,S2,5,,0\n"     // 6: same sequence, after row 3
                               ",S9,1,,\n"       // 7: not stored
                               "A,S1,1,,1\n");   // 8
  const auto& x = result.index;
  // B is seen first (record 2), so its rows come first, sorted by sequence: 4 (1), then 2 (2). A
  // follows: 8 (1), then 3 and 6, both with 5, in record order, then 5, which has no sequence,
  // last. Record 7 has no trip and is left out.
  EXPECT_EQ(rows_of(x), (std::vector<std::uint32_t>{4, 2, 8, 3, 6, 5}));
  EXPECT_EQ(x.trip_ranges.size(), 2u);
  // Ranges are half-open positions in rows: B covers 0 and 1, A covers 2 to 5.
  EXPECT_EQ(x.trip_ranges.at("B"), (st::RowRange{0, 2}));
  EXPECT_EQ(x.trip_ranges.at("A"), (st::RowRange{2, 6}));
  EXPECT_EQ(x.trip_id_set.size(), 2u);
  EXPECT_EQ(x.trip_first_line.at("B"), 2u);
  EXPECT_EQ(x.trip_first_line.at("A"), 3u);
  // Stops are interned in first appearance over every record, so S9 from record 7 gets slot 3 even
  // though no trip uses it.
  EXPECT_EQ(x.stop_intern, (std::vector<std::string>{"S1", "S2", "S3", "S9"}));
  EXPECT_EQ(x.stop_index.at("S9"), 3u);
  EXPECT_EQ(x.stop_id_set.size(), 3u);  // S9 only in a record without trip
  EXPECT_EQ(x.stop_first_line.at("S1"), 2u);
  EXPECT_FALSE(x.stop_first_line.contains("S9"));
  // The sets hold stop slots: A has S1 (0) and S2 (1), with record 5's empty stop adding nothing,
  // and B has S1 (0) and S3 (2).
  EXPECT_EQ(x.trip_stop_set.at("A"), (absl::flat_hash_set<std::uint32_t>{0, 1}));
  EXPECT_EQ(x.trip_stop_set.at("B"), (absl::flat_hash_set<std::uint32_t>{0, 2}));
  // A appears only once, although both of its records 6 and 8 carry continuous_pickup.
  EXPECT_EQ(x.continuous.size(), 1u);
  EXPECT_TRUE(x.continuous.contains("A"));
  EXPECT_EQ(x.headsigns.size(), 1u);
  // Headsigns are keyed by record number: "Nord" came from record 3.
  EXPECT_EQ(x.headsigns.at(3), "Nord");
  EXPECT_TRUE(x.has_stop_headsign);
  // record_count counts all seven data records, including the one without a trip.
  EXPECT_EQ(x.record_count, 7u);
  EXPECT_EQ(x.shifted_trips, 0u);
}

// True when every key of the index's maps is a view of a text in its pools:
// each id is then stored once, whatever the number of maps.
bool keys_view_own_pools(const st::StopTimesIndex& x) {
  // Matches by address and length, not by content, so an equal text held somewhere else does not
  // count.
  const auto in = [](const std::vector<std::string>& pool, std::string_view key) {
    for (const auto& text : pool)
      if (key.data() == text.data() && key.size() == text.size()) return true;
    return false;
  };
  bool ok = true;
  for (const auto& [k, v] : x.trip_ranges) ok = ok && in(x.trip_intern, k);
  for (const auto& k : x.trip_id_set) ok = ok && in(x.trip_intern, k);
  for (const auto& [k, v] : x.trip_stop_set) ok = ok && in(x.trip_intern, k);
  for (const auto& k : x.continuous) ok = ok && in(x.trip_intern, k);
  for (const auto& [k, v] : x.trip_first_line) ok = ok && in(x.trip_intern, k);
  for (const auto& k : x.stop_id_set) ok = ok && in(x.stop_intern, k);
  for (const auto& [k, v] : x.stop_first_line) ok = ok && in(x.stop_intern, k);
  for (const auto& [k, v] : x.stop_index) ok = ok && in(x.stop_intern, k);
  // The first element of each unsorted_seq entry is a trip key as well.
  for (const auto& u : x.unsorted_seq) ok = ok && in(x.trip_intern, std::get<0>(u));
  return ok;
}

TEST(StopTimesFinalize, IdsAreStoredOnceAndACopyKeysByItsOwnTexts) {
  const std::vector<std::string> headers = {"trip_id", "stop_id", "stop_sequence",
                                            "continuous_pickup"};
  // The result lives on the heap so it can be destroyed below while its copies are checked.
  auto original = std::make_unique<st::StopTimesResult>(
      validate(header_file(headers), "B,S1,2,\nA,S2,1,0\nB,S3,1,\n"));
  EXPECT_EQ(original->index.trip_intern, (std::vector<std::string>{"B", "A"}));
  // B's records hold sequence 2 at record 2 and then 1 at record 4, the one step back, recorded
  // with the numbers 2, 1 and 4.
  EXPECT_EQ(original->index.unsorted_seq, (std::vector<st::UnsortedSequence>{{"B", 2, 1, 4}}));
  EXPECT_TRUE(keys_view_own_pools(original->index));
  const std::string digest = index_digest(original->index);

  // Both copy construction and copy assignment are checked; each copy must key its maps by its own
  // pools.
  const st::StopTimesIndex copy = original->index;
  st::StopTimesIndex assigned;
  assigned = original->index;
  original.reset();  // the copies outlive the texts they were made from
  for (const st::StopTimesIndex* x :
       std::initializer_list<const st::StopTimesIndex*>{&copy, &assigned}) {
    EXPECT_TRUE(keys_view_own_pools(*x));
    // The digest must match the original's, so copying changed no content.
    EXPECT_EQ(index_digest(*x), digest);
  }
}

TEST(StopTimesFinalize, AllRecordsWithoutTripIdGiveAnIndexWithoutRows) {
  // Each record has a stop but an empty trip_id.
  const auto result = validate(header_file(kBasic), ",S1,,,1\n,S2,,,2\n");
  EXPECT_TRUE(result.index.rows.empty());
  EXPECT_TRUE(result.index.trip_ranges.empty());
  EXPECT_TRUE(result.index.stop_id_set.empty());
  // Stops are still interned although no row is stored, as with S9 above.
  EXPECT_EQ(result.index.stop_intern, (std::vector<std::string>{"S1", "S2"}));
  EXPECT_EQ(result.index.record_count, 2u);
  // Two records exist, so there is no ARC_035, the finding the header-only cases below raise.
  EXPECT_TRUE(of_rule(result.notices, "ARC_035").empty());
}

TEST(StopTimesFinalize, RepeatedSequencesAndDistancesThatDoNotGrow) {
  const std::vector<std::string> headers = {"trip_id", "stop_id", "stop_sequence",
                                            "shape_dist_traveled"};
  const auto result = validate(header_file(headers),
                               "Z,S,1,0\nZ,S,1,0\nZ,S,1,5\n"              // two STM_032
                               "Y,S,1,10\nY,S,2,10\nY,S,3,\nY,S,4,9.5\n"  // one STM_056
                               "X,S,1,2.5\n");
  // STM_036 comes first. Z's three records with sequence 1 give two STM_032, for records 3 and 4;
  // the first occurrence is no finding. Y's distances 10, 10, blank, 9.5 give a single STM_056 at
  // record 6, where 10 does not exceed the previous 10.
  EXPECT_EQ(rule_ids(result.notices),
            (std::vector<std::string>{"STM_036", "STM_032", "STM_032", "STM_056"}));
  const auto dups = of_rule(result.notices, "STM_032");
  EXPECT_EQ(dups[0]->line, 3u);
  EXPECT_EQ(dups[1]->line, 4u);
  EXPECT_EQ(dups[0]->entity_id, "Z");
  EXPECT_EQ(dups[0]->observed_value, "1");
  EXPECT_EQ(dups[0]->message, "trip_id 'Z' için stop_sequence 1 tekrar ediyor.");
  // The first STM_032 carries affected_rows 1 and its trip as the example.
  EXPECT_EQ(dups[0]->details,
            (gtfs_core::notice::Details{{"affected_rows", "1"}, {"example_trips", "Z"}}));
  const Notice& dist = only(result.notices, "STM_056");
  EXPECT_EQ(dist.line, 6u);
  EXPECT_EQ(dist.observed_value, "10");
  // The expected value "> 10" shows that a distance equal to the previous one fails too.
  EXPECT_EQ(dist.expected_value, "> 10");
  EXPECT_EQ(dist.message,
            "'Y' seferinde shape_dist_traveled artmıyor: stop_sequence 2 değeri 10, önceki "
            "durakta 10. Değerler stop_sequence boyunca artmalıdır.");
}

TEST(StopTimesFinalize, TimesWrittenAfterMidnight) {
  const auto result = validate(header_file(kBasic),
                               "A,S1,23:50:00,23:50:00,1\n"
                               "A,S2,x,,2\n"  // passed over
                               "A,S3,00:10:00,00:10:00,3\n"
                               "B,S1,23:50:00,23:50:00,1\n"
                               "B,S2,20:00:00,20:00:00,2\n"  // less than 6 hours back
                               "C,S1,23:50:00,23:50:00,1\n"
                               "C,S2,24:10:00,24:10:00,2\n"
                               "D,S4,23:59:00,00:01:00,1\n"
                               "E,S5,10:00:00,09:00:00,1\n");
  // A's 'x' at record 3 is passed over, so record 4's 00:10:00 is compared with 23:50:00 from
  // record 2 and expected as 24:10:00. C already writes 24:10:00 and gives nothing.
  const Notice& arrival = only(result.notices, "STM_048");
  EXPECT_EQ(arrival.entity_id, "A");
  EXPECT_EQ(arrival.line, 4u);
  EXPECT_EQ(arrival.field, "arrival_time");
  EXPECT_EQ(arrival.observed_value, "00:10:00");
  EXPECT_EQ(arrival.expected_value, "24:10:00");
  EXPECT_EQ(arrival.message,
            "'A' trip'inde 4 satırında arrival_time değeri 00:10:00 olarak yazılmış; önceki saat "
            "23:50:00. GTFS servis günü için 24:10:00 kullanılmalıdır.");
  EXPECT_EQ(arrival.details, (gtfs_core::notice::Details{{"expected_time", "24:10:00"},
                                                         {"observed_time", "00:10:00"},
                                                         {"previous_time", "23:50:00"},
                                                         {"stop_id", "S3"},
                                                         {"trip_id", "A"}}));
  // D's departure 00:01:00 is compared with the same record's arrival 23:59:00. E's departure an
  // hour before its arrival gives no STM_049, since only D reports one.
  const Notice& departure = only(result.notices, "STM_049");
  EXPECT_EQ(departure.entity_id, "D");
  EXPECT_EQ(departure.expected_value, "24:01:00");
  EXPECT_EQ(departure.message,
            "'D' trip'inde 9 satırında departure_time 00:01:00 olarak yazılmış; aynı satırın "
            "arrival_time değeri 23:59:00. GTFS servis günü için 24:01:00 kullanılmalıdır.");
  // kNoTime formats as 4294967295 seconds: 1193046 × 3600 + 28 × 60 + 15, with hours not wrapped
  // at 24.
  EXPECT_EQ(st::format_seconds(st::kNoTime), "1193046:28:15");
}

TEST(StopTimesFinalize, HeldBackFindingsAboveFiftyBecomeOneSummary) {
  const std::vector<std::string> headers = {"trip_id", "stop_id", "stop_sequence",
                                            "continuous_pickup", "continuous_drop_off"};
  // Fifty findings are kept one by one, while fifty-one turn into a single summary.
  for (const int count : {50, 51}) {
    SCOPED_TRACE(count);
    std::string body;
    // Trips T100 downward, each in its own record with continuous_pickup 9.
    for (int i = 0; i < count; ++i) body += "T" + std::to_string(100 - i) + ",S,1,9,\n";
    body += ",S,1,,9\n";  // one STM_019 without a trip
    const auto result = validate(header_file(headers), body);
    const auto pickups = of_rule(result.notices, "STM_018");
    if (count == 50) {
      EXPECT_EQ(pickups.size(), 50u);
      continue;
    }
    ASSERT_EQ(pickups.size(), 1u);
    const Notice& s = *pickups[0];
    // The summary belongs to the feed: it has no entity id and no line, and the count is its
    // observed value.
    EXPECT_EQ(s.entity_type, gtfs_core::EntityType::Feed);
    EXPECT_EQ(s.entity_id, std::nullopt);
    EXPECT_EQ(s.line, std::nullopt);
    EXPECT_EQ(s.field, "continuous_pickup");
    EXPECT_EQ(s.observed_value, "51");
    EXPECT_EQ(s.message,
              "51 stop_times satırında continuous_pickup alanı 0-3 dışında — aynı enum ihlali "
              "yüksek hacimde tekrarlanıyor.");
    // The example trips are the five smallest ids in text order, which puts T100 before T50.
    EXPECT_EQ(s.details,
              (gtfs_core::notice::Details{{"affected_rows", "51"},
                                          {"example_trips", "T100, T50, T51, T52, T53"}}));
    // The summary takes the number after all the row findings (51 + STM_046 +
    // STM_019).
    EXPECT_EQ(s.id, "k2/STM_018#54");
    // Although the summary took number 54, the list still ends with the record's STM_019.
    EXPECT_EQ(rule_ids(result.notices).back(), "STM_019");
  }

  std::string body;
  for (int i = 0; i < 51; ++i) body += ",S,1,,9\n";
  // Fifty-one STM_019 findings without a trip: the summary has affected_rows but no example_trips,
  // as there is no trip id to list.
  const auto result = validate(header_file(headers), body);
  const Notice& s = only(result.notices, "STM_019");
  EXPECT_EQ(s.details, (gtfs_core::notice::Details{{"affected_rows", "51"}}));
}

TEST(StopTimesFinalize, FileLevelFindingsComeAfterTheRowsInTheirOrder) {
  const auto result = validate(header_file({"trip_id", "stop_id", "stop_sequence", "timepoint"}),
                               "T,S,1,\nT,S\"x,2,0\nT, S ,3,0\n,S,4,0\nT,\"open,5,0\n");
  // Notices appear in this fixed sequence, with the file-level findings after those raised row by
  // row.
  EXPECT_EQ(rule_ids(result.notices),
            (std::vector<std::string>{"STM_046", "ARC_012", "ARC_030", "STM_005", "ARC_013",
                                      "ARC_033", "DQ_016", "STM_050"}));
  // Each id is "k2/", the rule id, "#" and the notice's position counted from 1, so numbering
  // follows list order.
  for (std::size_t i = 0; i < result.notices.size(); ++i)
    EXPECT_EQ(result.notices[i].id,
              "k2/" + std::string(result.notices[i].rule_id) + "#" + std::to_string(i + 1));
  // ARC_033 comes as one notice whose observed value gives the row count and the fault.
  EXPECT_EQ(only(result.notices, "ARC_033").observed_value,
            "1 rows · tırnaksız alan tırnak işareti içeriyor");
}

TEST(StopTimesFinalize, EntriesThatCannotBeReadOrHoldNoData) {
  const RawFile file = header_file(kBasic);
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> rules;
  } empty_cases[] = {
      {"header only, no line break",
       "trip_id,stop_id,arrival_time,departure_time,stop_sequence",
       {"ARC_035"}},
      {"header and a line break",
       "trip_id,stop_id,arrival_time,departure_time,stop_sequence\n",
       {"ARC_035"}},
      {"empty entry", "", {"ARC_035"}},
      {"a lone quote is a blank line", "trip_id\n\"", {"ARC_035"}},
  };
  // None of these cases yields a data record: each gives only ARC_035, and the entry still counts
  // as read.
  for (const auto& c : empty_cases) {
    SCOPED_TRACE(c.name);
    const auto result = validate_text(file, c.text);
    EXPECT_EQ(rule_ids(result.notices), c.rules);
    EXPECT_FALSE(result.unavailable);
  }
  // No trip_id column: nothing is parsed.
  const auto no_trip = validate(header_file({"stop_id"}), "S\n");
  // Without a trip_id column the record "S" is not parsed, so the file counts as empty.
  EXPECT_EQ(rule_ids(no_trip.notices), (std::vector<std::string>{"ARC_035"}));

  // The entry is missing from the archive: ARC_009, then ARC_035.
  const auto other = archive_of("trips.txt", "trip_id\n");
  // The archive holds only trips.txt, so stop_times.txt is missing: ARC_009 comes first and
  // ARC_035 follows, numbered 1 and 2.
  const auto missing = st::validate_stop_times(file, other, false, nullptr);
  EXPECT_EQ(rule_ids(missing.notices), (std::vector<std::string>{"ARC_009", "ARC_035"}));
  EXPECT_EQ(missing.notices[0].message,
            "'stop_times.txt' ZIP girdisi bulunamadı: specified file not found in archive.");
  EXPECT_EQ(missing.notices[0].id, "k2/ARC_009#1");
  EXPECT_EQ(missing.notices[1].id, "k2/ARC_035#2");
  const std::vector<std::uint8_t> junk = {'P', 'K', 1, 2};
  // Four bytes that begin like a zip but are not one: the archive cannot be reopened, and the same
  // two rule ids result.
  const auto broken = st::validate_stop_times(file, junk, false, nullptr);
  EXPECT_EQ(rule_ids(broken.notices), (std::vector<std::string>{"ARC_009", "ARC_035"}));
  EXPECT_TRUE(broken.notices[0].message.starts_with("'stop_times.txt' ZIP yeniden açılamadı: "));

  // A checksum mismatch: the file is unavailable, not empty.
  zip_test::Entry bad;
  bad.name = "stop_times.txt";
  bad.data = entry_text(file, "T,S,1:00:00,1:00:00,1\n");
  bad.deflate = true;
  // A stored CRC that does not match the data makes reading the entry fail.
  bad.crc = 12345;
  const auto zip = zip_test::build({bad}).bytes;
  const auto unread = st::validate_stop_times(file, zip, false, nullptr);
  EXPECT_TRUE(unread.unavailable);
  // A failed read gives ARC_009 alone, with no ARC_035, and leaves an empty index with
  // record_count 0.
  EXPECT_EQ(rule_ids(unread.notices), (std::vector<std::string>{"ARC_009"}));
  EXPECT_TRUE(unread.notices[0].message.starts_with("'stop_times.txt' ZIP girdisi okunamadı: "));
  EXPECT_TRUE(unread.index.rows.empty());
  EXPECT_EQ(unread.index.record_count, 0u);
}

TEST(StopTimesFinalize, LineEndsOfEveryKindAndBlankLinesBeforeTheHeader) {
  const RawFile file = header_file({"trip_id", "stop_id", "stop_sequence"});
  // Bare CR line ends, CRLF with a blank line and no final break, and blank lines before the
  // header all give the same two records.
  for (const std::string text : {"trip_id,stop_id,stop_sequence\rT,A,1\rT,B,2\r",
                                 "trip_id,stop_id,stop_sequence\r\nT,A,1\r\n\r\nT,B,2",
                                 "\n\ntrip_id,stop_id,stop_sequence\nT,A,1\n\nT,B,2\n"}) {
    SCOPED_TRACE(testing::PrintToString(text));
    const auto result = validate_text(file, text);
    EXPECT_TRUE(result.notices.empty()) << notices_json(result.notices);
    EXPECT_EQ(result.index.record_count, 2u);
    // Records keep numbers 2 and 3 in every case: blank lines take no number, even those before
    // the header.
    EXPECT_EQ(rows_of(result.index), (std::vector<std::uint32_t>{2, 3}));
  }
}

TEST(StopTimesFinalize, AByteBudgetCapsEachChunkAndIsLoweredByTheEntry) {
  const RawFile file = header_file({"trip_id", "stop_id", "stop_sequence"});
  const std::string text = entry_text(file, "T,A,1\nT,B,2\nT,C,3\n");
  const auto zip = archive_of(file.name, text);
  std::uint64_t budget = 9;  // "T,A,1\nT,B" of the data
  const auto result = st::validate_stop_times(file, zip, false, &budget);
  // The budget is lowered by what was read and stops at 0.
  EXPECT_EQ(budget, 0u);
  // Only two records are reached, and the second ends where the budget runs out.
  EXPECT_EQ(result.index.record_count, 2u);
  // The second record is cut after its stop_id.
  EXPECT_EQ(rule_ids(result.notices), (std::vector<std::string>{"ARC_012", "STM_005"}));

  // With room to spare the whole entry is read, and the budget falls by the entry's full text
  // length, header included.
  std::uint64_t large = 1000;
  const auto whole = st::validate_stop_times(file, zip, false, &large);
  EXPECT_EQ(large, 1000 - text.size());
  EXPECT_EQ(whole.index.record_count, 3u);
}
