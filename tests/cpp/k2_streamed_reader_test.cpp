// The streamed record reader (CSV dialect, caps, read failures, UTF-8
// repair), the frame around it (reopening, blank lines, header, row numbers,
// decompression guard) and the per-record and end-of-file findings.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "k2_streamed_support.hpp"
#include "pipeline/k1_parse/csv/rfc4180_acc.hpp"
#include "pipeline/k2/streamed/read_ahead_source.hpp"
#include "pipeline/k2/streamed/streamed_checks.hpp"
#include "pipeline/k2/streamed/streamed_frame.hpp"
#include "pipeline/k2/streamed/streamed_reader.hpp"
#include "zip_test_builder.hpp"

using gtfs_core::Notice;
using gtfs_core::Severity;
using gtfs_pipeline::k1_parse::kKindQuoteInUnquotedField;
using gtfs_pipeline::k1_parse::kKindTextAfterClosingQuote;
using k2_streamed_support::codes_at;
using k2_streamed_support::one_file_feed;
namespace streamed = gtfs_pipeline::k2::streamed;
using Strings = std::vector<std::string>;
using Records = std::vector<Strings>;

namespace {

struct Cut {
  Records records;
  streamed::RecordReader reader;
};

Cut cut_all(streamed::ByteSource& source, std::optional<std::uint64_t> byte_cap = std::nullopt,
            std::optional<std::uint64_t> record_cap = std::nullopt) {
  Cut out{{}, streamed::make_record_reader(source, byte_cap, record_cap)};
  streamed::CsvRecord record;
  while (streamed::next_record(out.reader, record)) {
    Strings fields;
    for (std::size_t i = 0; i < record.size(); ++i) fields.emplace_back(record.field(i));
    out.records.push_back(std::move(fields));
  }
  EXPECT_EQ(record.size(), 0U);  // empty after false
  return out;
}

Cut cut_text(std::string_view text, std::optional<std::uint64_t> byte_cap = std::nullopt,
             std::optional<std::uint64_t> record_cap = std::nullopt) {
  streamed::MemorySource source(text);
  return cut_all(source, byte_cap, record_cap);
}

// Hands out its text `step` bytes at a time, then fails.
class FailingSource final : public streamed::ByteSource {
 public:
  FailingSource(std::string_view text, std::size_t step) : rest_(text), step_(step) {}
  std::span<const char> next(std::size_t max_bytes) override {
    const auto out = rest_.substr(0, std::min({max_bytes, step_, rest_.size()}));
    rest_.remove_prefix(out.size());
    failed_ = out.empty();
    return {out.data(), out.size()};
  }
  bool failed() const override { return failed_; }

 private:
  std::string_view rest_;
  std::size_t step_;
  bool failed_ = false;
};

}  // namespace

