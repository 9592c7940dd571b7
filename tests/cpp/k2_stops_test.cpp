// stops.txt: records, row findings, the held-back STP_022 and STP_033 with
// their summaries, and STP_018.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/tables/stops.hpp"

using gtfs_core::EntityType;
using gtfs_core::Notice;
using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k2::stops::validate_stops;
using k2_small_file_support::raw_file_with_lines;
using k2_small_file_support::rule_ids;
using Strings = std::vector<std::string>;
using Cells = std::map<std::string, std::string>;
using Details = gtfs_core::notice::Details;

namespace {

// The header has fifteen columns. stop_row fills only six of them by default, so every other
// column is blank unless a test sets it.
const Strings kHeader = {"stop_id",       "stop_code",     "stop_name",
                         "stop_desc",     "stop_lat",      "stop_lon",
                         "zone_id",       "location_type", "wheelchair_boarding",
                         "stop_access",   "platform_code", "tts_stop_name",
                         "stop_timezone", "stop_url",      "level_id"};

// Row i of a valid file (stop S{i}, code C{i}) with some cells replaced; a
// column missing from `header` is left out.
Strings stop_row(std::size_t i, const Cells& changes, const Strings& header = kHeader) {
  // A column a test does not set is read through operator[], which inserts an empty string, so
  // that column reads as blank. Changes to columns not in `header` are never read. For example,
  // stop_row(2, {{"zone_id", ""}}) gives S2, C2, "Stop 2", 41.0, 29.0 and a blank zone.
  Cells cells = {{"stop_id", fmt::format("S{}", i)},
                 {"stop_code", fmt::format("C{}", i)},
                 {"stop_name", fmt::format("Stop {}", i)},
                 {"stop_lat", "41.0"},
                 {"stop_lon", "29.0"},
                 {"zone_id", "Z1"}};
  for (const auto& [column, cell] : changes) cells[column] = cell;
  Strings row;
  for (const auto& column : header) row.push_back(cells[column]);
  return row;
}

auto validate(const std::vector<Cells>& rows, const Strings& header = kHeader) {
  std::vector<Strings> cells;
  for (std::size_t i = 0; i < rows.size(); ++i) cells.push_back(stop_row(i + 1, rows[i], header));
  return validate_stops(raw_file_from_cells("stops.txt", header, cells));
}

// `n` rows of location type 0 with no stop_code.
std::vector<Cells> stops_without_code(std::size_t n) {
  // stop_id stays S{i}; only the code is cleared, and the type is set to a plain stop so the
  // missing code is reported.
  return std::vector<Cells>(n, Cells{{"stop_code", ""}, {"location_type", "0"}});
}

// Repeats bytes, not characters: repeat("ş", 26) is 52 bytes but 26 characters.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.append(piece);
  return s;
}

std::vector<const Notice*> with_code(const std::vector<Notice>& notices, std::string_view code) {
  std::vector<const Notice*> found;
  for (const auto& n : notices)
    if (n.rule_id == code) found.push_back(&n);
  return found;
}

}  // namespace

// With no data rows the only finding is a feed-level STP_018 with no entity, line or field, and it
// is numbered #1.
TEST(K2Stops, HeaderOnlyGivesOnlyStp018) {
  const auto result = validate_stops(raw_file_from_cells("stops.txt", kHeader, {}));
  EXPECT_TRUE(result.records.empty());
  ASSERT_EQ(rule_ids(result.notices), Strings{"STP_018"});
  const Notice& n = result.notices[0];
  EXPECT_EQ(n.id, "k2/STP_018#1");
  EXPECT_EQ(n.entity_type, EntityType::Stop);
  EXPECT_EQ(n.entity_id, std::nullopt);
  EXPECT_EQ(n.file, "stops.txt");
  EXPECT_EQ(n.line, std::nullopt);
  EXPECT_EQ(n.field, std::nullopt);
  EXPECT_EQ(n.message, "stops.txt dosyasında hiç durak kaydı yok.");
}

