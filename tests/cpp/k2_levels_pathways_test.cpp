// levels.txt and pathways.txt: records, row findings and the pathway
// summaries of missing recommended values.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/tables/levels.hpp"
#include "pipeline/k2/tables/pathways.hpp"

using gtfs_core::EntityType;
using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k2::levels::validate_levels;
using gtfs_pipeline::k2::pathways::validate_pathways;
using k2_small_file_support::messages;
using k2_small_file_support::raw_file_with_lines;
using k2_small_file_support::rule_ids;
using Strings = std::vector<std::string>;
using Cells = std::map<std::string, std::string>;

namespace {

// Concatenates text the given number of times; zero or a negative count gives an empty string.
// Cases use it for long values whose limits are counted in characters, not bytes.
std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

Strings observed_values(const std::vector<gtfs_core::Notice>& notices) {
  Strings out;
  for (const auto& n : notices) out.push_back(n.observed_value.value_or("<none>"));
  return out;
}

const Strings kLevelHeader = {"level_id", "level_index", "level_name"};

// Column order that pathway_row follows when building a row.
const Strings kPathwayHeader = {
    "pathway_id",     "from_stop_id", "to_stop_id", "pathway_mode", "is_bidirectional", "length",
    "traversal_time", "stair_count",  "max_slope",  "min_width",    "signposted_as"};

// A complete escalator row P1 from S1 to S2, with the given cells replaced.
Strings pathway_row(const Cells& changes) {
  // Baseline: an escalator (mode 4), one-way, with traversal_time 30 and every other column empty,
  // a row that raises no finding on its own.
  Cells cells = {{"pathway_id", "P1"},  {"from_stop_id", "S1"},    {"to_stop_id", "S2"},
                 {"pathway_mode", "4"}, {"is_bidirectional", "0"}, {"traversal_time", "30"}};
  // A change replaces a baseline cell or adds one; a key that is not in kPathwayHeader is ignored
  // when the row is built.
  for (const auto& [column, value] : changes) cells[column] = value;
  Strings row;
  // Columns without a value become empty cells, so each row has one cell per header column.
  for (const auto& column : kPathwayHeader) row.push_back(cells.count(column) ? cells[column] : "");
  return row;
}

// Turns each change map into a full row; the rows get the default lines from raw_file_from_cells.
gtfs_pipeline::k1_parse::RawFile pathways_file(const std::vector<Cells>& rows) {
  std::vector<Strings> cells;
  for (const auto& r : rows) cells.push_back(pathway_row(r));
  return raw_file_from_cells("pathways.txt", kPathwayHeader, cells);
}

}  // namespace