TEST(StreamedReader, CutsRecordsInTheFeedDialect) {
  struct Case {
    std::string text;
    Records records;
    bool unclosed;
  };
  const std::vector<Case> cases = {
      {"a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, false},
      // Fields longer than the eight bytes looked at together, breaks anywhere in them.
      {"abcdefghijk,lmnopqrstuvw,x\r\nyz0123456789,\n12345678\r9",
       {{"abcdefghijk", "lmnopqrstuvw", "x"}, {"yz0123456789", ""}, {"12345678"}, {"9"}},
       false},
      {"a\r\nb\rc", {{"a"}, {"b"}, {"c"}}, false},  // CR LF, lone CR, no final break
      {"a\r", {{"a"}}, false},                      // CR as the last byte
      {"\n\nx\n", {{""}, {""}, {"x"}}, false},      // blank lines are one empty field
      {"  \n", {{"  "}}, false},
      {"a,,\n", {{"a", "", ""}}, false},
      {"\"a,b\"\"\r\nc\",d\n", {{"a,b\"\r\nc", "d"}}, false},  // commas, quotes, breaks inside
      {"\"\",x\n", {{"", "x"}}, false},
      {"\"a\"\rb\n", {{"a"}, {"b"}}, false},  // closing quote then CR
      {"\"a\"", {{"a"}}, false},              // closing quote at the end of data
      {"x,\"ab", {{"x", "ab"}}, true},        // data ends inside quotes
      {"x\n\"", {{"x"}, {""}}, true},         // a lone opening quote is an empty record
      {"", {}, false},
  };
  for (const auto& c : cases) {
    const auto cut = cut_text(c.text);
    EXPECT_EQ(cut.records, c.records) << c.text;
    EXPECT_EQ(cut.reader.unclosed_quote, c.unclosed) << c.text;
    EXPECT_EQ(cut.reader.records_read, c.records.size()) << c.text;
    EXPECT_FALSE(cut.reader.violation_kind) << c.text;
  }
}

TEST(StreamedReader, NotesTheFirstViolationUntilTaken) {
  // A quote inside an unquoted field stays as data; the example is the field so far.
  auto cut = cut_text("ab\"c,\"d\"e\n");
  EXPECT_EQ(cut.records, (Records{{"ab\"c", "de"}}));
  auto v = streamed::take_violation(cut.reader);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->kind, kKindQuoteInUnquotedField);
  EXPECT_EQ(v->example, "ab");
  EXPECT_FALSE(streamed::take_violation(cut.reader));

  // Text after a closing quote joins the field; the example is the quoted text.
  cut = cut_text("\"q\xff\"x\n");
  EXPECT_EQ(cut.records, (Records{{"q\xffx"}}));
  v = streamed::take_violation(cut.reader);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->kind, kKindTextAfterClosingQuote);
  EXPECT_EQ(v->example, "q\xEF\xBF\xBD");  // invalid UTF-8 shown as U+FFFD

  // At most 40 characters of a long field.
  cut = cut_text(std::string(50, 'x') + "\"\n");
  v = streamed::take_violation(cut.reader);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->example, std::string(40, 'x'));
}

TEST(StreamedReader, CapsStopTheReading) {
  // A record cut by the byte cap ends with what it holds.
  auto cut = cut_text("abc\ndef\n", 5);
  EXPECT_EQ(cut.records, (Records{{"abc"}, {"d"}}));
  EXPECT_TRUE(cut.reader.limit_reached);
  EXPECT_EQ(cut.reader.bytes_read, 5U);

  // The record cap counts like the frame's data records: cap + 1 records.
  cut = cut_text("h\na\nb\nc\n", std::nullopt, 1);
  EXPECT_EQ(cut.records, (Records{{"h"}, {"a"}}));
  EXPECT_TRUE(cut.reader.limit_reached);

  cut = cut_text("abc\n", 100);
  EXPECT_FALSE(cut.reader.limit_reached);
}

TEST(StreamedReader, AReadFailureDropsTheRecordItCut) {
  FailingSource source("a,b\nc,d\"e\"", 3);
  const auto cut = cut_all(source);
  EXPECT_EQ(cut.records, (Records{{"a", "b"}}));
  EXPECT_TRUE(cut.reader.read_failed);
  EXPECT_FALSE(cut.reader.unclosed_quote);

  // Inside quotes too: a failed read is no unclosed quote.
  FailingSource quoted("x\n\"abc", 2);
  const auto cut2 = cut_all(quoted);
  EXPECT_EQ(cut2.records, (Records{{"x"}}));
  EXPECT_TRUE(cut2.reader.read_failed);
  EXPECT_FALSE(cut2.reader.unclosed_quote);
}

TEST(StreamedReader, DecodingRepairsOnlyInvalidFields) {
  streamed::CsvRecord record{
      "ok,\xff"
      "b,\xC3\xA9",
      {2, 5, 8}};
  streamed::DecodedRecord decoded;
  streamed::decode_record(record, decoded);
  EXPECT_EQ(decoded.fields, (std::vector<std::string_view>{"ok",
                                                           "\xEF\xBF\xBD"
                                                           "b",
                                                           "\xC3\xA9"}));
  EXPECT_EQ(decoded.fields[0].data(), record.bytes.data());  // valid fields are not copied
}

