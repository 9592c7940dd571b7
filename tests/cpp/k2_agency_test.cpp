// agency.txt: records and the row findings AGN_002 to AGN_016.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/tables/agency.hpp"

using gtfs_core::EntityType;
using gtfs_core::Notice;
using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k2::agency::validate_agency;
using k2_small_file_support::raw_file_with_lines;
using k2_small_file_support::rule_ids;
using Strings = std::vector<std::string>;
using Cells = std::map<std::string, std::string>;

namespace {

// Column order of every row built here; row_with places cells by this list, and every test that
// builds its own file reuses it as the header.
const Strings kHeader = {"agency_id",       "agency_name",  "agency_url",
                         "agency_timezone", "agency_lang",  "agency_phone",
                         "agency_fare_url", "agency_email", "cemv_support"};

// A valid row with some cells replaced.
Strings row_with(const Cells& changes) {
  // Each default cell passes every agency check, so a case changes only the cells it names, and an
  // empty change set yields no notice, as the first test asserts.
  Cells cells = {{"agency_id", "A1"},
                 {"agency_name", "Metro"},
                 {"agency_url", "https://metro.example/"},
                 {"agency_timezone", "Europe/Istanbul"},
                 {"agency_lang", "tr"},
                 {"agency_phone", "+90 212 555 0100"},
                 {"agency_fare_url", "https://metro.example/fares"},
                 {"agency_email", "info@metro.example"},
                 {"cemv_support", "1"}};
  // cells.at throws std::out_of_range for a column missing from the defaults, so a misspelt column
  // in a test case fails at once instead of adding a cell.
  for (const auto& [column, cell] : changes) cells.at(column) = cell;
  Strings row;
  // Cells are read out in kHeader order, not in the map's sorted order, which would put
  // agency_email before agency_id and misalign every row.
  for (const auto& column : kHeader) row.push_back(cells.at(column));
  return row;
}

// Validates a file of just the header and one changed row; the tests expect that row to carry
// record number 2, right after the header.
gtfs_pipeline::k2::TableResult<gtfs_pipeline::k2::agency::AgencyRecord> one_row(
    const Cells& changes) {
  return validate_agency(raw_file_from_cells("agency.txt", kHeader, {row_with(changes)}));
}

}  // namespace

// The padded case shows which fields come out trimmed (name, timezone, phone) and which keep their
// raw text (agency_id, and row_map's cells); "+2" parses to 2 for cemv_support with no notice.
TEST(K2Agency, ValidRowGivesNoFindingAndKeepsEachFieldInItsForm) {
  EXPECT_TRUE(one_row({}).notices.empty());

  const auto result = one_row({{"agency_id", " A1 "},
                               {"agency_name", " Metro "},
                               {"agency_timezone", " Europe/Istanbul "},
                               {"agency_phone", " +90 212 555 0100 "},
                               {"cemv_support", "+2"}});
  ASSERT_EQ(result.records.size(), 1u);
  const auto& r = result.records[0];
  EXPECT_EQ(r.agency_id, " A1 ");  // as read
  EXPECT_EQ(r.agency_name, "Metro");
  EXPECT_EQ(r.agency_timezone, "Europe/Istanbul");
  EXPECT_EQ(r.agency_phone, "+90 212 555 0100");
  EXPECT_EQ(r.cemv_support, 2u);
  EXPECT_EQ(r.line, 2u);
  EXPECT_EQ(r.row_map.at("agency_name"), " Metro ");
  EXPECT_TRUE(result.notices.empty());
}

// A file holding only agency_id still yields a record: absent required columns become empty
// strings, absent optional ones nullopt, and none of them raises a finding.
TEST(K2Agency, MissingColumnsGiveEmptyFieldsAndNoFinding) {
  const auto result = validate_agency(raw_file_from_cells("agency.txt", {"agency_id"}, {{"A1"}}));
  ASSERT_EQ(result.records.size(), 1u);
  const auto& r = result.records[0];
  EXPECT_EQ(r.agency_name, "");
  EXPECT_EQ(r.agency_url, "");
  EXPECT_EQ(r.agency_timezone, "");
  EXPECT_EQ(r.agency_lang, std::nullopt);
  EXPECT_EQ(r.cemv_support, std::nullopt);
  EXPECT_TRUE(result.notices.empty());
}

