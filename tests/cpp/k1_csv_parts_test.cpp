#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pipeline/k1_parse/csv/csv_parts.hpp"

namespace {

using namespace gtfs_pipeline::k1_parse;

// Everything a tokenizing leaves for the row checks, by value.
struct Seen {
  std::vector<std::vector<std::string>> cells;
  std::vector<std::uint64_t> lines;
  std::vector<std::size_t> cell_counts;
  std::vector<std::string> overflows;  // joined text and blank flag
  std::optional<std::uint64_t> rfc_first_line;
  std::optional<std::string> rfc_kind;
  std::optional<std::string> rfc_sample;
  std::uint64_t rfc_count = 0;
  bool failed = false;

  bool operator==(const Seen&) const = default;
};

Seen seen(const std::variant<CsvTokens, CsvTokenizeError>& result) {
  Seen s;
  const auto* t = std::get_if<CsvTokens>(&result);
  if (t == nullptr) {
    s.failed = true;
    return s;
  }
  for (std::size_t i = 0; i < t->records.size(); ++i) {
    const Record r = t->records[i];
    s.cells.emplace_back(r.begin(), r.end());
    s.lines.push_back(t->records.line(i));
    s.cell_counts.push_back(t->records.cell_count(i));
    if (const CellOverflow* o = t->records.overflow(i))
      s.overflows.push_back(o->joined + (o->all_blank ? "|blank" : "|text"));
  }
  s.rfc_first_line = t->acc.first_line;
  s.rfc_kind = t->acc.first_kind;
  s.rfc_sample = t->acc.first_sample;
  s.rfc_count = t->acc.count;
  return s;
}

void expect_parts_match_one_pass(const std::string& text) {
  SCOPED_TRACE(testing::PrintToString(text));
  const Seen whole = seen(tokenize_csv(text));
  for (std::size_t parts = 2; parts <= 6; ++parts)
    EXPECT_EQ(seen(tokenize_csv_in_parts(text, parts)), whole) << parts << " parts";
}

}  // namespace

TEST(CsvParts, CutsFallWhereRecordsStart) {
  const struct {
    std::string text;
    std::size_t start;
    std::size_t parts;
    std::vector<std::size_t> bounds;
  } cases[] = {
      {"h\na\nb\nc\n", 2, 3, {2, 4, 6, 8}},
      // The quoted line break at 4 starts no record: the cut moves past it.
      {"h\n\"x\ny\"\nz\n", 2, 2, {2, 8, 10}},
      // A target between CR and LF cuts after the LF.
      {"ab\r\nc\r\n", 0, 2, {0, 4, 7}},
      // One record longer than a share: the cuts it swallows are dropped.
      {"h\n\"long\n\n\n\n\nvalue\"\nz\n", 2, 4, {2, 19, 21}},
      // A quote opened and never closed reaches the end: no cut after it.
      {"h\na\n\"b\nc\nd\n", 2, 3, {2, 11}},
      {"h\na\nb\nc", 2, 3, {2, 4, 7}},  // a target inside a record cuts at the next
      {"h\n", 2, 3, {2}},                // no data records
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(csv_part_bounds(c.text, c.start, c.parts), c.bounds);
  }
}

TEST(CsvParts, TrickyCutsGiveTheOnePassResult) {
  const std::string texts[] = {
      "h,i\n\"a\nb\",c\n\"d\"\"e\nf\",g\nx,y\n",      // quoted values spanning cuts
      "h,i\r\na,b\r\nc,d\r\ne,f\r\n",                   // CRLF at every cut
      "h,i\n\n\n\na,b\n\n\"\"\n\nc,d\n\n",              // blank records around the cuts
      "h,i\na,b\nc,d\ne,f",                             // last record without a line break
      "h,i\na,b\nc,d,",                                 // ending in a comma
      "\xEF\xBB\xBFh,i\na,b\nc,d\n",                    // a byte-order mark left in the header
      "\n\nh,i\na,b\nc,d\n",                            // blank records before the header
      "h,i\na,b,c,d,e\n , , , ,\nf,g\n",                // cells past the header's width
      "h,i\na\"b,c\n\"d\"e,f\ng,\"h\"\"\"\n",           // quote faults in later parts
      "h,i\na,b\n\"open\nc,d\n",                        // an unclosed quote
      "h,i\na,b\rc,d\re,f\r",                           // CR-only line ends
      "h,\"i\nj\"\na,b\nc,d\n",                         // a line break in the header
  };
  for (const auto& text : texts) expect_parts_match_one_pass(text);
}

TEST(CsvParts, RandomTextsGiveTheOnePassResult) {
  std::mt19937 rng(20250603);
  const std::string alphabet = "ab,,\"\n\r ";
  for (int round = 0; round < 3000; ++round) {
    std::string text = round % 2 == 0 ? "h,i\n" : "";
    const std::size_t length = rng() % 40;
    for (std::size_t i = 0; i < length; ++i) text.push_back(alphabet[rng() % alphabet.size()]);
    expect_parts_match_one_pass(text);
  }
}

TEST(CsvParts, PartCountFollowsSizeAndProcessors) {
  const struct {
    std::size_t bytes;
    std::size_t processors;
    std::size_t parts;
  } cases[] = {
      {100 * kMinCsvPartBytes, 1, 1},   // no pool to share parts
      {kMinCsvPartBytes - 1, 8, 1},     // below one part's size
      {3 * kMinCsvPartBytes + 5, 8, 3},  // at least 1 MiB each
      {100 * kMinCsvPartBytes, 2, 2 * kCsvPartsPerProcessor},
  };
  for (const auto& c : cases)
    EXPECT_EQ(csv_part_count(c.bytes, c.processors), c.parts) << c.bytes << " " << c.processors;
}