// Each case is one levels row; rule ids, observed values and messages are compared as parallel
// lists in emitted order.
TEST(K2Levels, RowFindings) {
  struct Case {
    Strings cells;
    Strings rules;
    Strings observed;
    Strings messages;
  };
  // Worked cases: a negative fractional index is valid; "2 " fails as padded, reporting the
  // trimmed "2" while the message quotes the raw cell; inf, nan and 1e999, which overflows, all
  // fail as not finite. A blank index is LVL_007 and a blank name LVL_003. Name length is counted
  // in characters: 256 ASCII letters exceed the 255 limit, while 255 two-byte letters, 510 bytes,
  // do not. The last case shows the LVL_005 message quoting the untrimmed level_id.
  const Case cases[] = {
      {{"L1", "-1.5", "Zemin"}, {}, {}, {}},
      {{"L1", "2 ", "Zemin"},
       {"LVL_002"},
       {"2"},
       {"'level_index' için sonlu bir f64 bekleniyor, alınan: 2 "}},
      {{"L1", "inf", "Zemin"},
       {"LVL_002"},
       {"inf"},
       {"'level_index' için sonlu bir f64 bekleniyor, alınan: inf"}},
      {{"L1", "nan", "Zemin"},
       {"LVL_002"},
       {"nan"},
       {"'level_index' için sonlu bir f64 bekleniyor, alınan: nan"}},
      {{"L1", "1e999", "Zemin"},
       {"LVL_002"},
       {"1e999"},
       {"'level_index' için sonlu bir f64 bekleniyor, alınan: 1e999"}},
      {{"L1", " ", "Zemin"}, {"LVL_007"}, {""}, {"level_index zorunludur."}},
      {{"L1", "0", " "}, {"LVL_003"}, {""}, {"level_name önerilen ancak eksik."}},
      {{"L1", "0", repeat("a", 256)},
       {"LVL_005"},
       {"256 karakter"},
       {"'L1' katmanının level_name değeri 256 karakter — 255 sınırını aşıyor."}},
      // 255 two-byte letters are 255 characters.
      {{"L1", "0", repeat("ğ", 255)}, {}, {}, {}},
      {{"  ", "0", repeat("a", 300)},
       {"LVL_008", "LVL_005"},
       {"", "300 karakter"},
       {"level_id zorunludur.",
        "'  ' katmanının level_name değeri 300 karakter — 255 sınırını aşıyor."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.cells));
    // A single row per file, so each case's findings stand alone.
    const auto result = validate_levels(raw_file_from_cells("levels.txt", kLevelHeader, {c.cells}));
    EXPECT_EQ(rule_ids(result.notices), c.rules);
    EXPECT_EQ(observed_values(result.notices), c.observed);
    EXPECT_EQ(messages(result.notices), c.messages);
  }
}

TEST(K2Levels, RecordsAndNoticeFields) {
  // A header-only levels file gives no notices.
  EXPECT_TRUE(validate_levels(raw_file_from_cells("levels.txt", kLevelHeader, {})).notices.empty());

  const auto result = validate_levels(raw_file_with_lines(
      "levels.txt", kLevelHeader, {{" L1 ", "2 ", " Zemin "}, {"", "", ""}}, {4, 7}));
  // Notice order is row by row, then level_id, level_index, level_name within a row: the empty row
  // gives LVL_008, LVL_007 and LVL_003.
  ASSERT_EQ(rule_ids(result.notices), (Strings{"LVL_002", "LVL_008", "LVL_007", "LVL_003"}));
  const auto& first = result.records.at(0);
  // The record keeps level_id as read but trims level_name, and a level_index that fails to parse
  // is left empty.
  EXPECT_EQ(first.level_id, " L1 ");
  EXPECT_EQ(first.level_index, std::nullopt);
  EXPECT_EQ(first.level_name, "Zemin");
  EXPECT_EQ(first.line, 4u);

  const auto& padded = result.notices[0];
  EXPECT_EQ(padded.id, "k2/LVL_002#1");
  EXPECT_EQ(padded.entity_type, EntityType::Level);
  EXPECT_EQ(padded.entity_id, " L1 ");
  EXPECT_EQ(padded.file, "levels.txt");
  EXPECT_EQ(padded.line, 4u);
  EXPECT_EQ(padded.field, "level_index");
  EXPECT_EQ(padded.expected_value, std::nullopt);
  EXPECT_EQ(padded.remediation, "level_index için geçerli bir sayısal değer girin.");
  // The flag is set because the failure comes only from the padding around "2".
  EXPECT_TRUE(padded.whitespace_derived);

  // An empty level_id names no level.
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(result.notices[i].entity_id, std::nullopt);
    EXPECT_EQ(result.notices[i].line, 7u);
  }
  EXPECT_EQ(result.notices[1].remediation, "Her kata benzersiz bir level_id verin.");
  // Numbering runs across the whole result, so the fourth notice is #4.
  EXPECT_EQ(result.notices[3].id, "k2/LVL_003#4");

  // Missing columns: no level_id or level_index findings, LVL_003 on every row.
  const auto name_only =
      validate_levels(raw_file_from_cells("levels.txt", {"level_id"}, {{"L1"}, {"L2"}}));
  // Only the level_id column: level_index is not reported as missing, yet each row still gets
  // LVL_003 for its missing recommended name.
  EXPECT_EQ(rule_ids(name_only.notices), (Strings{"LVL_003", "LVL_003"}));
  EXPECT_EQ(name_only.records.at(1).level_index, std::nullopt);
}

