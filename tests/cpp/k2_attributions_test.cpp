// attributions.txt: records, the row findings ATR_002, ATR_004 to ATR_008 and
// the file summaries ATR_001 and ATR_003.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/small_files/attributions.hpp"

using gtfs_core::EntityType;
using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k2::attributions::validate_attributions;
using k2_small_file_support::raw_file_with_lines;
using k2_small_file_support::rule_ids;
using Strings = std::vector<std::string>;

namespace {

// Ten columns in a fixed order; NameAndContacts edits cells by position, where 1 is
// organization_name, 5 attribution_url and 6 attribution_email.
const Strings kHeader = {
    "attribution_id",  "organization_name", "is_producer", "is_operator", "is_authority",
    "attribution_url", "attribution_email", "agency_id",   "route_id",    "trip_id"};

// Builds one row matching kHeader: the producer role defaults to 1 so the row has a role,
// organization_name is padded to show trimming, route_id is empty and trip_id is a single space.
Strings row(std::string id, std::string producer = "1", std::string op = "0",
            std::string authority = "0") {
  return {std::move(id),
          " Org ",
          std::move(producer),
          std::move(op),
          std::move(authority),
          "https://example.com",
          "info@example.com",
          "A1",
          "",
          " "};
}

}  // namespace

TEST(K2Attributions, RowsWithoutIdAreSummarisedAtTheFirstRecordNumber) {
  // K1 kept records 2..9 except 5; those without attribution_id are 4, 6 and 9.
  const auto file =
      raw_file_with_lines("attributions.txt", kHeader,
                          {row("a1"), row("a2"), row(""), row(" "), row("a5"), row("a6"), row("")},
                          {2, 3, 4, 6, 7, 8, 9});
  const auto result = validate_attributions(file);
  // Rows without an identifier raise no notice of their own; they are counted into one file-level
  // ATR_001.
  ASSERT_EQ(rule_ids(result.notices), Strings{"ATR_001"});
  const auto& n = result.notices[0];
  // The number after # is the notice's 1-based position in the result list, here the first.
  EXPECT_EQ(n.id, "k2/ATR_001#1");
  EXPECT_EQ(n.entity_type, EntityType::File);
  EXPECT_EQ(n.entity_id, std::nullopt);
  EXPECT_EQ(n.scope_key, std::nullopt);
  EXPECT_EQ(n.file, "attributions.txt");
  // line is the first record lacking an identifier (4, not the first row 2), and observed_value
  // gives the count as "3 rows".
  EXPECT_EQ(n.line, 4u);
  EXPECT_EQ(n.field, "attribution_id");
  EXPECT_EQ(n.observed_value, "3 rows");
  EXPECT_EQ(n.expected_value, std::nullopt);
  EXPECT_EQ(n.message,
            "attributions.txt dosyasındaki 3 kayıtta attribution_id yok                  (ör. "
            "satır 4); bu kayıtlar tekrarda ayrılamaz.");
  EXPECT_EQ(n.remediation, "Her attribution kaydına benzersiz bir attribution_id atayın.");

  const auto& r = result.records.at(0);
  EXPECT_EQ(r.attribution_id, "a1");
  // organization_name is trimmed, an empty route_id and a trip_id of one space both become
  // nullopt, while agency_id stays as read.
  EXPECT_EQ(r.organization_name, "Org");
  EXPECT_EQ(r.agency_id, "A1");
  EXPECT_EQ(r.route_id, std::nullopt);
  EXPECT_EQ(r.trip_id, std::nullopt);
  EXPECT_EQ(r.is_producer, 1u);
  // Index 3 is the row whose identifier is " ", so rows without an identifier still become records
  // and keep their record number.
  EXPECT_EQ(result.records.at(3).line, 6u);
}