// A single row may leave agency_id blank, which is stored as nullopt; the notice for the bad
// language then names the agency by its name instead.
TEST(K2Agency, AgencyIdRequiredOnlyWithSeveralRowsAtTheRecordNumbersOfK1) {
  const auto single = one_row({{"agency_id", " "}, {"agency_lang", "??"}});
  ASSERT_EQ(rule_ids(single.notices), Strings{"AGN_006"});
  EXPECT_EQ(single.notices[0].entity_id, "Metro");  // the name stands in for the id
  EXPECT_EQ(single.records[0].agency_id, std::nullopt);

  // raw_file_with_lines gives the two rows record numbers 2 and 5, so notice and record lines must
  // follow those numbers rather than the rows' positions.
  const auto file = raw_file_with_lines(
      "agency.txt", kHeader,
      {row_with({{"agency_id", ""}, {"agency_name", ""}}), row_with({{"agency_id", ""}})}, {2, 5});
  const auto result = validate_agency(file);
  // Findings run row by row: row 1 gives AGN_014 then AGN_002 (its name is blank too), and row 2
  // gives only AGN_014.
  ASSERT_EQ(rule_ids(result.notices), (Strings{"AGN_014", "AGN_002", "AGN_014"}));
  const Notice& first = result.notices[0];
  EXPECT_EQ(first.id, "k2/AGN_014#1");
  EXPECT_EQ(first.entity_type, EntityType::Agency);
  EXPECT_EQ(first.entity_id, std::nullopt);
  EXPECT_EQ(first.line, 2u);
  EXPECT_EQ(first.field, "agency_id");
  EXPECT_EQ(first.observed_value, "");
  EXPECT_EQ(first.expected_value, std::nullopt);
  EXPECT_EQ(first.message, "Birden fazla kuruluş tanımlıyken agency_id zorunludur.");
  EXPECT_EQ(result.notices[1].entity_id, std::nullopt);  // neither id nor name
  EXPECT_EQ(result.notices[1].message, "agency_name zorunludur.");
  EXPECT_EQ(result.notices[2].line, 5u);
  EXPECT_EQ(result.records[1].line, 5u);
}

namespace {

// One parameterised case; name becomes the test's name through the lambda at the end, and an empty
// codes list means the row must give no notice, so the remaining fields go unchecked.
struct CellCase {
  const char* name;
  Cells changes;
  Strings codes;
  std::optional<std::string> observed;  // of the first notice
  std::optional<std::string> expected;
  std::string message;
  // Compared with the first notice's flag: the padded fare URL, email and cemv cases set it, while
  // padded_url and padded_lang leave it false.
  bool whitespace_derived = false;
};

class K2AgencyCells : public ::testing::TestWithParam<CellCase> {};

}  // namespace