// Each case is one pathway row built from the baseline escalator with the listed cells changed.
TEST(K2Pathways, RowFindings) {
  struct Case {
    Cells cells;
    Strings rules;
    Strings observed;
    Strings messages;
  };
  // Worked cases: "07" and "+7" both parse to mode 7, and length 3 is given so the length summary
  // stays silent. "-0" is an accepted length, while "-2.50" is reported as "-2.5". Zero and "-0"
  // widths and a zero traversal time must be positive; "0x1" is not read as a number. "A" and "A "
  // count as different stops, so stop ids compare untrimmed. max_slope is reported for any mode
  // other than 1 or 3, even one that failed to parse; "0.1e1" is accepted for mode 3. A negative
  // stair_count is valid, zero is not, and 2147483648 overflows i32. signposted_as length counts
  // characters: 200 two-byte letters pass.
  const Case cases[] = {
      {{}, {}, {}, {}},
      {{{"pathway_mode", "07"}, {"length", "3"}}, {}, {}, {}},
      {{{"pathway_mode", "+7"}, {"length", "3"}}, {}, {}, {}},
      {{{"pathway_mode", "8"}}, {"PTH_004"}, {"8"}, {"pathway_mode geçerli bir değer değil."}},
      {{{"pathway_mode", " "}}, {"PTH_023"}, {""}, {"pathway_mode zorunludur."}},
      {{{"is_bidirectional", "2"}},
       {"PTH_005"},
       {"2"},
       {"is_bidirectional geçerli bir değer değil."}},
      {{{"is_bidirectional", "yes"}},
       {"PTH_005"},
       {"yes"},
       {"'is_bidirectional' için u32 bekleniyor, alınan: yes"}},
      {{{"is_bidirectional", ""}}, {"PTH_024"}, {""}, {"is_bidirectional zorunludur."}},
      {{{"length", "-0"}}, {}, {}, {}},
      {{{"length", "-2.50"}}, {"PTH_006"}, {"-2.5"}, {"length alanı negatif olamaz."}},
      {{{"length", "inf"}},
       {"PTH_006"},
       {"inf"},
       {"'length' için sonlu bir f64 bekleniyor, alınan: inf"}},
      {{{"traversal_time", "0"}}, {"PTH_007"}, {"0"}, {"traversal_time alanı pozitif olmalıdır."}},
      {{{"traversal_time", "-5"}},
       {"PTH_007"},
       {"-5"},
       {"'traversal_time' için u32 bekleniyor, alınan: -5"}},
      {{{"min_width", "0"}}, {"PTH_010"}, {"0"}, {"min_width alanı pozitif olmalıdır."}},
      {{{"min_width", "-0"}}, {"PTH_010"}, {"-0"}, {"min_width alanı pozitif olmalıdır."}},
      {{{"min_width", "0x1"}},
       {"PTH_010"},
       {"0x1"},
       {"'min_width' için sonlu bir f64 bekleniyor, alınan: 0x1"}},
      {{{"from_stop_id", " "}, {"to_stop_id", ""}},
       {"PTH_021", "PTH_022"},
       {"", ""},
       {"from_stop_id zorunludur.", "to_stop_id zorunludur."}},
      {{{"from_stop_id", "A"}, {"to_stop_id", "A "}}, {}, {}, {}},
      {{{"from_stop_id", "A"}, {"to_stop_id", "A"}},
       {"PTH_011"},
       {"A"},
       {"from_stop_id ve to_stop_id aynı."}},
      {{{"pathway_mode", "7"}, {"is_bidirectional", "1"}, {"length", "3"}},
       {"PTH_016"},
       {"pathway_mode=7, is_bidirectional=1"},
       {"Çıkış kapısı geçitleri çift yönlü olamaz."}},
      {{{"max_slope", "0.08"}},
       {"PTH_028"},
       {"0.08"},
       {"max_slope yalnızca pathway_mode 1 veya 3 için geçerlidir."}},
      {{{"pathway_mode", "x"}, {"max_slope", "0.08"}},
       {"PTH_004", "PTH_028"},
       {"x", "0.08"},
       {"'pathway_mode' için u32 bekleniyor, alınan: x",
        "max_slope yalnızca pathway_mode 1 veya 3 için geçerlidir."}},
      {{{"pathway_mode", "3"}, {"max_slope", "0.1e1"}}, {}, {}, {}},
      {{{"max_slope", "steep"}},
       {"PTH_017"},
       {"steep"},
       {"'max_slope' için sonlu bir f64 bekleniyor, alınan: steep"}},
      {{{"stair_count", "-12"}}, {}, {}, {}},
      {{{"stair_count", "0"}},
       {"PTH_027"},
       {"0"},
       {"stair_count sıfır olamaz — pozitif değer yukarı, negatif aşağı yönü gösterir."}},
      {{{"stair_count", "2147483648"}},
       {"PTH_027"},
       {"2147483648"},
       {"'stair_count' için i32 bekleniyor, alınan: 2147483648"}},
      {{{"signposted_as", repeat("a", 260)}},
       {"PTH_018"},
       {"260 karakter"},
       {"signposted_as alanı 260 karakter uzunluğunda; önerilen maksimum 255."}},
      {{{"signposted_as", repeat("ı", 200)}}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.cells));
    const auto result = validate_pathways(pathways_file({c.cells}));
    EXPECT_EQ(rule_ids(result.notices), c.rules);
    // Cases expecting no notice stop here, since there are no observed values or messages to
    // compare.
    if (c.observed.empty()) continue;
    EXPECT_EQ(observed_values(result.notices), c.observed);
    EXPECT_EQ(messages(result.notices), c.messages);
  }
}

