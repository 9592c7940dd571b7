#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "k2_stop_times_support.hpp"

using namespace st_test;

namespace {

const std::vector<std::string> kHeaders = {"trip_id",
                                           "stop_id",
                                           "arrival_time",
                                           "departure_time",
                                           "stop_sequence",
                                           "continuous_pickup",
                                           "shape_dist_traveled",
                                           "stop_headsign",
                                           "location_id",
                                           "start_pickup_drop_off_window",
                                           "end_pickup_drop_off_window"};

// Trips interleaved across the file, order findings that span any cut,
// records without trip id, characters reported once per file, quoting
// faults, padding, a flood of one finding, blank lines and line breaks in
// quoted values, and a file that ends inside quotes.
std::string mixed_body() {
  std::string b;
  b += "A,S1,08:00:00,08:00:00,1,,0,Nord,,,\n";
  b += "B,S2,08:00:00,08:00:00,5,,,,,,\n";
  b += "A,S2,08:10:00,08:10:00,3,9,1,,,,\n";
  b += ",S7,,,9,,,,,,\n";
  b += "\n";
  b += "B,S3,\"08:1\n0:00\",08:10:00,4,,,,,,\n";  // a line break in a quoted value
  b += "A,S3\x01,08:20:00,08:20:00,2,,2,,,,\n";   // ARC_021; A goes back to 2
  b += ",S8,,,3,,,,,,\n";                         // empty trip goes back too
  b += "C,S1,23:50:00,23:50:00,4294967295,,,,,,\n";
  b += "C,S2,00:10:00,00:10:00,1,,,A*B,,,\n";
  b += "B,S4\"q,08:30:00,08:30:00,6,,,,,,\n";  // quoting fault
  b += "D, S1 ,08:00:00,08:00:00,1,,,,,,\n";   // padding
  for (int i = 0; i < 60; ++i)
    b += "E" + std::to_string(i % 7) + ",S" + std::to_string(i % 5) + ",09:00:00,09:00:00," +
         std::to_string(60 - i) + ",7,,,,,\n";
  b += "\r\n";
  b += "F,,,,1,,,,Z,10:00:00,09:00:00\n";
  b += "A,S9\x02,08:30:00,08:30:00,8,,3,,,,\n";  // a second ARC_021 candidate
  b += "G,\"a\tb\",,,1,,,,,,\n";                 // ARC_030
  b += "A,\"x\"y,08:40:00,08:40:00,9,,4,,,,\n";  // the other quoting fault
  b += "H,S1,07:00:00,07:00:00,1,,,,,,\n";
  b += "H,\"S2\t,07:00:00";  // ends inside quotes
  return b;
}

}  // namespace

// Cutting the file into chunks anywhere between records changes nothing:
// not the findings, not their numbers, not the index.
TEST(StopTimesChunking, EveryCutGivesTheResultOfOnePass) {
  const RawFile file = header_file(kHeaders);
  const std::string text = entry_text(file, mixed_body());
  const auto whole = parse_cut(file, text, {});
  const std::string notices = notices_json(whole.notices);
  const std::string index = index_digest(whole.index);
  ASSERT_FALSE(of_rule(whole.notices, "STM_036").empty());
  ASSERT_EQ(of_rule(whole.notices, "ARC_021").size(), 1u);
  ASSERT_EQ(of_rule(whole.notices, "ARC_013").size(), 1u);

  // The validator's own plan (one chunk for a small file) agrees too.
  const auto validated = validate_text(file, text);
  EXPECT_EQ(notices_json(validated.notices), notices);
  EXPECT_EQ(index_digest(validated.index), index);

  std::size_t records = 0;
  for (std::size_t p = st::find_data_start(text); p < text.size(); ++records)
    p = st::scan_record(text, p).next;
  std::vector<std::size_t> all(records - 1);
  std::iota(all.begin(), all.end(), 1);
  {
    SCOPED_TRACE("a chunk per record");
    const auto cut = parse_cut(file, text, all);
    EXPECT_EQ(notices_json(cut.notices), notices);
    EXPECT_EQ(index_digest(cut.index), index);
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    std::vector<std::size_t> cuts;
    for (const std::size_t k : all)
      if (rng() % 6 == 0) cuts.push_back(k);
    SCOPED_TRACE(testing::PrintToString(cuts));
    const auto cut = parse_cut(file, text, cuts);
    EXPECT_EQ(notices_json(cut.notices), notices);
    EXPECT_EQ(index_digest(cut.index), index);
  }
}

