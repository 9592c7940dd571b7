#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "k2_stop_times_support.hpp"
#include "pipeline/k2/streamed/streamed_reader.hpp"
#include "pipeline/k2/streamed/streamed_source.hpp"

namespace {

namespace st = gtfs_pipeline::k2::stop_times;
namespace streamed = gtfs_pipeline::k2::streamed;

using Fields = std::vector<std::string>;

std::vector<Fields> read_all(std::string_view text) {
  streamed::MemorySource source(text);
  auto reader = streamed::make_record_reader(source, std::nullopt, std::nullopt);
  streamed::CsvRecord record;
  std::vector<Fields> out;
  while (streamed::next_record(reader, record)) {
    Fields f;
    for (std::size_t i = 0; i < record.size(); ++i) f.emplace_back(record.field(i));
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace

// The chunk planner finds record bounds on its own; it must cut exactly where
// the record reader that parses the chunks does.
TEST(StopTimesPlan, RecordBoundsAgreeWithTheRecordReader) {
  std::mt19937 rng(20250601);
  const std::string alphabet = "a,\"\n\r ";
  for (int round = 0; round < 4000; ++round) {
    std::string text(rng() % 24, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    SCOPED_TRACE(testing::PrintToString(text));
    const std::vector<Fields> whole = read_all(text);
    std::size_t k = 0;
    for (std::size_t p = 0; p < text.size(); ++k) {
      const st::RecordBounds b = st::scan_record(text, p);
      ASSERT_GT(b.next, p);
      const std::vector<Fields> alone = read_all(std::string_view(text).substr(p, b.next - p));
      ASSERT_EQ(alone.size(), 1u);
      ASSERT_LT(k, whole.size());
      EXPECT_EQ(alone[0], whole[k]);
      EXPECT_EQ(b.blank, whole[k] == Fields{""});
      p = b.next;
    }
    EXPECT_EQ(k, whole.size());
  }
}

TEST(StopTimesPlan, DataStartsAfterTheFirstNonBlankRecordWhateverItsLineBreak) {
  const struct {
    std::string text;
    std::size_t start;
  } cases[] = {
      {"trip_id,stop_id\nT,S\n", 16},
      {"trip_id,stop_id\r\nT,S\r\n", 17},
      {"trip_id,stop_id\rT,S\r", 16},  // CR-only line ends
      {"\n\r\ntrip_id\nT\n", 11},      // blank lines before the header
      {"\"trip\nid\",x\nT\n", 12},     // a quoted line break stays in the header
      {"trip_id", 7},                  // no line break at all
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(st::find_data_start(c.text), c.start);
  }
}

TEST(StopTimesPlan, SmallBodiesSingleWorkersAndMissingTripIdColumns) {
  const std::string text = "trip_id,stop_id\nT1,S\nT2,S\n";
  const st::PlanInput base{text, 16, 0, 8};
  EXPECT_EQ(st::plan_chunks(base), (std::vector<st::ChunkSpan>{{16, text.size(), 2}}));
  st::PlanInput no_trip = base;
  no_trip.trip_id_column = std::nullopt;
  EXPECT_TRUE(st::plan_chunks(no_trip).empty());
  st::PlanInput no_data = base;
  no_data.data_start = text.size();
  EXPECT_TRUE(st::plan_chunks(no_data).empty());

  std::string big = "trip_id,x\n";
  for (int i = 0; i < 10; ++i) big += "T" + std::to_string(i) + "," + std::string(430'000, 'x') + "\n";
  EXPECT_EQ(st::plan_chunks({big, 10, 0, 1}), (std::vector<st::ChunkSpan>{{10, big.size(), 2}}));
  // Fewer records than workers: one chunk.
  EXPECT_EQ(st::plan_chunks({big, 10, 0, 16}).size(), 1u);
}

namespace {

// A body above the parallel threshold: one record per entry of `trips`
// (an empty entry is a blank line; "-" a record without a second field).
std::string padded_body(const std::vector<std::string>& trips, std::vector<std::size_t>& starts) {
  std::string text = "x,trip_id\n";
  for (const auto& t : trips) {
    starts.push_back(text.size());
    if (t.empty()) {
      text += "\n";
    } else if (t == "-") {
      text += std::string(430'000, 'p') + "\n";
    } else {
      text += std::string(430'000, 'p') + "," + t + "\n";
    }
  }
  return text;
}

}  // namespace

TEST(StopTimesPlan, TenRecordsForFourWorkersGiveFiveChunksOfTwo) {
  std::vector<std::size_t> at;
  const std::string text =
      padded_body({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}, at);
  EXPECT_EQ(st::plan_chunks({text, 10, 1, 4}),
            (std::vector<st::ChunkSpan>{{at[0], at[2], 2},
                                        {at[2], at[4], 4},
                                        {at[4], at[6], 6},
                                        {at[6], at[8], 8},
                                        {at[8], text.size(), 10}}));
}

TEST(StopTimesPlan, BordersMovePastRunsOfOneTripAndCountOnlyNonBlankRecords) {
  std::vector<std::size_t> at;
  // 12 records for 4 workers: per = 3. The third A extends the first chunk;
  // records without a trip field count as equal and extend the third; the
  // blank line takes no row number.
  const std::string text =
      padded_body({"A", "A", "A", "A", "B", "", "C", "-", "-", "-", "-", "D"}, at);
  EXPECT_EQ(st::plan_chunks({text, 10, 1, 4}),
            (std::vector<st::ChunkSpan>{{at[0], at[4], 2},
                                        {at[4], at[7], 6},
                                        {at[7], at[11], 8},
                                        {at[11], text.size(), 12}}));
}