TEST(K2Pathways, EnumeratedColumnsAndModeRules) {
  // A padded mode fails its parser and is not kept, yet the mode rules read
  // it as 3: the moving walkway misses its traversal time.
  const auto result =
      validate_pathways(pathways_file({{{"pathway_mode", " 3"}, {"traversal_time", ""}}}));
  // PTH_029 follows from the mode being read as 3 while traversal_time is empty.
  ASSERT_EQ(rule_ids(result.notices), (Strings{"PTH_004", "PTH_029"}));
  const auto& mode = result.notices[0];
  EXPECT_EQ(mode.entity_type, EntityType::Pathway);
  EXPECT_EQ(mode.entity_id, "P1");
  EXPECT_EQ(mode.field, "pathway_mode");
  EXPECT_EQ(mode.observed_value, "3");
  // The expected value lists the accepted modes 1 to 7 in order.
  EXPECT_EQ(mode.expected_value, "1, 2, 3, 4, 5, 6, 7");
  EXPECT_EQ(mode.message, "'pathway_mode' için u32 bekleniyor, alınan:  3");
  EXPECT_EQ(mode.remediation,
            "pathway_mode için şu değerlerden birini kullanın: 1, 2, 3, 4, 5, 6, 7.");
  EXPECT_TRUE(mode.whitespace_derived);
  // The failed parse leaves the record's mode empty, even though the mode rules still used it.
  EXPECT_EQ(result.records.at(0).pathway_mode, std::nullopt);

  // An out-of-table mode is flagged yet kept as 8 in the record, and "+01" is accepted as
  // is_bidirectional 1.
  const auto out_of_table =
      validate_pathways(pathways_file({{{"pathway_mode", "8"}}, {{"is_bidirectional", "+01"}}}));
  EXPECT_EQ(out_of_table.records.at(0).pathway_mode, 8u);
  EXPECT_EQ(out_of_table.records.at(1).is_bidirectional, 1u);
  EXPECT_EQ(out_of_table.notices.at(0).expected_value, "1, 2, 3, 4, 5, 6, 7");

  // Without the mode column nothing about the mode is said.
  const auto no_mode = validate_pathways(raw_file_from_cells(
      "pathways.txt", {"pathway_id", "from_stop_id", "to_stop_id"}, {{"P1", "S1", "S2"}}));
  // With no pathway_mode column there is neither a required-value finding nor any mode-driven
  // summary.
  EXPECT_TRUE(no_mode.notices.empty());
}

