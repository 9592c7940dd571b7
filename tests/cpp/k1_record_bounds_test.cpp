#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pipeline/k1_parse/csv/record_bounds.hpp"
#include "pipeline/k2/streamed/streamed_reader.hpp"
#include "pipeline/k2/streamed/streamed_source.hpp"

namespace {

namespace k1 = gtfs_pipeline::k1_parse;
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

// A short text of the bytes that matter to record bounds.
std::string random_text(std::mt19937& rng) {
  const std::string alphabet = "a,\"\n\r ";
  std::string text(rng() % 48, ' ');  // long enough for whole 16-byte blocks
  for (char& c : text) c = alphabet[rng() % alphabet.size()];
  return text;
}

}  // namespace

// Text is cut into parts and chunks where records end; the scanner must cut
// exactly where the record reader that parses the parts does.
TEST(RecordBounds, AgreeWithTheRecordReader) {
  std::mt19937 rng(20250601);
  for (int round = 0; round < 4000; ++round) {
    const std::string text = random_text(rng);
    SCOPED_TRACE(testing::PrintToString(text));
    const std::vector<Fields> whole = read_all(text);
    std::size_t k = 0;
    for (std::size_t p = 0; p < text.size(); ++k) {
      const k1::RecordBounds b = k1::scan_record(text, p);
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

TEST(RecordBounds, DataStartsAfterTheFirstNonBlankRecordWhateverItsLineBreak) {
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
    EXPECT_EQ(k1::find_data_start(c.text), c.start);
  }
}

// Jumping to a target must land on the first record start a record-by-record
// walk reaches at or after it.
TEST(RecordBounds, RecordStartFromATargetIsTheNextRecordStart) {
  std::mt19937 rng(20250602);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random_text(rng);
    SCOPED_TRACE(testing::PrintToString(text));
    std::vector<std::size_t> starts;
    for (std::size_t p = 0; p < text.size(); p = k1::scan_record(text, p).next) starts.push_back(p);
    starts.push_back(text.size());
    for (std::size_t from : starts) {
      for (std::size_t target = 0; target <= text.size() + 1; ++target) {
        const std::size_t at = std::min(std::max(from, target), text.size());
        const std::size_t expected = *std::lower_bound(starts.begin(), starts.end(), at);
        EXPECT_EQ(k1::record_start_from(text, from, target), expected) << from << " " << target;
      }
    }
  }
}