TEST(K2Attributions, Roles) {
  const auto result = validate_attributions(raw_file_from_cells(
      "attributions.txt", kHeader,
      {row("a1", "2", "0", "0"),  // out of range: reported, kept, counts as without role
       row("a2", "0", "1", ""),   // operator only: has a role
       row("a3", "", " 1", "x"),  // padded 1 is not a value; x is not a number
       row("a4", "", "", "")}));  // no role at all
  // Per-row findings come in row order and the ATR_003 summary comes last; row a3 alone gives two
  // findings, one for each bad role cell.
  ASSERT_EQ(rule_ids(result.notices), (Strings{"ATR_004", "ATR_005", "ATR_006", "ATR_003"}));

  const auto& range = result.notices[0];
  EXPECT_EQ(range.entity_type, EntityType::Attribution);
  EXPECT_EQ(range.entity_id, "a1");
  EXPECT_EQ(range.scope_key, "a1");
  EXPECT_EQ(range.field, "is_producer");
  EXPECT_EQ(range.observed_value, "2");
  EXPECT_EQ(range.expected_value, "0 or 1");
  EXPECT_EQ(range.message, "is_producer alanı 0 veya 1 olmalıdır.");
  EXPECT_EQ(range.remediation, "Her attribution rol alanını 0 veya 1 olarak ayarlayın.");
  // The out-of-range value stays in the record as parsed.
  EXPECT_EQ(result.records[0].is_producer, 2u);

  const auto& padded = result.notices[1];
  EXPECT_EQ(padded.line, 4u);
  // observed_value is the trimmed cell while the message quotes the raw one; whitespace_derived is
  // set for this padded cell and not for the x below.
  EXPECT_EQ(padded.observed_value, "1");
  EXPECT_EQ(padded.message, "'is_operator' için u32 bekleniyor, alınan:  1");
  EXPECT_TRUE(padded.whitespace_derived);
  // A cell that fails to parse is stored as nullopt, even one that would read 1 once trimmed.
  EXPECT_EQ(result.records[2].is_operator, std::nullopt);
  EXPECT_FALSE(result.notices[2].whitespace_derived);

  const auto& summary = result.notices[3];
  EXPECT_EQ(summary.id, "k2/ATR_003#4");
  EXPECT_EQ(summary.entity_type, EntityType::File);
  EXPECT_EQ(summary.line, 2u);
  // The field joins the three role columns with |.
  EXPECT_EQ(summary.field, "is_producer|is_operator|is_authority");
  EXPECT_EQ(summary.observed_value, "3 rows");
  EXPECT_EQ(summary.expected_value, "en az bir rol = 1");
  EXPECT_EQ(summary.message,
            "attributions.txt dosyasındaki 3 kayıtta hiçbir attribution rolü                  "
            "tanımlı değil (ör. satır 2).");
  EXPECT_EQ(summary.remediation,
            "is_producer, is_operator veya is_authority değerinden en az birini 1 olarak "
            "ayarlayın.");
}

TEST(K2Attributions, NameAndContacts) {
  Strings blank_name = row("a1");
  blank_name[1] = "  ";
  blank_name[5] = " https://example.com";  // valid once trimmed: still reported, kept padded
  blank_name[6] = "info@example";
  const auto result =
      validate_attributions(raw_file_from_cells("attributions.txt", kHeader, {blank_name}));
  // One notice each for the blank name, the padded URL and the bad email, in the order of their
  // columns.
  ASSERT_EQ(rule_ids(result.notices), (Strings{"ATR_002", "ATR_007", "ATR_008"}));
  EXPECT_EQ(result.notices[0].field, "organization_name");
  // The name's observed_value is trimmed to "", whereas the URL's below keeps its leading space.
  EXPECT_EQ(result.notices[0].observed_value, "");
  EXPECT_EQ(result.notices[0].message, "organization_name zorunludur.");
  EXPECT_EQ(result.notices[1].observed_value, " https://example.com");
  EXPECT_EQ(result.notices[1].expected_value, std::nullopt);
  EXPECT_EQ(result.notices[1].message, "attribution_url geçerli bir URL değil.");
  EXPECT_EQ(result.notices[2].observed_value, "info@example");
  EXPECT_EQ(result.notices[2].message, "attribution_email geçerli bir e-posta adresi değil.");
  for (const auto& n : result.notices) EXPECT_EQ(n.entity_id, "a1");
  EXPECT_EQ(result.records[0].attribution_url, " https://example.com");
  // A blank required name is stored as "", not as an absent value.
  EXPECT_EQ(result.records[0].organization_name, "");

  // Without the organization_name column nothing is reported about it.
  const auto no_name = validate_attributions(
      raw_file_from_cells("attributions.txt", {"attribution_id", "is_producer"}, {{"a1", "1"}}));
  // No ATR_001 or ATR_003 either, since the row has an identifier and is_producer is 1.
  EXPECT_TRUE(no_name.notices.empty());
  EXPECT_EQ(no_name.records.at(0).organization_name, "");

  const auto empty = validate_attributions(raw_file_from_cells("attributions.txt", kHeader, {}));
  // A header with no rows yields no records and no file summaries.
  EXPECT_TRUE(empty.records.empty());
  EXPECT_TRUE(empty.notices.empty());
}