// Missing times at exact time points are folded into the first finding of
// their trip, wherever the trip's records lie and however the file is cut.
TEST(StopTimesChunking, FindingsFoldedPerTripAreTheSameForAnyCut) {
  const RawFile file = header_file({"trip_id", "stop_id", "arrival_time", "departure_time",
                                    "stop_sequence", "timepoint"});
  const std::string text = entry_text(file,
                                      "A,S1,,,1,1\n"          // record 2: A, both missing
                                      "B,S1,08:00:00,,1,1\n"  // 3: B, departure
                                      "A,S2,08:00:00,,2,1\n"  // 4: A, departure
                                      ",S1,,,1,1\n"           // 5: no trip
                                      "B,S2,,08:00:00,2,1\n"  // 6: B, arrival
                                      "A,S3,,,3,1\n"          // 7: A
                                      ",S2,,,2,1\n"           // 8: no trip
                                      "A,S4,,08:00:00,4,1\n"  // 9: A, arrival
                                      "C,S1,08:00:00,08:00:00,1,1\n");
  const auto whole = parse_cut(file, text, {});
  const auto folded = of_rule(whole.notices, "STM_047");
  ASSERT_EQ(folded.size(), 3u);
  const struct {
    std::optional<std::string> trip;
    std::uint64_t line;
    std::string field;
    std::uint64_t count;
    std::vector<std::uint64_t> lines;
  } expected[] = {{"A", 2, "arrival_time|departure_time", 3, {4, 7, 9}},
                  {"B", 3, "arrival_time|departure_time", 1, {6}},
                  {std::nullopt, 5, "arrival_time|departure_time", 1, {8}}};
  for (std::size_t i = 0; i < folded.size(); ++i) {
    const Notice& n = *folded[i];
    EXPECT_EQ(n.entity_id, expected[i].trip);
    EXPECT_EQ(n.line, expected[i].line);
    EXPECT_EQ(n.field, expected[i].field);
    ASSERT_TRUE(n.folded);
    EXPECT_EQ(n.folded->count, expected[i].count);
    EXPECT_EQ(n.folded->smallest_lines, expected[i].lines);
  }
  const std::string notices = notices_json(whole.notices);
  for (const std::vector<std::size_t>& cuts : std::vector<std::vector<std::size_t>>{
           {1}, {2}, {3, 5}, {1, 2, 3, 4, 5, 6, 7, 8}}) {
    SCOPED_TRACE(testing::PrintToString(cuts));
    EXPECT_EQ(notices_json(parse_cut(file, text, cuts).notices), notices);
  }
}

// Random records of awkward cells and line ends: any cut still matches one
// pass, whatever the content.
TEST(StopTimesChunking, RandomRecordsGiveTheSameResultForAnyCut) {
  const RawFile file = header_file(kHeaders);
  const std::vector<std::string> cells = {
      "T1",   "T2",         "",         "",         "S1",   " S2 ",      "5",
      "3",    "4294967295", "23:50:00", "00:10:00", "x",    "\"q\"\"\"", "\"a\nb\"",
      "a\"b", "-1.5",       "9",        "2",        "\"un", "\x01",      "08:00:00"};
  const std::vector<std::string> breaks = {"\n", "\r\n", "\r", "\n\n"};
  std::mt19937 rng(3);
  for (int round = 0; round < 150; ++round) {
    std::string body;
    const int records = 1 + static_cast<int>(rng() % 30);
    for (int r = 0; r < records; ++r) {
      const int fields = 1 + static_cast<int>(rng() % 13);
      for (int f = 0; f < fields; ++f) {
        if (f > 0) body += ',';
        body += cells[rng() % cells.size()];
      }
      body += breaks[rng() % breaks.size()];
    }
    const std::string text = entry_text(file, body);
    SCOPED_TRACE(testing::PrintToString(text));
    const auto whole = parse_cut(file, text, {});
    std::size_t count = 0;
    for (std::size_t p = st::find_data_start(text); p < text.size(); ++count)
      p = st::scan_record(text, p).next;
    std::vector<std::size_t> cuts;
    for (std::size_t k = 1; k < count; ++k)
      if (rng() % 3 == 0) cuts.push_back(k);
    const auto cut = parse_cut(file, text, cuts);
    ASSERT_EQ(notices_json(cut.notices), notices_json(whole.notices));
    ASSERT_EQ(index_digest(cut.index), index_digest(whole.index));
  }
}