// The lone line number 9 becomes the record's line. Code, name, tts name and timezone come back
// trimmed, while level_id keeps its padding. "+1" parses as 1, and -90 and 180 pass as inclusive
// bounds. zone_id is read only through row_map.
TEST(K2Stops, ValidRowKeepsEachFieldInItsForm) {
  const auto file = raw_file_with_lines("stops.txt", kHeader,
                                        {stop_row(1, {{"stop_code", " C1 "},
                                                      {"stop_name", " Gar "},
                                                      {"stop_lat", "-90"},
                                                      {"stop_lon", "180"},
                                                      {"location_type", "+1"},
                                                      {"wheelchair_boarding", "+1"},
                                                      {"stop_access", "2"},
                                                      {"tts_stop_name", " gar "},
                                                      {"stop_timezone", " Europe/Paris "},
                                                      {"stop_url", "https://stops.example/1"},
                                                      {"level_id", " L1 "}})},
                                        {9});
  const auto result = validate_stops(file);
  EXPECT_TRUE(result.notices.empty());
  ASSERT_EQ(result.records.size(), 1u);
  const auto& r = result.records[0];
  EXPECT_EQ(r.stop_id, "S1");
  EXPECT_EQ(r.stop_code, "C1");
  EXPECT_EQ(r.stop_name, "Gar");
  EXPECT_EQ(r.stop_lat, -90.0);
  EXPECT_EQ(r.stop_lon, 180.0);
  EXPECT_EQ(r.location_type, 1u);
  EXPECT_EQ(r.wheelchair_boarding, 1u);
  EXPECT_EQ(r.stop_access, 2u);
  EXPECT_EQ(r.tts_stop_name, "gar");
  EXPECT_EQ(r.stop_timezone, "Europe/Paris");
  EXPECT_EQ(r.stop_url, "https://stops.example/1");
  EXPECT_EQ(r.level_id, " L1 ");
  EXPECT_EQ(r.line, 9u);
  EXPECT_EQ(r.row_map.at("zone_id"), "Z1");
}

TEST(K2Stops, RepeatedStopCodeNamesTheFirstStop) {
  const auto result =
      validate({{{"stop_code", "A1"}}, {{"stop_code", "A1"}}, {{"stop_code", " A1"}}});
  const auto found = with_code(result.notices, "STP_039");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->message, "stop_code 'A1' hem 'S1' hem 'S2' duraklarında kullanılıyor.");
  EXPECT_EQ(found[0]->observed_value, "A1");
  EXPECT_EQ(found[0]->expected_value, "unique within the feed");
  EXPECT_EQ(found[0]->line, 3u);
  EXPECT_EQ(found[1]->message, "stop_code 'A1' hem 'S1' hem 'S3' duraklarında kullanılıyor.");
  EXPECT_EQ(result.records[2].stop_code, "A1");
}

namespace {

// `observed` is the character count as text, for example "51".
struct LengthCase {
  std::string column;
  std::string value;
  std::optional<std::string> observed;  // of STP_028 / STP_019, none when no finding
};

class K2StopsLengths : public ::testing::TestWithParam<LengthCase> {};

}  // namespace

// The limit is 50 characters for stop_code and 100 for the other columns. Only the count in
// characters decides the finding.
TEST_P(K2StopsLengths, CountCharactersNotBytes) {
  const auto& c = GetParam();
  const auto result = validate({{{c.column, c.value}}});
  if (!c.observed) {
    EXPECT_TRUE(result.notices.empty()) << rule_ids(result.notices).size();
    return;
  }
  ASSERT_EQ(result.notices.size(), 1u);
  const Notice& n = result.notices[0];
  EXPECT_EQ(n.observed_value, c.observed);
  EXPECT_EQ(n.field, c.column);
  const std::string limit = c.column == "stop_code" ? "50" : "100";
  EXPECT_EQ(n.expected_value, "≤" + limit);
  EXPECT_EQ(n.message, fmt::format("'S1' durağının {} değeri {} karakter; {} karakteri aşıyor.",
                                   c.column, *c.observed, limit));
}

