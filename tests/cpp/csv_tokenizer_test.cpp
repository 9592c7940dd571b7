/*
 * Tests tokenize_csv. It splits records on CRLF, CR or LF, unquotes fields, skips blank records
 * and numbers the records it keeps. It counts quote violations once per record in acc, keeping the
 * first one's line, kind and a 40-character sample. max_data_records caps the records read after
 * the header. With cut_head, an open quote at the end is a cut; otherwise it returns
 * CsvTokenizeError.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/k1_parse/csv/csv_tokenizer.hpp"

namespace {

using namespace gtfs_pipeline::k1_parse;
using Rows = std::vector<std::vector<std::string>>;

// Copies each record's fields into strings so that whole tables compare with EXPECT_EQ.
Rows rows_of(const CsvTokens& t) {
  Rows out;
  for (const Record r : t.records) out.emplace_back(r.begin(), r.end());
  return out;
}

// Fails the test on an error result; std::get then throws, which ends it.
CsvTokens ok(std::string_view text, CsvTokenizeOptions options = {}) {
  auto r = tokenize_csv(text, options);
  EXPECT_TRUE(std::holds_alternative<CsvTokens>(r)) << text;
  return std::get<CsvTokens>(std::move(r));
}

struct SplitCase {
  std::string text;
  Rows rows;
};

TEST(CsvTokenizer, SplitsRecordsAndFields) {
  const std::vector<SplitCase> cases = {
      {"a,b\r\nc,d\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\rc,d", {{"a", "b"}, {"c", "d"}}},
      {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"a,b,\n", {{"a", "b", ""}}},
      {"a,b,", {{"a", "b", ""}}},
      {"a\n\n\nb\n", {{"a"}, {"b"}}},
      {"a\n\"\"\nb", {{"a"}, {"b"}}},  // a line of two quotes is blank
      {"  \nx", {{"  "}, {"x"}}},      // blanks are a field, not a blank record
      {",,\n", {{"", "", ""}}},
      {"x,\"he said \"\"hi\"\"\",y", {{"x", "he said \"hi\"", "y"}}},
      {"x,\"multi\nline\",y\nz", {{"x", "multi\nline", "y"}, {"z"}}},
      {"a,\"closed\"", {{"a", "closed"}}},
      {"a,\"\"", {{"a", ""}}},
      {"\"a\r\nb\"\r\nc", {{"a\r\nb"}, {"c"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const CsvTokens t = ok(c.text);
    EXPECT_EQ(rows_of(t), c.rows) << c.text;
    EXPECT_FALSE(t.truncated);
    EXPECT_EQ(t.acc.count, 0u) << c.text;
  }
}

TEST(CsvTokenizer, RecordNumbersSkipBlankRecordsAndQuotedLineBreaks) {
  // line numbers only the kept records: the blank lines and the break inside "a\nb" do not count,
  // so h, the quoted record and c get 1, 2 and 3.
  const CsvTokens t = ok("h\n\n\"a\nb\"\n\nc\n");
  ASSERT_EQ(t.records.size(), 3u);
  EXPECT_EQ(t.records.line(0), 1u);
  EXPECT_EQ(t.records.line(1), 2u);
  EXPECT_EQ(t.records.line(2), 3u);
}

TEST(CsvTokenizer, ReportsBothViolationKinds) {
  // A quote inside an unquoted field stays as text and is counted; the sample is the whole field.
  CsvTokens t = ok("x,ab\"c,y");
  EXPECT_EQ(rows_of(t), (Rows{{"x", "ab\"c", "y"}}));
  EXPECT_EQ(t.acc.count, 1u);
  EXPECT_EQ(t.acc.first_line, 1u);
  EXPECT_EQ(t.acc.first_kind, std::string(kKindQuoteInUnquotedField));
  EXPECT_EQ(t.acc.first_sample, "ab\"c");

  // Text after a closing quote is appended to the field, while the sample keeps only the quoted
  // part, "ab".
  t = ok("x,\"ab\"cd,y");
  EXPECT_EQ(rows_of(t), (Rows{{"x", "abcd", "y"}}));
  EXPECT_EQ(t.acc.first_kind, std::string(kKindTextAfterClosingQuote));
  EXPECT_EQ(t.acc.first_sample, "ab");

  // Text after the closing quote keeps its quotes; pairs before it collapse.
  t = ok("\"a\"\"b\"c\"d\n");
  EXPECT_EQ(rows_of(t), (Rows{{"a\"bc\"d"}}));
  EXPECT_EQ(t.acc.first_sample, "a\"b");
}

TEST(CsvTokenizer, CountsEachViolatingRecordOnce) {
  const CsvTokens t = ok("h\na\"b,c\"d\nok\nok\nok\nok\n\"x\"y\n");
  EXPECT_EQ(t.acc.count, 2u);
  EXPECT_EQ(t.acc.first_line, 2u);
  EXPECT_EQ(t.acc.last_record, 7u);
  EXPECT_EQ(t.acc.first_sample, "a\"b");
  EXPECT_EQ(t.acc.first_kind, std::string(kKindQuoteInUnquotedField));
}

TEST(CsvTokenizer, SampleKeepsFortyCharacters) {
  const std::string field = std::string(45, 'x') + "\"";
  CsvTokens t = ok(field);
  EXPECT_EQ(t.acc.first_sample, std::string(40, 'x'));
  // Characters, not bytes.
  std::string turkish;
  // ş is two bytes in UTF-8, so 40 characters make 80 bytes and the cut never splits a character.
  for (int i = 0; i < 41; ++i) turkish += "ş";
  t = ok(turkish + "\"");
  EXPECT_EQ(t.acc.first_sample->size(), 80u);
}

TEST(CsvTokenizer, UnclosedQuoteFails) {
  // Each text ends inside quotes. In the last one, the doubled quote after b is an escaped quote,
  // so the field is still open at the end.
  for (const std::string_view text : {"a,\"open", "h\n\"x", "\"", "a,\"b\"\"\n"}) {
    const auto r = tokenize_csv(text);
    ASSERT_TRUE(std::holds_alternative<CsvTokenizeError>(r)) << text;
    EXPECT_EQ(std::get<CsvTokenizeError>(r).text, "Kapanmamış tırnak işareti (unclosed quote)");
  }
}

TEST(CsvTokenizer, DataRecordLimit) {
  const std::string text = "h,k\na,b\nc,d";
  // truncated is set only when records remain beyond the limit: with 2 data records and a limit of
  // 2 it stays false.
  CsvTokens t = ok(text, {.max_data_records = 0});
  EXPECT_EQ(rows_of(t), (Rows{{"h", "k"}}));
  EXPECT_TRUE(t.truncated);
  t = ok(text, {.max_data_records = 1});
  EXPECT_EQ(rows_of(t), (Rows{{"h", "k"}, {"a", "b"}}));
  EXPECT_TRUE(t.truncated);
  t = ok(text, {.max_data_records = 2});
  EXPECT_EQ(rows_of(t).size(), 3u);
  EXPECT_FALSE(t.truncated);

  // With a limit of 0 the first data record is still read: its violations
  // count and an unclosed quote in it fails the call.
  t = ok("h\nx\"y\nz", {.max_data_records = 0});
  EXPECT_EQ(t.acc.count, 1u);
  EXPECT_TRUE(
      std::holds_alternative<CsvTokenizeError>(tokenize_csv("h\n\"open", {.max_data_records = 0})));
}

TEST(CsvTokenizer, OpenQuoteAtTheCutOfAHeadIsATruncation) {
  // Data record open at the cut: the header alone comes back.
  CsvTokens t = ok("h,k\n\"long value cut", {.max_data_records = 0, .cut_head = true});
  EXPECT_EQ(rows_of(t), (Rows{{"h", "k"}}));
  EXPECT_TRUE(t.truncated);
  // Header open at the cut: it ends where the head ends, like an unquoted cell.
  t = ok("a,\"b\"\"c", {.max_data_records = 0, .cut_head = true});
  EXPECT_EQ(rows_of(t), (Rows{{"a", "b\"c"}}));
  EXPECT_TRUE(t.truncated);
}

}  // namespace