// A large file really goes through several chunks on the worker pool.
TEST(StopTimesChunking, ALargeFileParsedInParallelMatchesOnePass) {
  const RawFile file = header_file(kHeaders);
  std::string body;
  std::mt19937 rng(11);
  while (body.size() < 6'000'000) {
    const unsigned trip = rng() % 3000;
    body += "T" + std::to_string(trip) + ",S" + std::to_string(rng() % 500) + ",0" +
            std::to_string(rng() % 10) + ":00:00,0" + std::to_string(rng() % 10) + ":30:00," +
            std::to_string(rng() % 40) + "," + (rng() % 97 == 0 ? "5" : "") + "," +
            std::to_string(rng() % 100) + ",,,,\n";
  }
  const std::string text = entry_text(file, body);
  const auto parallel = validate_text(file, text);
  const auto whole = parse_cut(file, text, {});
  EXPECT_EQ(notices_json(parallel.notices), notices_json(whole.notices));
  EXPECT_EQ(index_digest(parallel.index), index_digest(whole.index));
  EXPECT_GT(parallel.index.unsorted_seq.size(), 100u);
}

// The chunks of a large file on the worker pool fold their trips' findings
// as one pass does.
TEST(StopTimesChunking, ALargeFileFoldsPerTripAsOnePass) {
  const RawFile file = header_file({"trip_id", "stop_id", "arrival_time", "departure_time",
                                    "stop_sequence", "timepoint"});
  const std::string times[] = {",", "08:00:00,", ",08:00:00", "08:00:00,08:00:00"};
  std::string body;
  std::mt19937 rng(5);
  while (body.size() < 6'000'000)
    body += "T" + std::to_string(rng() % 3000) + ",S," + times[rng() % 4] + ",1,1\n";
  const std::string text = entry_text(file, body);
  const auto parallel = validate_text(file, text);
  const auto whole = parse_cut(file, text, {});
  EXPECT_EQ(notices_json(parallel.notices), notices_json(whole.notices));
  EXPECT_EQ(of_rule(whole.notices, "STM_047").size(), 3000u);
}

// Plain lines and simply quoted lines are split straight from the text and
// everything else goes through the record reader one record at a time; all
// together give what the reader gives over the whole chunk (which it still
// does under a byte cap), for any mix of quoting, line ends and invalid UTF-8.
TEST(StopTimesChunking, PlainLinesAndReaderRecordsAgreeWithTheReaderAlone) {
  const RawFile file = header_file(kHeaders);
  const st::StopTimesColumns columns = st::find_columns(file);
  const std::vector<std::string> cells = {"T1",
                                          "T2",
                                          "",
                                          "S1",
                                          " S2 ",
                                          "5",
                                          "3",
                                          "4294967295",
                                          "23:50:00",
                                          "x",
                                          "\"q\"\"\"",
                                          "\"a\nb\"",
                                          "a\"b",
                                          "\"x\"y",
                                          "\xc3\xbc",
                                          "\xff",
                                          "-1.5",
                                          "9",
                                          "\"un",
                                          "\x01",
                                          "a\tb",
                                          "\x7f",
                                          "\xee\x80\x80",
                                          "\xef\xac\x81",
                                          "08:00:00,08:00:00,S1,S2,S3,S4",
                                          // Wholly quoted cells, split straight from the text
                                          // when the whole line is quoted this simply.
                                          "\"T1\"",
                                          "\"\"",
                                          "\" S2 \"",
                                          "\"08:00:00\"",
                                          "\"a,b\"",
                                          "\"\xc3\xbc\"",
                                          "\"\x01\"",
                                          "\"\xff\"",
                                          "\"a\rb\""};
  const std::vector<std::string> breaks = {"\n", "\r\n", "\r", "\n\n", "\r\r\n", ""};
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    std::string body;
    const int records = 1 + static_cast<int>(rng() % 25);
    for (int r = 0; r < records; ++r) {
      const int fields = 1 + static_cast<int>(rng() % 12);
      for (int f = 0; f < fields; ++f) {
        if (f > 0) body += ',';
        body += cells[rng() % cells.size()];
      }
      body += r + 1 < records ? breaks[rng() % (breaks.size() - 1)] : breaks[rng() % breaks.size()];
    }
    SCOPED_TRACE(testing::PrintToString(body));
    const st::ChunkSpan span{0, body.size(), 2};
    st::StChunk split =
        st::parse_stop_times_chunk(span, st::ChunkInputs{body, columns, false, std::nullopt});
    st::StChunk read =
        st::parse_stop_times_chunk(span, st::ChunkInputs{body, columns, false, UINT64_MAX});
    const auto a = st::finalize_stop_times(st::FinalizeInput{file, {}, true}, std::move(split));
    const auto b = st::finalize_stop_times(st::FinalizeInput{file, {}, true}, std::move(read));
    EXPECT_EQ(notices_json(a.notices), notices_json(b.notices));
    EXPECT_EQ(index_digest(a.index), index_digest(b.index));
  }
}