namespace {

struct FrameRun {
  streamed::FrameState state;
  streamed::FrameOutcome outcome;
  std::vector<std::pair<std::uint64_t, Strings>> rows;
};

FrameRun run(const gtfs_pipeline::k1_parse::RawFile& file, std::span<const std::uint8_t> bytes,
             std::uint64_t* budget = nullptr) {
  FrameRun r;
  const auto keep = [&](std::span<const std::string_view> fields, std::uint64_t line) {
    r.rows.emplace_back(line, Strings(fields.begin(), fields.end()));
  };
  r.outcome = streamed::run_frame(file, bytes, budget, r.state, keep);
  return r;
}

}  // namespace

TEST(StreamedFrame, SkipsBlankLinesAndTheHeaderAndNumbersDataRecords) {
  // The header record itself is skipped whatever it holds: the RawFile's names are used.
  const auto feed =
      one_file_feed("trips.txt", {"trip_id", "x"}, "\n\r\nIGNORED,\"h\"x\n\na,1\n   \n\nb,2\r\n\n");
  const auto r = run(feed.file, feed.bytes());
  EXPECT_FALSE(r.outcome.open_failure);
  EXPECT_FALSE(r.outcome.read_error);
  ASSERT_EQ(r.rows.size(), 3U);
  EXPECT_EQ(r.rows[0], (std::pair<std::uint64_t, Strings>{2, {"a", "1"}}));
  EXPECT_EQ(r.rows[1], (std::pair<std::uint64_t, Strings>{3, {"   "}}));
  EXPECT_EQ(r.rows[2], (std::pair<std::uint64_t, Strings>{4, {"b", "2"}}));
  // A violation met in the header is taken with the first data record.
  EXPECT_EQ(r.state.rfc.count, 1U);
  EXPECT_EQ(r.state.rfc.first_line, 2U);
  EXPECT_FALSE(r.state.saw_unclosed_quote);
}

TEST(StreamedFrame, CountsRfc4180RowsAndUnclosedQuotes) {
  const auto feed = one_file_feed("trips.txt", {"a", "b"}, "a,b\nx\"y,\"p\"q\nok,1\nz,\"open");
  const auto r = run(feed.file, feed.bytes());
  ASSERT_EQ(r.rows.size(), 3U);
  EXPECT_EQ(r.state.rfc.count, 1U);  // two violations in one row count once
  EXPECT_EQ(r.state.rfc.first_kind, std::string(kKindQuoteInUnquotedField));
  EXPECT_EQ(r.state.rfc.first_sample, "x");
  EXPECT_TRUE(r.state.saw_unclosed_quote);
  EXPECT_EQ(r.rows[2].second, (Strings{"z", "open"}));
}

TEST(StreamedFrame, FindsTheEntryBelowItsFolderAndReportsOpenFailures) {
  auto archive = zip_test::build({{.name = "gtfs/trips.txt", .data = "trip_id\nT1\n"}});
  auto file = gtfs_pipeline::k1_parse::raw_file_from_cells("trips.txt", {"trip_id"}, {});
  auto r = run(file, zip_test::view(archive));
  EXPECT_TRUE(r.outcome.open_failure);  // no entry "trips.txt" at the root
  EXPECT_EQ(r.outcome.open_failure->kind, streamed::OpenFailure::Kind::kEntry);

  file.entry_path = "gtfs/trips.txt";
  r = run(file, zip_test::view(archive));
  EXPECT_FALSE(r.outcome.open_failure);
  EXPECT_EQ(r.rows.size(), 1U);

  const std::vector<std::uint8_t> not_a_zip = {'P', 'K', 0, 0};
  r = run(file, not_a_zip);
  ASSERT_TRUE(r.outcome.open_failure);
  EXPECT_EQ(r.outcome.open_failure->kind, streamed::OpenFailure::Kind::kArchive);
  EXPECT_TRUE(r.rows.empty());
}