// 26 × "ş" is 52 bytes but 26 characters, under 50, so it gives no finding. 101 × "ğ" is 202 bytes
// and 101 characters, over 100, so it does. This shows the count is taken in characters.
INSTANTIATE_TEST_SUITE_P(Cases, K2StopsLengths,
                         ::testing::Values(LengthCase{"stop_code", repeat("a", 51), "51"},
                                           LengthCase{"stop_code", repeat("a", 50), std::nullopt},
                                           LengthCase{"stop_code", repeat("ş", 26), std::nullopt},
                                           LengthCase{"stop_name", repeat("b", 101), "101"},
                                           LengthCase{"stop_name", repeat("ğ", 51), std::nullopt},
                                           LengthCase{"stop_name", repeat("ğ", 101), "101"}),
                         [](const auto& info) {
                           // Column, length in characters and whether the text is plain ASCII.
                           const std::string& value = info.param.value;
                           // Counts UTF-8 code points by skipping continuation bytes, whose top
                           // bits are 10. "ş" is two bytes; only its lead byte is counted.
                           const auto chars =
                               std::count_if(value.begin(), value.end(), [](char ch) {
                                 return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
                               });
                           // Every byte starting its own character means plain ASCII. A name such
                           // as stop_code_26_chars_multibyte keeps the six cases apart.
                           const bool ascii = static_cast<std::size_t>(chars) == value.size();
                           return fmt::format("{}_{}_chars_{}", info.param.column, chars,
                                              ascii ? "ascii" : "multibyte");
                         });

// The last row keeps its code C51, so codes are only partly used, and its bad latitude gives
// STP_004. Fifty held-back STP_022 notices stay single, with one affected stop each, yet come
// after that STP_004. STP_004 is still numbered #51, so numbers follow the order in which findings
// are found, not the order of output.
TEST(K2Stops, HeldBackMissingCodesStaySingleUpToFiftyWhenCodesArePartlyUsed) {
  auto rows = stops_without_code(50);
  rows.push_back({{"stop_lat", "x"}});  // a row finding after the held-back ones
  const auto result = validate(rows);
  ASSERT_EQ(result.notices.size(), 51u);
  EXPECT_EQ(result.notices[0].rule_id, "STP_004");
  EXPECT_EQ(result.notices[0].id, "k2/STP_004#51");
  const Notice& first = result.notices[1];
  EXPECT_EQ(first.rule_id, "STP_022");
  EXPECT_EQ(first.id, "k2/STP_022#1");
  EXPECT_EQ(first.line, 2u);
  EXPECT_EQ(first.entity_id, "S1");
  EXPECT_EQ(first.message, "'S1' durağında stop_code eksik.");
  EXPECT_EQ(first.details, (Details{{"affected_stops", "1"}, {"example_stops", "S1"}}));
  EXPECT_EQ(result.notices[50].entity_id, "S50");
}

// Fifty-one missing codes out of 52 rows, the last of which has its code: more than fifty, so one
// feed-level summary replaces them. Its number #52 comes after the 51 dropped single notices, and
// its examples are the first five stops.
TEST(K2Stops, MissingCodesBecomeOneSummary) {
  // 51 with codes partly used: the first summary text.
  auto partly = stops_without_code(51);
  partly.push_back({});
  const auto result = validate(partly);
  ASSERT_EQ(result.notices.size(), 1u);
  const Notice& n = result.notices[0];
  EXPECT_EQ(n.rule_id, "STP_022");
  EXPECT_EQ(n.id, "k2/STP_022#52");  // numbers of the dropped notices are skipped
  EXPECT_EQ(n.entity_type, EntityType::Feed);
  EXPECT_EQ(n.entity_id, std::nullopt);
  EXPECT_EQ(n.line, std::nullopt);
  EXPECT_EQ(n.field, "stop_code");
  EXPECT_EQ(n.observed_value, "51");
  EXPECT_EQ(n.expected_value, std::nullopt);
  EXPECT_EQ(n.message,
            "51 durakta stop_code eksik (feed'de stop_code kısmen kullanılıyor) — yolcular bu "
            "durakları kısa kodla tanıyamaz.");
  EXPECT_EQ(n.details,
            (Details{{"affected_stops", "51"}, {"example_stops", "S1, S2, S3, S4, S5"}}));

  // Two and no code anywhere: the second text; one alone stays single.
  const auto none = validate(stops_without_code(2));
  ASSERT_EQ(rule_ids(none.notices), Strings{"STP_022"});
  EXPECT_EQ(none.notices[0].message,
            "Feed genelinde stop_code hiç kullanılmamış: 2 durakta eksik — yolcular durağı kısa "
            "kodla tanıyamaz.");
  EXPECT_EQ(none.notices[0].line, std::nullopt);
  const auto one = validate(stops_without_code(1));
  ASSERT_EQ(rule_ids(one.notices), Strings{"STP_022"});
  EXPECT_EQ(one.notices[0].line, 2u);
}