TEST(K2Pathways, RecordsAndNoticeFields) {
  const auto file =
      raw_file_with_lines("pathways.txt", kPathwayHeader,
                          {pathway_row({{"pathway_id", " "},
                                        {"length", "-1"},
                                        {"stair_count", "5"},
                                        {"max_slope", "0.5"},
                                        {"min_width", "1.25"},
                                        {"traversal_time", "0"}}),
                           pathway_row({{"pathway_id", "P2"}, {"from_stop_id", " S1"}})},
                          {3, 8});
  const auto result = validate_pathways(file);
  // Findings come in column order: pathway_id, length, traversal_time, then max_slope.
  ASSERT_EQ(rule_ids(result.notices), (Strings{"PTH_020", "PTH_006", "PTH_007", "PTH_028"}));
  const auto& r = result.records.at(0);
  // The record keeps identifiers as read (" " and " S1") and keeps numbers that the rules reject,
  // such as length -1 and traversal_time 0.
  EXPECT_EQ(r.pathway_id, " ");
  EXPECT_EQ(r.from_stop_id, "S1");
  EXPECT_EQ(r.pathway_mode, 4u);
  EXPECT_EQ(r.is_bidirectional, 0u);
  EXPECT_EQ(r.length, -1.0);
  EXPECT_EQ(r.traversal_time, 0u);
  EXPECT_EQ(r.stair_count, 5);
  EXPECT_EQ(r.max_slope, 0.5);
  EXPECT_EQ(r.min_width, 1.25);
  EXPECT_EQ(r.line, 3u);
  EXPECT_EQ(result.records.at(1).from_stop_id, " S1");
  EXPECT_EQ(result.records.at(1).line, 8u);

  // A blank-looking pathway_id: PTH_020 names no pathway, the others name " ".
  EXPECT_EQ(result.notices[0].entity_id, std::nullopt);
  EXPECT_EQ(result.notices[0].observed_value, "");
  EXPECT_EQ(result.notices[0].message, "pathway_id zorunludur.");
  for (std::size_t i = 1; i < result.notices.size(); ++i) {
    EXPECT_EQ(result.notices[i].entity_id, " ");
    EXPECT_EQ(result.notices[i].line, 3u);
  }
  // Each numeric rule names its bound: >= 0 for length, > 0 for traversal_time, and the allowed
  // modes for max_slope.
  EXPECT_EQ(result.notices[1].expected_value, ">= 0");
  EXPECT_EQ(result.notices[2].expected_value, "> 0");
  EXPECT_EQ(result.notices[3].expected_value, "pathway_mode 1 or 3");
  EXPECT_EQ(result.notices[3].id, "k2/PTH_028#4");
}

