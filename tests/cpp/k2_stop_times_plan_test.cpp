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