// An empty id and an id of two spaces each give STP_002 with no entity id. The example list leaves
// out the empty id but keeps the padded one as it stands, which gives "  , S3".
TEST(K2Stops, SummaryExamplesSkipStopsWithoutId) {
  auto rows = stops_without_code(3);
  rows[0]["stop_id"] = "";
  rows[1]["stop_id"] = "  ";
  const auto result = validate(rows);
  ASSERT_EQ(rule_ids(result.notices), (Strings{"STP_002", "STP_002", "STP_022"}));
  EXPECT_EQ(result.notices[0].entity_id, std::nullopt);
  EXPECT_EQ(result.notices[1].entity_id, std::nullopt);
  EXPECT_EQ(result.notices[2].details,
            (Details{{"affected_stops", "3"}, {"example_stops", "  , S3"}}));

  // One row with blank id, code and zone: STP_002, STP_022 and STP_033 in that order, none with an
  // entity, and the example list empty.
  const auto blank = validate({{{"stop_id", ""}, {"stop_code", ""}, {"zone_id", ""}}});
  ASSERT_EQ(rule_ids(blank.notices), (Strings{"STP_002", "STP_022", "STP_033"}));
  for (const auto& n : blank.notices) EXPECT_EQ(n.entity_id, std::nullopt);
  EXPECT_EQ(blank.notices[1].details, (Details{{"affected_stops", "1"}, {"example_stops", ""}}));
}

// Without a zone_id column every stop lacks a zone. Fifty stops stay fifty single STP_033 notices,
// which carry no observed value.
TEST(K2Stops, MissingZonesAreSummarisedAboveFiftyAfterTheCodes) {
  Strings no_zone = kHeader;
  std::erase(no_zone, "zone_id");
  const auto fifty = validate(std::vector<Cells>(50), no_zone);
  ASSERT_EQ(fifty.notices.size(), 50u);
  EXPECT_EQ(fifty.notices[0].rule_id, "STP_033");
  EXPECT_EQ(fifty.notices[0].observed_value, std::nullopt);
  EXPECT_EQ(fifty.notices[0].message,
            "'S1' durağında zone_id eksik; ücret hesaplamaları etkilenebilir.");

  // Fifty-one stops missing both code and zone: 102 dropped single notices plus two summaries use
  // numbers up to 104, the one of the zone summary. The code summary comes first.
  auto rows = stops_without_code(51);
  const auto result = validate(rows, no_zone);
  ASSERT_EQ(rule_ids(result.notices), (Strings{"STP_022", "STP_033"}));
  const Notice& n = result.notices[1];
  EXPECT_EQ(n.id, "k2/STP_033#104");
  EXPECT_EQ(n.entity_type, EntityType::Feed);
  EXPECT_EQ(n.field, "zone_id");
  EXPECT_EQ(n.observed_value, "51");
  EXPECT_EQ(n.message,
            "51 durakta zone_id eksik — ücret bölgesi tabanlı hesaplamalar etkilenebilir.");
  EXPECT_EQ(n.details->at("affected_stops"), "51");
}

namespace {

// `codes` lists the expected rule ids in output order.
struct LocationCase {
  std::string location_type;
  Strings codes;
};

class K2StopsLocationType : public ::testing::TestWithParam<LocationCase> {};

}  // namespace