TEST(K2Pathways, Summaries) {
  // Seven walkways without length, the first without pathway_id: five
  // examples from the second to the sixth row.
  std::vector<Cells> walkways;
  // Row 1 has an empty id; max_slope 0.01 keeps these walkways out of the slope summary, so only
  // the length summary fires.
  for (int i = 1; i <= 7; ++i) {
    walkways.push_back({{"pathway_id", i == 1 ? "" : "W" + std::to_string(i)},
                        {"pathway_mode", "1"},
                        {"traversal_time", ""},
                        {"max_slope", "0.01"}});
  }
  const auto length = validate_pathways(pathways_file(walkways));
  // A summary is one feed-level notice for the whole file, placed after the row findings.
  ASSERT_EQ(rule_ids(length.notices), (Strings{"PTH_020", "PTH_025"}));
  const auto& n = length.notices[1];
  EXPECT_EQ(n.id, "k2/PTH_025#2");
  EXPECT_EQ(n.entity_type, EntityType::Feed);
  EXPECT_EQ(n.entity_id, std::nullopt);
  EXPECT_EQ(n.line, std::nullopt);
  EXPECT_EQ(n.file, "pathways.txt");
  EXPECT_EQ(n.field, "length");
  // All seven rows are counted, including the anonymous one, but the example list holds only the
  // first five identified ids, W2 to W6.
  EXPECT_EQ(n.observed_value, "7");
  EXPECT_EQ(n.expected_value, std::nullopt);
  EXPECT_EQ(n.message, "7 walkway/fare gate/exit gate kaydında önerilen length eksik.");
  EXPECT_EQ(n.details, (gtfs_core::notice::Details{{"affected_pathways", "7"},
                                                   {"example_pathways", "W2, W3, W4, W5, W6"}}));

  // Every summary after the row findings, in the order slope, stairs,
  // traversal, length; an unparsable value is a finding, not a missing value.
  const auto all = validate_pathways(pathways_file({
      {{"pathway_id", "A"}, {"pathway_mode", "1"}, {"length", "5"}},
      {{"pathway_id", "B"}, {"pathway_mode", "2"}, {"stair_count", "0"}},
      {{"pathway_id", "C"}, {"pathway_mode", "2"}, {"stair_count", "abc"}},
      {{"pathway_id", "D"}, {"pathway_mode", "5"}, {"traversal_time", ""}},
      {{"pathway_id", "E"}, {"pathway_mode", "4"}, {"traversal_time", "0"}},
      {{"pathway_id", "F"}, {"pathway_mode", "6"}},
      {{"pathway_id", "G"}, {"pathway_mode", "1"}, {"length", "x"}, {"max_slope", "x"}},
  }));
  // Row findings: B's zero and C's "abc" stair counts, E's zero traversal time, and G's unparsable
  // length and slope. Summaries follow: slope counts A only, not G; stairs counts both B and C;
  // traversal counts D (mode 5 with an empty time) but not E, whose zero was already a finding;
  // length counts F (mode 6) but not G.
  EXPECT_EQ(rule_ids(all.notices), (Strings{"PTH_027", "PTH_027", "PTH_007", "PTH_006", "PTH_017",
                                            "PTH_009", "PTH_008", "PTH_029", "PTH_025"}));
  Strings details;
  // Notices from index 5 on are the four summaries, each with details.
  for (std::size_t i = 5; i < all.notices.size(); ++i) {
    const auto& d = *all.notices[i].details;
    details.push_back(d.at("affected_pathways") + ":" + d.at("example_pathways"));
  }
  EXPECT_EQ(details, (Strings{"1:A", "2:B, C", "1:D", "1:F"}));
  EXPECT_EQ(all.notices[6].message, "2 merdiven geçidinde (pathway_mode=2) stair_count eksik.");

  // Counted rows without an id give no example list.
  const auto anonymous =
      validate_pathways(pathways_file({{{"pathway_id", ""}, {"pathway_mode", "2"}}}));
  // The anonymous stairs row is counted, but no example_pathways key is written because no row has
  // an id.
  ASSERT_EQ(rule_ids(anonymous.notices), (Strings{"PTH_020", "PTH_008"}));
  EXPECT_EQ(anonymous.notices[1].details, (gtfs_core::notice::Details{{"affected_pathways", "1"}}));
}
