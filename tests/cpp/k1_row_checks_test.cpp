#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "pipeline/k1_parse/checks/problem_bytes.hpp"
#include "pipeline/k1_parse/checks/row_checks.hpp"
#include "pipeline/k1_parse/checks/row_scan.hpp"
#include "core/notice_json.hpp"
#include "pipeline/k1_parse/csv/csv_tokenizer.hpp"

namespace {

using namespace gtfs_pipeline::k1_parse;
using gtfs_core::Notice;

struct Checked {
  RecordTable kept;
  std::vector<Notice> notices;
  std::uint32_t counter = 0;
};

// Tokenizes text (header first) and runs the row checks as for a small file.
Checked run_rows(std::string_view key, std::string_view text, std::uint32_t max_rows = 1000,
                 bool read_in_full = true, std::size_t parts = 1) {
  auto tokens = std::get<CsvTokens>(tokenize_csv(text));
  std::vector<std::string> header;
  for (const Cell c : tokens.records[0]) header.emplace_back(c);
  Checked c;
  c.kept = check_rows({.key = key,
                       .header_names = header,
                       .rfc = tokens.acc,
                       .read_in_full = read_in_full,
                       .max_file_rows = max_rows,
                       .parts = parts},
                      std::move(tokens.records), c.notices, c.counter);
  return c;
}

std::vector<std::string> codes(const std::vector<Notice>& ns) {
  std::vector<std::string> out;
  for (const auto& n : ns)
    out.push_back(std::string(n.rule_id) + "@" + (n.line ? std::to_string(*n.line) : "-"));
  return out;
}

TEST(K1RowChecks, FieldCountFindings) {
  const Checked c = run_rows("routes.txt", "a,b,c,d,e\n1,2,3\n1,2,3,4,5,6,7\n");
  ASSERT_EQ(codes(c.notices), (std::vector<std::string>{"ARC_012@2", "ARC_012@3"}));
  const Notice& short_row = c.notices[0];
  EXPECT_EQ(short_row.severity, gtfs_core::Severity::Info);
  EXPECT_EQ(short_row.observed_value, "3 columns (expected 5)");
  EXPECT_EQ(short_row.message,
            "'routes.txt' 2. satırda sondaki 2 isteğe bağlı alan atlanmış (3 sütun, başlık: 5).");
  EXPECT_EQ(short_row.remediation,
            "CSV'de sondaki boş alanlar atlanabilir; zorunlu alanlar boş bırakılmamalıdır.");
  const Notice& long_row = c.notices[1];
  EXPECT_NE(long_row.severity, gtfs_core::Severity::Info);
  EXPECT_EQ(long_row.observed_value, "7 columns (expected 5)");
  EXPECT_EQ(long_row.message,
            "'routes.txt' 3. satırda fazla alan: 7 (beklenen 5) — kaçmamış virgül veya format "
            "hatası.");
  EXPECT_EQ(c.kept.size(), 2u);
}

// Each kind of field-count mismatch is one notice per file: the later rows
// of a kind are folded into the first with their count and their smallest
// record numbers, and keep their number, so later notices keep theirs.
TEST(K1RowChecks, FieldCountFindingsFoldIntoTheFirstOfTheirKind) {
  std::string text = "a,b,c\n";
  // Record 2 long; then short rows at records 3..10 in this order of rows.
  text += "1,2,3,4\n";
  for (int i = 0; i < 8; ++i) text += "1,2\n";
  text += ",,\n";  // record 11: blank after trimming
  const Checked c = run_rows("levels.txt", text);
  ASSERT_EQ(codes(c.notices), (std::vector<std::string>{"ARC_012@2", "ARC_012@3", "ARC_018@11"}));
  EXPECT_FALSE(c.notices[0].folded);
  ASSERT_TRUE(c.notices[1].folded);
  EXPECT_EQ(c.notices[1].severity, gtfs_core::Severity::Info);
  EXPECT_EQ(c.notices[1].folded->count, 7u);
  EXPECT_EQ(c.notices[1].folded->smallest_lines, (std::vector<std::uint64_t>{4, 5, 6, 7, 8}));
  EXPECT_EQ(c.notices[2].id, "k1/ARC_018#10");
}

// A data record keeps views of its cells up to one past the header's width;
// the rest is one overflow text that the count, blank and character checks
// still read.
TEST(K1RowChecks, CellsPastTheHeaderAreCountedAndChecked) {
  const struct {
    std::string row;
    std::vector<std::string> codes;
    std::string observed;  // of the first notice
  } cases[] = {
      {"1,2,3,4,5,6,7", {"ARC_012@2"}, "7 columns (expected 3)"},
      {" , , , , ", {"ARC_012@2", "ARC_018@2"}, "5 columns (expected 3)"},
      {",,,,x", {"ARC_012@2"}, "5 columns (expected 3)"},
      {"1,2,3,4,5,\x01", {"ARC_012@2", "ARC_021@2"}, "6 columns (expected 3)"},
      {"1,2,3,4,\"a\tb\"", {"ARC_012@2", "ARC_030@2"}, "5 columns (expected 3)"},
  };
  for (const auto& c : cases) {
    const Checked got = run_rows("levels.txt", "a,b,c\n" + c.row + "\n");
    ASSERT_EQ(codes(got.notices), c.codes) << c.row;
    EXPECT_EQ(got.notices[0].observed_value, c.observed) << c.row;
  }
  // A blank record before it is dropped; the overflow stays with its record.
  const Checked got = run_rows("levels.txt", "a,b,c\n,,\n1,2,3,4,5,\x01\n");
  ASSERT_EQ(got.kept.size(), 1u);
  EXPECT_EQ(got.kept[0].size(), 4u);
  ASSERT_NE(got.kept.overflow(0), nullptr);
  EXPECT_EQ(got.kept.overflow(0)->count, 2u);
  EXPECT_EQ(got.kept.overflow(0)->joined, "5,\x01");
  EXPECT_EQ(got.kept.cell_count(0), 6u);
  ASSERT_EQ(codes(got.notices), (std::vector<std::string>{"ARC_018@2", "ARC_012@3", "ARC_021@3"}));
  EXPECT_EQ(got.notices[2].observed_value, "U+0001");
}

// Dedup keeps one ARC_034 per file; the repeats after the first only take
// their number, so the notices after them keep their identifiers.
TEST(K1RowChecks, RepeatedHeaderRowsBuildOneFindingAndKeepTheNumbering) {
  const Checked c = run_rows("levels.txt", "a,b\na,b\n1,2\na,b\na,b\n,\n");
  EXPECT_EQ(codes(c.notices), (std::vector<std::string>{"ARC_034@2", "ARC_018@6"}));
  EXPECT_EQ(c.notices[1].id, "k1/ARC_018#4");
  EXPECT_EQ(c.kept.size(), 1u);
}

TEST(K1RowChecks, DroppedRecordsKeepTheirNeighboursRecordNumbers) {
  // Record 3 is empty fields, 4 blanks, 5 repeats the header, 6 differs in case.
  const Checked c =
      run_rows("levels.txt", "a,b,c,d\n1,2,3,4\n,,,\n \t, ,,\n a ,b,c,d\nA,b,c,d\n\n5,6,7,8\n");
  EXPECT_EQ(codes(c.notices), (std::vector<std::string>{"ARC_018@3", "ARC_018@4", "ARC_034@5"}));
  EXPECT_EQ(c.notices[0].message, "'levels.txt' 3. satırı tamamen boş.");
  EXPECT_EQ(c.notices[2].message,
            "'levels.txt' 5. satırı başlık satırının tekrarı — veri olarak okunuyor.");
  ASSERT_EQ(c.kept.size(), 3u);
  EXPECT_EQ(c.kept.line(0), 2u);
  EXPECT_EQ(c.kept.line(1), 6u);
  EXPECT_EQ(c.kept.line(2), 7u);
  EXPECT_EQ(c.kept[2][3], "8");
}

TEST(K1RowChecks, ShortBlankRecordGivesBothFindings) {
  const Checked c = run_rows("levels.txt", "a,b,c,d,e\n,,,\n");
  EXPECT_EQ(codes(c.notices), (std::vector<std::string>{"ARC_012@2", "ARC_018@2"}));
  EXPECT_TRUE(c.kept.empty());
}

TEST(K1RowChecks, ProblemCharactersReportedOncePerFile) {
  const Checked c = run_rows("stops.txt",
                             "stop_id,stop_name\n1,ok\n2,a\x07z\n3,\xC2\x85\xC2\xA0\n4,\"x\ny\"\n"
                             "5,\xEF\xBF\xBD\n6,b\x07\n7,tab\there\n");
  // Record 4 holds only white space (U+0085, U+00A0), hence DQ_016.
  EXPECT_EQ(codes(c.notices), (std::vector<std::string>{"ARC_021@3", "ARC_030@5", "DQ_016@4"}));
  EXPECT_EQ(c.notices[0].observed_value, "U+0007");
  EXPECT_EQ(c.notices[0].message,
            "'stops.txt' dosyasında yazdırılamaz veya sorunlu karakter içeren değer var (U+0007).");
  EXPECT_EQ(c.notices[1].observed_value, "U+000A");
  EXPECT_EQ(c.notices[1].message,
            "'stops.txt' dosyasında bir alan değeri satır sonu (LF) karakteri içeriyor (U+000A).");
}

TEST(K1RowChecks, ProblemCharacterRanges) {
  const std::vector<std::pair<std::string, std::optional<char32_t>>> cases = {
      {"\x1F", 0x1F},   {"\x7F", 0x7F}, {"\xEE\x80\x80", 0xE000}, {"\xEF\xBF\xBD", 0xFFFD},
      {"\xC2\x80", {}}, {"\t\v\f", {}}, {"\xEF\xBB\xBF", {}},     {"漢字ü", {}},
  };
  for (const auto& [value, expected] : cases) {
    const std::vector<Cell> cells = {"x", value};
    EXPECT_EQ(arc021_bad_char(cells), expected) << value;
  }
  const std::vector<std::pair<std::vector<Cell>, std::optional<char>>> line_breaks = {
      {{"a", "b\tc\r"}, '\t'}, {{"x\r", "y\t"}, '\r'}, {{"\xC3\xA9\n"}, '\n'},
      {{"\v\f\x7F ~"}, {}},    {{"\xC2\x85"}, {}},
  };
  for (const auto& [cells, expected] : line_breaks)
    EXPECT_EQ(arc030_bad_whitespace(cells), expected) << cells[0];
  const std::vector<Cell> tab = {"a", "b\tc\r"};
  EXPECT_EQ(arc030_message("x.txt", *arc030_bad_whitespace(tab)),
            "'x.txt' dosyasında bir alan değeri sekme (TAB) karakteri içeriyor (U+0009).");
}

TEST(K1RowChecks, ProblemCharactersInLongAndAdjacentCells) {
  // Values of eight bytes or more, as separate texts and as views into one
  // comma-separated line, so that the scans meet them word by word.
  const std::vector<std::tuple<std::string, std::optional<char32_t>, std::optional<char>>> cases =
      {
          {"0123456789abcdef", {}, {}},
          {"ab\x7F" "cdefghijklmnop", 0x7F, {}},
          {"ab\xEE\x80\x80" "cdefghijklmnop", 0xE000, {}},
          {"ab\xEF\xBF\xBD" "cdefghijklmnop", 0xFFFD, {}},
          {"\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97", {}, {}},
          {"ab\xEF\xBB\xBF" "cdefghijklmnop", {}, {}},
          {"ab\x07 cdefghijklmnop", 0x07, {}},
          {"ab\rcdefghijklmnop", {}, '\r'},
          {"ab\tcdefghij\x01", 0x01, '\t'},
          {"0123456789abcde\n", {}, '\n'},
      };
  for (const auto& [value, bad_char, line_break] : cases) {
    const std::string line = "stop_0001," + value + ",x";
    const std::string_view text = line;
    const std::size_t second = text.find(',') + 1;
    const std::vector<Cell> views = {text.substr(0, second - 1), text.substr(second, value.size()),
                                     text.substr(line.size() - 1)};
    const std::vector<Cell> apart = {"stop_0001", value, "x"};
    for (const auto& cells : {views, apart}) {
      EXPECT_EQ(arc021_bad_char(cells), bad_char) << value;
      EXPECT_EQ(arc030_bad_whitespace(cells), line_break) << value;
    }
  }
}

TEST(K1RowChecks, PaddedValuesSummary) {
  const Checked c =
      run_rows("fare_attributes.txt",
               "fare_id,price,stop_id\nf1, 12.5,s1\nf2,3,s2 \nf3,4,s3\nf4,5,\xC2\xA0s4\n");
  ASSERT_EQ(codes(c.notices), (std::vector<std::string>{"DQ_016@2"}));
  const Notice& n = c.notices[0];
  EXPECT_EQ(n.field, "price, stop_id");
  EXPECT_EQ(n.observed_value, "3 rows");
  EXPECT_EQ(n.message,
            "'fare_attributes.txt' dosyasında 3 satırda baştaki/sondaki boşluk var; etkilenen "
            "sütunlar: price, stop_id.");
  const gtfs_core::notice::Details expected = {
      {"affected_rows", "3"},
      {"cross_file_analysis",
       "unreliable — lookups keyed on these values cannot match across files"},
      {"identity_whitespace_fields", "stop_id"},
      {"raw_samples", "price=\" 12.5\"; stop_id=\"s2 \""},
      {"typed_whitespace_fields", "price"},
  };
  EXPECT_EQ(n.details, expected);
  // Padded cells stay untrimmed in the kept rows.
  EXPECT_EQ(c.kept[0][1], " 12.5");
}

TEST(K1RowChecks, PaddedValueDetailsWithoutIdentityOrNumbers) {
  const Checked c = run_rows("routes.txt", "route_long_name,x\nA ,1\n");
  ASSERT_EQ(c.notices.size(), 1u);
  EXPECT_EQ(c.notices[0].details,
            (gtfs_core::notice::Details{{"affected_rows", "1"},
                                        {"raw_samples", "route_long_name=\"A \""}}));
}

TEST(K1RowChecks, SummariesFollowTheRowFindingsInOrder) {
  const Checked c =
      run_rows("routes.txt", "route_id,route_desc\n1, a\n2,<b>x</b>\n\n3,a\"b\n4,&amp;\n", 3);
  EXPECT_EQ(codes(c.notices),
            (std::vector<std::string>{"DQ_016@2", "ARC_032@3", "ARC_033@4", "ARC_022@-"}));
  const Notice& html = c.notices[1];
  EXPECT_EQ(html.field, "route_desc");
  EXPECT_EQ(html.observed_value, "<b>");
  EXPECT_EQ(html.message,
            "'routes.txt' dosyasında 2 satırda HTML işareti var (ör. '<b>'); etkilenen sütunlar: "
            "route_desc.");
  const Notice& rfc = c.notices[2];
  EXPECT_EQ(rfc.observed_value, "1 rows · tırnaksız alan tırnak işareti içeriyor");
  EXPECT_EQ(rfc.message,
            "'routes.txt' RFC 4180'e uymuyor: tırnaksız alan tırnak işareti içeriyor (1 satırda; "
            "ilk örnek: 'a\"b').");
  EXPECT_EQ(rfc.remediation,
            "Tırnak veya virgül içeren alan değerlerini tırnak içine alın; değerin içindeki her "
            "tırnağı ikiye katlayarak kaçırın (\"12\"\" Street\").");
  const Notice& rows = c.notices[3];
  EXPECT_EQ(rows.observed_value, "4");
  EXPECT_EQ(rows.message, "'routes.txt' dosyasında en az 4 satır var; 3 satır sınırını aşıyor.");
}

TEST(K1RowChecks, RowLimitOnlyForFilesReadInFull) {
  EXPECT_TRUE(run_rows("calendar.txt", "a\n1\n2\n", 2).notices.empty());
  EXPECT_EQ(codes(run_rows("calendar.txt", "a\n1\n2\n3\n", 2).notices),
            (std::vector<std::string>{"ARC_022@-"}));
  EXPECT_TRUE(run_rows("stop_times.txt", "a\n1\n2\n3\n", 2, false).notices.empty());
}

// The notices as written, with what was folded into them, the kept records'
// numbers and the counter.
std::vector<std::string> snapshot(const Checked& c) {
  std::vector<std::string> out;
  for (const Notice& n : c.notices) {
    std::string json;
    gtfs_platform::JsonWriter w(json);
    gtfs_core::notice::write_notice(w, n);
    if (n.folded) {
      json += " folded " + std::to_string(n.folded->count);
      for (const auto line : n.folded->smallest_lines) json += " " + std::to_string(line);
    }
    out.push_back(std::move(json));
  }
  std::string kept = "kept";
  for (std::size_t i = 0; i < c.kept.size(); ++i) kept += " " + std::to_string(c.kept.line(i));
  out.push_back(kept);
  out.push_back("counter " + std::to_string(c.counter));
  return out;
}

}  // namespace