// Code, name, coordinates and zone are all blank, so the list of findings shows what each location
// type requires.
TEST_P(K2StopsLocationType, DecidesWhatTheStopMustHave) {
  const auto& c = GetParam();
  const auto result = validate({{{"location_type", c.location_type},
                                 {"stop_code", ""},
                                 {"stop_name", ""},
                                 {"stop_lat", ""},
                                 {"stop_lon", ""},
                                 {"zone_id", ""}}});
  EXPECT_EQ(rule_ids(result.notices), c.codes);
}

// Blank and 0 require everything. Type 1 drops the zone finding, type 2 also drops the code one, 3
// and 4 require none of these, and 7 gives only STP_008. An unreadable "x" gives STP_008 and then
// the findings of a blank type.
INSTANTIATE_TEST_SUITE_P(
    Cases, K2StopsLocationType,
    ::testing::Values(LocationCase{"", {"STP_003", "STP_006", "STP_007", "STP_022", "STP_033"}},
                      LocationCase{"0", {"STP_003", "STP_006", "STP_007", "STP_022", "STP_033"}},
                      LocationCase{"1", {"STP_003", "STP_006", "STP_007", "STP_022"}},
                      LocationCase{"2", {"STP_003", "STP_006", "STP_007"}}, LocationCase{"3", {}},
                      LocationCase{"4", {}}, LocationCase{"7", {"STP_008"}},
                      LocationCase{
                          "x", {"STP_008", "STP_003", "STP_006", "STP_007", "STP_022", "STP_033"}}),
    [](const auto& info) {
      // Gives test names such as location_type_blank and location_type_7.
      const std::string& type = info.param.location_type;
      return "location_type_" + (type.empty() ? std::string("blank") : type);
    });

// An out-of-range type is flagged but still stored as 7. Unparsable text stores nothing and gives
// the parse message instead of the range message.
TEST(K2Stops, LocationTypeFindings) {
  const auto above = validate({{{"location_type", "7"}}});
  ASSERT_EQ(above.notices.size(), 1u);
  EXPECT_EQ(above.notices[0].observed_value, "7");
  EXPECT_EQ(above.notices[0].expected_value, "0-4");
  EXPECT_EQ(above.notices[0].message, "location_type 7 geçerli bir değer değil (0-4 olmalı).");
  EXPECT_EQ(above.records[0].location_type, 7u);

  const auto text = validate({{{"location_type", "x"}}});
  EXPECT_EQ(text.notices[0].message, "'location_type' için u32 bekleniyor, alınan: x");
  EXPECT_EQ(text.records[0].location_type, std::nullopt);
}

namespace {

// `name` becomes the test name. `observed`, `expected` and `whitespace_derived` are checked on the
// first notice only.
struct CellCase {
  const char* name;
  Cells changes;
  Strings codes;
  std::optional<std::string> observed;  // of the first notice
  std::optional<std::string> expected;
  std::string message;
  bool whitespace_derived = false;
};

class K2StopsCells : public ::testing::TestWithParam<CellCase> {};

}  // namespace

TEST_P(K2StopsCells, Findings) {
  const CellCase& c = GetParam();
  const auto result = validate({c.changes});
  ASSERT_EQ(rule_ids(result.notices), c.codes);
  if (c.codes.empty()) return;
  const Notice& n = result.notices[0];
  EXPECT_EQ(n.entity_type, EntityType::Stop);
  EXPECT_EQ(n.entity_id, "S1");
  EXPECT_EQ(n.line, 2u);
  EXPECT_EQ(n.observed_value, c.observed);
  EXPECT_EQ(n.expected_value, c.expected);
  EXPECT_EQ(n.message, c.message);
  EXPECT_EQ(n.whitespace_derived, c.whitespace_derived);
}