// Every case changes the default row, so the first notice always names entity A1 at record 2.
TEST_P(K2AgencyCells, Findings) {
  const CellCase& c = GetParam();
  const auto result = one_row(c.changes);
  ASSERT_EQ(rule_ids(result.notices), c.codes);
  // Without this return, a case expecting no notice would index an empty vector.
  if (c.codes.empty()) return;
  const Notice& n = result.notices[0];
  EXPECT_EQ(n.entity_id, "A1");
  EXPECT_EQ(n.line, 2u);
  EXPECT_EQ(n.observed_value, c.observed);
  EXPECT_EQ(n.expected_value, c.expected);
  EXPECT_EQ(n.message, c.message);
  EXPECT_EQ(n.whitespace_derived, c.whitespace_derived);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, K2AgencyCells,
    ::testing::Values(
        CellCase{"padded_url",
                 {{"agency_url", " https://metro.example/"}},
                 {"AGN_003"},
                 " https://metro.example/",
                 std::nullopt,
                 "agency_url geçerli bir URL değil."},
        CellCase{"blank_url",
                 {{"agency_url", "  "}},
                 {"AGN_003"},
                 "",
                 std::nullopt,
                 "agency_url zorunludur."},
        CellCase{"http_url",
                 {{"agency_url", "http://metro.example/"}},
                 {"AGN_015"},
                 "http://metro.example/",
                 "https://",
                 "agency_url güvensiz 'http://' kullanıyor — 'https://' önerilir."},
        CellCase{"http_in_capitals",
                 {{"agency_url", "HTTP://metro.example/"}},
                 {},
                 std::nullopt,
                 std::nullopt,
                 ""},
        CellCase{"placeholder_phone",
                 {{"agency_phone", "+1 (888) 281-2681"}},
                 {"AGN_016"},
                 "+1 (888) 281-2681",
                 std::nullopt,
                 "agency_phone '+1 (888) 281-2681' bilinen bir yer-tutucu/hizmet-dışı numara — "
                 "gerçek iletişim numarası olmayabilir."},
        CellCase{"placeholder_phone_dots",
                 {{"agency_phone", "888.281.2681"}},
                 {"AGN_016"},
                 "888.281.2681",
                 std::nullopt,
                 "agency_phone '888.281.2681' bilinen bir yer-tutucu/hizmet-dışı numara — "
                 "gerçek iletişim numarası olmayabilir."},
        CellCase{"placeholder_plus_digit",
                 {{"agency_phone", "888.281.26815"}},
                 {},
                 std::nullopt,
                 std::nullopt,
                 ""},
        CellCase{"bad_phone",
                 {{"agency_phone", "call the office"}},
                 {"AGN_007"},
                 "call the office",
                 std::nullopt,
                 "agency_phone 'call the office' geçerli bir telefon numarası formatında "
                 "değil."},
        CellCase{"lower_case_zone",
                 {{"agency_timezone", "europe/istanbul"}},
                 {"AGN_004"},
                 "europe/istanbul",
                 std::nullopt,
                 "agency_timezone 'europe/istanbul' geçerli bir IANA saat dilimi değil."},
        CellCase{"blank_zone",
                 {{"agency_timezone", ""}},
                 {"AGN_004"},
                 "",
                 std::nullopt,
                 "agency_timezone zorunludur."},
        CellCase{"padded_lang",
                 {{"agency_lang", " tr"}},
                 {"AGN_006"},
                 " tr",
                 std::nullopt,
                 "agency_lang ' tr' geçerli bir BCP-47 dil kodu değil."},
        CellCase{"padded_fare_url",
                 {{"agency_fare_url", " https://metro.example/f"}},
                 {"AGN_008"},
                 " https://metro.example/f",
                 std::nullopt,
                 "agency_fare_url geçerli bir URL değil.",
                 true},
        CellCase{"bad_fare_url",
                 {{"agency_fare_url", "fares"}},
                 {"AGN_008"},
                 "fares",
                 std::nullopt,
                 "agency_fare_url geçerli bir URL değil."},
        CellCase{"padded_email",
                 {{"agency_email", "info@metro.example "}},
                 {"AGN_009"},
                 "info@metro.example ",
                 std::nullopt,
                 "agency_email geçerli bir e-posta adresi değil.",
                 true},
        CellCase{"bad_email",
                 {{"agency_email", "info@"}},
                 {"AGN_009"},
                 "info@",
                 std::nullopt,
                 "agency_email geçerli bir e-posta adresi değil."},
        CellCase{"cemv_3",
                 {{"cemv_support", "3"}},
                 {"AGN_012"},
                 "3",
                 "0, 1 or 2",
                 "cemv_support 0, 1 veya 2 olmalıdır."},
        CellCase{"cemv_text",
                 {{"cemv_support", "x"}},
                 {"AGN_012"},
                 "x",
                 "0, 1 or 2",
                 "'cemv_support' için u32 bekleniyor, alınan: x"},
        CellCase{"cemv_padded",
                 {{"cemv_support", " 1"}},
                 {"AGN_012"},
                 "1",
                 "0, 1 or 2",
                 "'cemv_support' için u32 bekleniyor, alınan:  1",
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// A value that parses but lies outside 0 to 2 is still kept after AGN_012, whereas text that does
// not parse leaves the field empty.
TEST(K2Agency, CemvSupportKeptAboveTwoAndDroppedWhenUnparsable) {
  EXPECT_EQ(one_row({{"cemv_support", "3"}}).records[0].cemv_support, 3u);
  EXPECT_EQ(one_row({{"cemv_support", "x"}}).records[0].cemv_support, std::nullopt);
}

TEST(K2Agency, FindingsOfOneRowComeInStepOrder) {
  const auto result = one_row({{"agency_url", "http://"},
                               {"agency_phone", "888-281-2681"},
                               {"agency_timezone", "Mars/Base"},
                               {"agency_lang", "-"},
                               {"agency_fare_url", "x"},
                               {"agency_email", "y"},
                               {"cemv_support", "9"}});
  EXPECT_EQ(rule_ids(result.notices), (Strings{"AGN_003", "AGN_015", "AGN_016", "AGN_004",
                                               "AGN_006", "AGN_008", "AGN_009", "AGN_012"}));
  EXPECT_EQ(result.notices.back().id, "k2/AGN_012#8");
}