// Checked in parts on the pool, a file gives the notices, their numbering and
// the kept records of one pass, whichever part holds each finding.
TEST(K1RowChecks, PartsGiveTheOnePassResult) {
  const std::string texts[] = {
      // Field counts, short and long, folded across parts.
      "a,b,c\n1,2\n1,2,3,4\n1\n1,2,3\n1,2,3,4,5\n1,2\n",
      // Blank and repeated-header records dropped in several parts.
      "a,b\n1,2\n,\na,b\n3,4\n a , b \n , \n5,6\n",
      // Problem characters: the file's first of each kind only.
      "a,b\n1,2\n3,\x01\n\"x\ty\",4\n5,\x02\n\"p\nq\",6\n",
      // Padded values and markup tallied across parts.
      "stop_id,stop_name\n1, x\n2,<b>y</b>\n3 ,z\n4,&amp;\n5,w \n",
      "a,b\n",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    const auto whole = snapshot(run_rows("stops.txt", text, 3));
    for (std::size_t parts = 2; parts <= 6; ++parts)
      EXPECT_EQ(snapshot(run_rows("stops.txt", text, 3, true, parts)), whole) << parts;
  }
}

// The quick look over a record's bytes takes them sixteen, eight and one at a
// time: every byte value at every place of texts around those widths is
// found exactly when it can start a character the checks look for.
TEST(K1RowChecks, ProblemBytesAreFoundAtEveryPlace) {
  const auto sought = [](unsigned char b) { return b < 0x20 || b == 0x7F || b == 0xEE || b == 0xEF; };
  for (const std::size_t length : {1, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 40}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (int b = 0; b < 256; ++b) {
        std::string text(length, 'a');
        text[at] = static_cast<char>(b);
        const std::string_view cells[] = {text};
        ASSERT_EQ(gtfs_pipeline::k1_parse::may_hold_problem_bytes(cells),
                  sought(static_cast<unsigned char>(b)))
            << "byte " << b << " at " << at << " of " << length;
      }
    }
  }
}