// A padded latitude fails to parse, yet its observed value is trimmed while the message shows the
// raw cell and whitespace_derived is set. A blank-looking " " longitude is a required-field
// finding with observed "". stop_name and stop_desc compare equal after lowering each character on
// its own, which includes the two-code-point lowering of "İ". -1 and 3 give the same STP_013, with
// different messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, K2StopsCells,
    ::testing::Values(
        CellCase{"padded_lat",
                 {{"stop_lat", " 41.0"}},
                 {"STP_004"},
                 "41.0",
                 "[-90, 90]",
                 "'stop_lat' için sonlu bir f64 bekleniyor, alınan:  41.0",
                 true},
        CellCase{"lat_nan",
                 {{"stop_lat", "nan"}},
                 {"STP_004"},
                 "nan",
                 "[-90, 90]",
                 "'stop_lat' için sonlu bir f64 bekleniyor, alınan: nan"},
        CellCase{"lat_inf",
                 {{"stop_lat", "-inf"}},
                 {"STP_004"},
                 "-inf",
                 "[-90, 90]",
                 "'stop_lat' için sonlu bir f64 bekleniyor, alınan: -inf"},
        CellCase{"lat_overflow",
                 {{"stop_lat", "1e999"}},
                 {"STP_004"},
                 "1e999",
                 "[-90, 90]",
                 "'stop_lat' için sonlu bir f64 bekleniyor, alınan: 1e999"},
        CellCase{"lat_95",
                 {{"stop_lat", "95"}},
                 {"STP_003"},
                 "95",
                 "[-90, 90]",
                 "stop_lat 95 değeri [-90, 90] aralığı dışında."},
        CellCase{"lon_text",
                 {{"stop_lon", "east"}},
                 {"STP_005"},
                 "east",
                 "[-180, 180]",
                 "'stop_lon' için sonlu bir f64 bekleniyor, alınan: east"},
        CellCase{"lon_out",
                 {{"stop_lon", "-200.5"}},
                 {"STP_005"},
                 "-200.5",
                 "[-180, 180]",
                 "stop_lon -200.5 değeri [-180, 180] aralığı dışında."},
        CellCase{"lon_blank",
                 {{"stop_lon", " "}},
                 {"STP_007"},
                 "",
                 "[-180, 180]",
                 "'S1' durağı için boylam (stop_lon) zorunludur."},
        CellCase{"same_desc",
                 {{"stop_name", "Merkez"}, {"stop_desc", "MERKEZ"}},
                 {"STP_031"},
                 "MERKEZ",
                 std::nullopt,
                 "'S1' durağının stop_name ve stop_desc değerleri aynı: 'Merkez'."},
        CellCase{"other_desc",
                 {{"stop_name", "Merkez"}, {"stop_desc", "Merkez durağı"}},
                 {},
                 std::nullopt,
                 std::nullopt,
                 ""},
        // Each character is lowered on its own: a final capital sigma gives σ, not ς.
        CellCase{"sigma_per_char",
                 {{"stop_name", "ΟΔΟΣ"}, {"stop_desc", "οδοσ"}},
                 {"STP_031"},
                 "οδοσ",
                 std::nullopt,
                 "'S1' durağının stop_name ve stop_desc değerleri aynı: 'ΟΔΟΣ'."},
        CellCase{"final_sigma",
                 {{"stop_name", "ΟΔΟΣ"}, {"stop_desc", "οδος"}},
                 {},
                 std::nullopt,
                 std::nullopt,
                 ""},
        CellCase{"expanding_lower",
                 {{"stop_name", "İzmir"}, {"stop_desc", "i̇zmir"}},
                 {"STP_031"},
                 "i̇zmir",
                 std::nullopt,
                 "'S1' durağının stop_name ve stop_desc değerleri aynı: 'İzmir'."},
        CellCase{"bad_zone",
                 {{"stop_timezone", "Europe/Nowhere"}},
                 {"STP_014"},
                 "Europe/Nowhere",
                 std::nullopt,
                 "stop_timezone 'Europe/Nowhere' geçerli bir IANA saat dilimi değil."},
        CellCase{"wheelchair_minus",
                 {{"wheelchair_boarding", "-1"}},
                 {"STP_013"},
                 "-1",
                 "0, 1 or 2",
                 "'wheelchair_boarding' için u32 bekleniyor, alınan: -1"},
        CellCase{"wheelchair_3",
                 {{"wheelchair_boarding", "3"}},
                 {"STP_013"},
                 "3",
                 "0, 1 or 2",
                 "wheelchair_boarding 0, 1 veya 2 olmalıdır."},
        CellCase{"access_3",
                 {{"stop_access", "3"}},
                 {"STP_024"},
                 "3",
                 "0–2",
                 "'S1' durağında stop_access '3' geçersiz."},
        CellCase{"access_text",
                 {{"stop_access", "yes"}},
                 {"STP_024"},
                 "yes",
                 "0–2",
                 "'stop_access' için u32 bekleniyor, alınan: yes"},
        CellCase{"tts_markup",
                 {{"tts_stop_name", "<b>Gar</b>"}},
                 {"STP_023"},
                 "<b>Gar</b>",
                 std::nullopt,
                 "'S1' durağının tts_stop_name değeri '<' veya '>' karakteri içeriyor."},
        CellCase{"bad_url",
                 {{"stop_url", " https://stops.example/1"}},
                 {"STP_042"},
                 " https://stops.example/1",
                 std::nullopt,
                 "stop_url geçerli bir URL değil."}),
    [](const auto& info) { return std::string(info.param.name); });