TEST(StreamedFrame, ByteBudgetCapsTheReadAndIsLowered) {
  const auto feed = one_file_feed("trips.txt", {"trip_id"}, "trip_id\nT1\nT2\n");
  std::uint64_t budget = 12;  // "trip_id\nT1\nT"
  auto r = run(feed.file, feed.bytes(), &budget);
  EXPECT_EQ(budget, 0U);
  ASSERT_EQ(r.rows.size(), 2U);
  EXPECT_EQ(r.rows[1].second, (Strings{"T"}));
  EXPECT_FALSE(r.outcome.read_error);

  budget = 100;
  r = run(feed.file, feed.bytes(), &budget);
  EXPECT_EQ(budget, 86U);
}

TEST(StreamedFrame, ReadErrorsEndTheDataAndAreReturned) {
  // CRC mismatch: found at the entry's end, after the last record.
  const auto crc =
      k2_streamed_support::crc_mismatch_feed("trips.txt", {"trip_id"}, "trip_id\nT1\nT2");
  auto r = run(crc.file, crc.bytes());
  ASSERT_TRUE(r.outcome.read_error);
  EXPECT_NE(r.outcome.read_error->find("CRC-32 mismatch"), std::string::npos);
  ASSERT_EQ(r.rows.size(), 1U);  // "T2" was cut short by the failure

  // Corrupt deflate data.
  const auto corrupt = zip_test::build({{.name = "trips.txt",
                                         .data = "trip_id\nT1\n",
                                         .deflate = true,
                                         .raw_compressed = std::string("\xff\xff\xff", 3)}});
  r = run(crc.file, zip_test::view(corrupt));
  ASSERT_TRUE(r.outcome.read_error);
  EXPECT_TRUE(r.rows.empty());
}

TEST(StreamedFrame, ReadsThroughTheDecompressionGuard) {
  // 20 MiB that deflate to far less than a hundredth of it: the ratio check
  // trips past 16 MiB.
  std::string content = "trip_id\n";
  content.append(20U << 20, 'x');
  content.push_back('\n');
  const auto feed = one_file_feed("trips.txt", {"trip_id"}, std::move(content));
  const auto r = run(feed.file, feed.bytes());
  ASSERT_TRUE(r.outcome.read_error);
  EXPECT_EQ(*r.outcome.read_error,
            "decompression guard tripped: sıkıştırma oranı 100:1 sınırını aştı (açılmış 16777219, "
            "sıkıştırılmış 20385 bayt)");
  EXPECT_TRUE(r.rows.empty());
}

namespace {

struct Sink {
  std::vector<Notice> notices;
  std::uint32_t counter = 0;
  streamed::NoticeSink sink() { return {"shapes.txt", notices, counter}; }
};

}  // namespace