// A parsed latitude is kept even when out of range, while an unparsable longitude leaves the field
// empty.
TEST(K2Stops, OutOfRangeCoordinatesAreKeptUnparsableOnesDropped) {
  const auto result = validate({{{"stop_lat", "95"}, {"stop_lon", "x"}}});
  EXPECT_EQ(result.records[0].stop_lat, 95.0);
  EXPECT_EQ(result.records[0].stop_lon, std::nullopt);
}

// Matches ignore case and accents ("VOIE", "quai", "Andén"), and a hyphen ends a word
// ("Platform-3"). A word joined to a digit or extended ("Track5", "Platforms", "Anden3") is not
// flagged.
TEST(K2Stops, PlatformWordsAreWholeWords) {
  for (const std::string code : {"Gleis 5", "VOIE B", "Andén 3", "Platform-3", "quai"}) {
    SCOPED_TRACE(code);
    const auto result = validate({{{"platform_code", code}}});
    ASSERT_EQ(rule_ids(result.notices), Strings{"STP_044"});
    EXPECT_EQ(result.notices[0].observed_value, code);
    EXPECT_EQ(result.notices[0].message,
              fmt::format("platform_code '{}' gereksiz platform/track sözcüğü içeriyor; yalnız "
                          "tanımlayıcı olmalı.",
                          code));
  }
  for (const std::string code : {"5", "Track5", "Platforms 2", "Anden3"}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(validate({{{"platform_code", code}}}).notices.empty());
  }
}

// A blank id gives STP_002 with observed "", and later findings of that row carry no entity. An
// all-space id is also STP_002, but later findings and the record keep "  " as it stands.
TEST(K2Stops, BlankAndPaddedStopIds) {
  const auto blank = validate({{{"stop_id", ""}, {"stop_lat", "x"}}});
  ASSERT_EQ(rule_ids(blank.notices), (Strings{"STP_002", "STP_004"}));
  EXPECT_EQ(blank.notices[0].message, "stop_id zorunludur.");
  EXPECT_EQ(blank.notices[0].observed_value, "");
  EXPECT_EQ(blank.notices[1].entity_id, std::nullopt);

  const auto spaces = validate({{{"stop_id", "  "}, {"stop_lat", "x"}}});
  ASSERT_EQ(rule_ids(spaces.notices), (Strings{"STP_002", "STP_004"}));
  EXPECT_EQ(spaces.notices[0].entity_id, std::nullopt);
  EXPECT_EQ(spaces.notices[1].entity_id, "  ");
  EXPECT_EQ(spaces.records[0].stop_id, "  ");
}

// The row has one cell for three columns, so the missing cells read as blank. The absent stop_lon
// and zone_id columns give the same findings as blank ones.
TEST(K2Stops, ShortRowReadsMissingCellsAsEmpty) {
  const auto result = validate_stops(
      raw_file_from_cells("stops.txt", {"stop_id", "stop_name", "stop_lat"}, {{"S1"}}));
  // stop_name and stop_lat are present but blank; stop_lon is absent from the header.
  EXPECT_EQ(rule_ids(result.notices),
            (Strings{"STP_003", "STP_006", "STP_007", "STP_022", "STP_033"}));
}