TEST(StreamedChecks, PerRecordFindings) {
  Sink s;
  const std::vector<std::string> header = {"a", "b", "c"};
  using Fields = std::vector<std::string_view>;
  streamed::check_field_count(s.sink(), 2, 3, 5);
  streamed::check_field_count(s.sink(), 4, 3, 6);
  streamed::check_field_count(s.sink(), 3, 3, 7);
  EXPECT_TRUE(streamed::drop_header_repeat(s.sink(), Fields{" a", "b ", "c"}, header, 8));
  EXPECT_FALSE(streamed::drop_header_repeat(s.sink(), Fields{"a", "b"}, header, 9));
  EXPECT_TRUE(streamed::drop_blank_record(s.sink(), Fields{" ", "", "\t"}, 10));
  EXPECT_FALSE(streamed::drop_blank_record(s.sink(), Fields{" ", "x"}, 11));
  bool arc021 = false;
  bool arc030 = false;
  streamed::check_bad_char_once(s.sink(), arc021, Fields{"ok", "a\x01"}, 12);
  streamed::check_bad_char_once(s.sink(), arc021, Fields{"\x02"}, 13);
  streamed::check_bad_whitespace_once(s.sink(), arc030, Fields{"a\tb"}, 14);
  streamed::check_bad_whitespace_once(s.sink(), arc030, Fields{"\n"}, 15);
  EXPECT_EQ(codes_at(s.notices), (Strings{"ARC_012@5", "ARC_012@6", "ARC_034@8", "ARC_018@10",
                                          "ARC_021@12", "ARC_030@14"}));
  EXPECT_EQ(s.notices[0].severity, Severity::Info);  // short row
  EXPECT_NE(s.notices[1].severity, Severity::Info);
  EXPECT_EQ(s.notices[0].message,
            "'shapes.txt' 5. satırda sondaki 1 isteğe bağlı alan atlanmış (2 sütun, başlık: 3).");
  EXPECT_EQ(s.notices[4].observed_value, "U+0001");
  EXPECT_EQ(s.notices[5].observed_value, "U+0009");
  for (const auto& n : s.notices) {
    EXPECT_EQ(n.entity_type, gtfs_core::EntityType::File);
    EXPECT_EQ(n.entity_id, "shapes.txt");
    EXPECT_EQ(n.file, "shapes.txt");
  }
  EXPECT_EQ(s.notices.back().id, "k2/ARC_030#6");
}

TEST(StreamedChecks, FileFindings) {
  Sink s;
  streamed::report_open_failure(s.sink(), {streamed::OpenFailure::Kind::kArchive, "bad"});
  streamed::report_open_failure(s.sink(), {streamed::OpenFailure::Kind::kEntry, "gone"});
  streamed::report_read_failure(s.sink(), "CRC-32 mismatch");
  gtfs_pipeline::k1_parse::PaddedValueTally dq;
  streamed::report_padding_summary(s.sink(), dq);  // nothing padded: no notice
  const std::vector<std::string> header = {"shape_id", "x"};
  const std::vector<std::string_view> row = {" S1", "1"};
  dq.observe(4, row, header, header.size());
  streamed::report_padding_summary(s.sink(), dq);
  streamed::report_unclosed_quote(s.sink(), false);
  streamed::report_unclosed_quote(s.sink(), true);
  gtfs_pipeline::k1_parse::Rfc4180Acc acc;
  streamed::report_rfc4180_summary(s.sink(), acc);
  streamed::account_violation(acc, streamed::Violation{kKindTextAfterClosingQuote, "ex"}, 9);
  streamed::account_violation(acc, streamed::Violation{kKindQuoteInUnquotedField, "other"}, 9);
  streamed::account_violation(acc, std::nullopt, 10);
  streamed::report_rfc4180_summary(s.sink(), acc);

  EXPECT_EQ(codes_at(s.notices),
            (Strings{"ARC_009", "ARC_009", "ARC_009", "DQ_016@4", "ARC_013", "ARC_033@9"}));
  EXPECT_EQ(s.notices[0].message, "'shapes.txt' ZIP yeniden açılamadı: bad.");
  EXPECT_EQ(s.notices[1].message, "'shapes.txt' ZIP girdisi bulunamadı: gone.");
  EXPECT_EQ(s.notices[2].message, "'shapes.txt' ZIP girdisi okunamadı: CRC-32 mismatch.");
  EXPECT_EQ(s.notices[2].remediation, "ZIP arşivini kontrol edin.");
  EXPECT_EQ(s.notices[3].field, "shape_id");
  EXPECT_EQ(s.notices[3].observed_value, "1 rows");
  EXPECT_TRUE(s.notices[3].details);
  EXPECT_EQ(s.notices[5].observed_value, "1 rows · " + std::string(kKindTextAfterClosingQuote));
  EXPECT_EQ(s.notices[5].message,
            "'shapes.txt' RFC 4180'e uymuyor: kapanış tırnağından sonra karakter var (1 "
            "satırda; ilk örnek: 'ex').");
}

// The quick look for characters worth checking finds one at any place of a
// long field (each eight-byte step and the tail), and plain text or
// characters near the sought ones pass without a finding.
TEST(StreamedChecks, CharacterFindingsAtAnyPlaceOfALongField) {
  namespace s = gtfs_pipeline::k2::streamed;
  struct Case {
    std::string text;
    std::vector<std::string> codes;
  };
  const std::vector<Case> cases = {
      {"\x01", {"ARC_021"}},
      {"\x7f", {"ARC_021"}},
      {"\t", {"ARC_030"}},
      {"\xee\x80\x80", {"ARC_021"}},       // U+E000
      {"\xef\xbf\xb0", {"ARC_021"}},       // U+FFF0
      {"\xef\xac\x81", {}},                // U+FB01: looked at, not reported
      {" ~\x80\xed\x9f\xbf\xc3\xbc", {}},  // near the sought bytes only
  };
  for (const Case& c : cases) {
    for (std::size_t at = 0; at <= 20; ++at) {
      SCOPED_TRACE(testing::PrintToString(c.text) + " at " + std::to_string(at));
      const std::string field = std::string(at, 'a') + c.text + std::string(20 - at, 'b');
      const std::vector<std::string_view> fields = {"x", field};
      std::vector<gtfs_core::Notice> notices;
      std::uint32_t counter = 0;
      bool arc021 = false, arc030 = false;
      s::check_characters_once(s::NoticeSink{"trips.txt", notices, counter}, arc021, arc030, fields,
                               7);
      std::vector<std::string> codes;
      for (const auto& n : notices) codes.emplace_back(n.rule_id);
      EXPECT_EQ(codes, c.codes);
    }
  }
}

TEST(ReadAheadSource, HandsOutWhatItsSourceGivesThenItsEndOrFailure) {
  // Small steps, and a text longer than the read-ahead holds at once.
  std::string long_text;
  for (int i = 0; long_text.size() < streamed::kReadAheadBytes + 300'000; ++i)
    long_text += "r" + std::to_string(i) + ",\"q\n" + std::to_string(i) + "\"\n";
  const struct {
    std::string text;
    std::size_t step;
  } cases[] = {{"a,b\nc,d\"e\"", 3}, {"x\n\"abc", 2}, {"", 1}, {long_text, 65'536}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    FailingSource plain(c.text, c.step);
    const auto expected = cut_all(plain);
    FailingSource inner(c.text, c.step);
    streamed::ReadAheadSource ahead(inner);
    const auto got = cut_all(ahead);
    EXPECT_EQ(got.records, expected.records);
    EXPECT_TRUE(got.reader.read_failed);
    EXPECT_EQ(got.reader.bytes_read, c.text.size());
  }
  // A source that ends without failing; and a reader that stops early lets
  // the thread go.
  streamed::MemorySource memory(long_text);
  streamed::ReadAheadSource ahead(memory);
  const auto cut = cut_all(ahead);
  EXPECT_FALSE(cut.reader.read_failed);
  EXPECT_EQ(cut.records, cut_text(long_text).records);
  streamed::MemorySource again(long_text);
  streamed::ReadAheadSource stopped(again);
  EXPECT_FALSE(stopped.next(10).empty());
}

TEST(ReadAheadSource, ALargeEntryReadAheadKeepsItsRowsAndReadError) {
  // Without a line break at its end, so that the failure cuts the last
  // record short.
  std::string content = "trip_id";
  for (int i = 0; content.size() < streamed::kReadAheadMinEntryBytes + 1000; ++i)
    content += "\nT" + std::to_string(i);
  const auto crc = k2_streamed_support::crc_mismatch_feed("trips.txt", {"trip_id"}, content);
  const auto r = run(crc.file, crc.bytes());
  ASSERT_TRUE(r.outcome.read_error);
  EXPECT_NE(r.outcome.read_error->find("CRC-32 mismatch"), std::string::npos);
  const auto data_lines = std::count(content.begin(), content.end(), '\n');
  EXPECT_EQ(r.rows.size(), static_cast<std::size_t>(data_lines - 1));
}

