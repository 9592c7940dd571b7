// feed_info.txt: records, the row findings FIN_001 to FIN_009, FIN_012,
// FIN_014 and the file finding FIN_015.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/small_files/feed_info.hpp"

using gtfs_core::EntityType;
using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k2::common::ServiceDate;
using gtfs_pipeline::k2::feed_info::validate_feed_info;
using k2_small_file_support::raw_file_with_lines;
using k2_small_file_support::rule_ids;
using Strings = std::vector<std::string>;

namespace {

// Positions in this header are the column indexes used by row_with and the ValueChecks cases: 1
// publisher url, 2 feed_lang, 3 default_lang, 4 and 5 dates, 7 email, 8 contact url.
const Strings kHeader = {"feed_publisher_name", "feed_publisher_url", "feed_lang",
                         "default_lang",        "feed_start_date",    "feed_end_date",
                         "feed_version",        "feed_contact_email", "feed_contact_url"};

// This row raises no notices. The padded name and version check trimming, and the empty
// default_lang shows that this column is optional.
Strings valid_row() {
  return {" Transit Co ",    "https://example.com",        "en", "", "20240101", "20241231", " v1 ",
          "ops@example.com", "https://example.com/contact"};
}

// at() throws on a column index outside the nine columns.
Strings row_with(std::size_t column, std::string cell) {
  Strings row = valid_row();
  row.at(column) = std::move(cell);
  return row;
}

}  // namespace

TEST(K2FeedInfo, ValidRowKeepsItsValues) {
  const auto result =
      validate_feed_info(raw_file_from_cells("feed_info.txt", kHeader, {valid_row()}));
  EXPECT_TRUE(result.notices.empty());
  ASSERT_EQ(result.records.size(), 1u);
  const auto& r = result.records[0];
  EXPECT_EQ(r.feed_publisher_name, "Transit Co");
  EXPECT_EQ(r.feed_publisher_url, "https://example.com");
  EXPECT_EQ(r.feed_lang, "en");
  EXPECT_EQ(r.feed_version, "v1");
  EXPECT_EQ(r.feed_contact_email, "ops@example.com");
  EXPECT_EQ(r.feed_contact_url, "https://example.com/contact");
  EXPECT_EQ(r.feed_start_date, (ServiceDate{2024, 1, 1}));
  EXPECT_EQ(r.feed_end_date, (ServiceDate{2024, 12, 31}));
  EXPECT_EQ(r.line, 2u);
}

TEST(K2FeedInfo, BlankRowInOrderAtTheRecordNumberFromK1) {
  const auto file =
      raw_file_with_lines("feed_info.txt", kHeader, {Strings(kHeader.size(), " ")}, {5});
  const auto result = validate_feed_info(file);
  ASSERT_EQ(rule_ids(result.notices),
            (Strings{"FIN_001", "FIN_002", "FIN_003", "FIN_014", "FIN_007"}));
  for (const auto& n : result.notices) {
    EXPECT_EQ(n.entity_type, EntityType::Feed);
    EXPECT_EQ(n.entity_id, std::nullopt);
    EXPECT_EQ(n.scope_key, std::nullopt);
    EXPECT_EQ(n.file, "feed_info.txt");
    EXPECT_EQ(n.line, 5u);
    EXPECT_EQ(n.expected_value, std::nullopt);
    EXPECT_FALSE(n.whitespace_derived);
  }
  EXPECT_EQ(result.notices[0].field, "feed_publisher_name");
  EXPECT_EQ(result.notices[0].observed_value, "");
  EXPECT_EQ(result.notices[0].message, "feed_publisher_name zorunludur.");
  EXPECT_EQ(result.notices[1].observed_value, "");
  EXPECT_EQ(result.notices[1].message, "feed_publisher_url eksik veya geçersiz.");
  EXPECT_EQ(result.notices[2].observed_value, "");
  EXPECT_EQ(result.notices[2].remediation,
            "feed_lang için geçerli bir IETF BCP 47 dil etiketi girin.");
  // FIN_014 covers both dates at once, so it has no single field and no observed value.
  EXPECT_EQ(result.notices[3].field, std::nullopt);
  EXPECT_EQ(result.notices[3].observed_value, std::nullopt);
  EXPECT_EQ(result.notices[3].message,
            "feed_start_date ve/veya feed_end_date eksik; feed geçerlilik aralığı belirlenemiyor.");
  EXPECT_EQ(result.notices[4].field, "feed_version");
  EXPECT_EQ(result.notices[4].message, "feed_version önerilen ancak eksik.");
  // The counter gives this fifth finding "#5", and the id does not use the line number 5.
  EXPECT_EQ(result.notices[4].id, "k2/FIN_007#5");

  const auto& r = result.records.at(0);
  // publisher_url reads as "" because it is a plain string. Version and email become nullopt when
  // blank.
  EXPECT_EQ(r.feed_publisher_url, "");
  EXPECT_EQ(r.feed_version, std::nullopt);
  EXPECT_EQ(r.feed_contact_email, std::nullopt);
}

TEST(K2FeedInfo, MissingColumns) {
  // No publisher name column: no FIN_001; a missing version or date column is reported.
  const auto result = validate_feed_info(raw_file_from_cells(
      "feed_info.txt", {"feed_publisher_url", "feed_lang"}, {{"https://example.com", "en"}}));
  EXPECT_EQ(rule_ids(result.notices), (Strings{"FIN_014", "FIN_007"}));
  // An absent column reads as "" in the record.
  EXPECT_EQ(result.records.at(0).feed_publisher_name, "");
}

TEST(K2FeedInfo, ValueChecks) {
  struct Case {
    std::size_t column;
    std::string cell;
    std::string rule;
    std::optional<std::string> observed;
    std::optional<std::string> expected;
    std::string message;
    bool whitespace_derived;
  };
  const Case cases[] = {
      // A valid URL or tag padded with white space is reported, and marked.
      {1, " https://example.com", "FIN_002", " https://example.com", std::nullopt,
       "feed_publisher_url eksik veya geçersiz.", true},
      {1, "ftp://example.com", "FIN_002", "ftp://example.com", std::nullopt,
       "feed_publisher_url eksik veya geçersiz.", false},
      {2, "en_US", "FIN_003", "en_US", std::nullopt, "feed_lang eksik veya geçersiz.", false},
      {3, " en", "FIN_004", " en", std::nullopt,
       "default_lang geçerli bir BCP 47 dil etiketi değil.", true},
      {3, " en_US ", "FIN_004", " en_US ", std::nullopt,
       "default_lang geçerli bir BCP 47 dil etiketi değil.", false},
      {4, "20240230", "FIN_005", "20240230", "YYYYMMDD",
       "'feed_start_date' takvimde olmayan tarih: 20240230", false},
      {5, " 20241231 ", "FIN_006", "20241231", "YYYYMMDD",
       "'feed_end_date' için YYYYMMDD bekleniyor, alınan:  20241231 ", true},
      {7, "ops@@example.com", "FIN_008", "ops@@example.com", std::nullopt,
       "feed_contact_email geçerli bir e-posta adresi değil.", false},
      {8, "example.com", "FIN_009", "example.com", std::nullopt,
       "feed_contact_url geçerli bir URL değil.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    const auto result = validate_feed_info(
        raw_file_from_cells("feed_info.txt", kHeader, {row_with(c.column, c.cell)}));
    ASSERT_EQ(rule_ids(result.notices), Strings{c.rule});
    const auto& n = result.notices[0];
    EXPECT_EQ(n.field, kHeader[c.column]);
    EXPECT_EQ(n.observed_value, c.observed);
    EXPECT_EQ(n.expected_value, c.expected);
    EXPECT_EQ(n.message, c.message);
    EXPECT_EQ(n.whitespace_derived, c.whitespace_derived);
    EXPECT_EQ(n.line, 2u);
  }
}

TEST(K2FeedInfo, DateRange) {
  // The start date is one day after the end date. The notice shows both dates in hyphenated form.
  Strings reversed_row = row_with(4, "20240601");
  reversed_row[5] = "20240531";
  const auto reversed =
      validate_feed_info(raw_file_from_cells("feed_info.txt", kHeader, {reversed_row}));
  ASSERT_EQ(rule_ids(reversed.notices), Strings{"FIN_012"});
  const auto& n = reversed.notices[0];
  EXPECT_EQ(n.field, "feed_start_date");
  EXPECT_EQ(n.observed_value, "2024-06-01");
  EXPECT_EQ(n.expected_value, "≤ 2024-05-31");
  EXPECT_EQ(n.message, "feed_start_date (2024-06-01) feed_end_date (2024-05-31)'den sonra.");
  EXPECT_EQ(n.remediation, "feed_start_date'i feed_end_date'den önce veya eşit olarak ayarlayın.");

  // Equal dates are valid; an invalid date is neither missing nor compared.
  Strings equal = row_with(5, "20240101");
  Strings hyphens = row_with(4, "2024-06-01");
  hyphens[5] = "20240531";
  const auto others =
      validate_feed_info(raw_file_from_cells("feed_info.txt", kHeader, {equal, hyphens}));
  // The equal-date row raises nothing. The hyphenated start date fails parsing with FIN_005, and
  // it triggers neither FIN_014 nor FIN_012. FIN_015 fires because the file has two rows.
  EXPECT_EQ(rule_ids(others.notices), (Strings{"FIN_005", "FIN_015"}));
  EXPECT_EQ(others.records.at(1).feed_start_date, std::nullopt);
}

TEST(K2FeedInfo, SeveralRowsAreAllKeptAndCounted) {
  const auto result = validate_feed_info(raw_file_from_cells(
      "feed_info.txt", kHeader, {valid_row(), row_with(2, "xx_yy"), valid_row()}));
  // Row findings come first, then the file-level FIN_015. The counter runs across both kinds, so
  // FIN_015 gets "#2". Its observed value is the row count and it has no line.
  ASSERT_EQ(rule_ids(result.notices), (Strings{"FIN_003", "FIN_015"}));
  EXPECT_EQ(result.notices[0].line, 3u);
  const auto& n = result.notices[1];
  EXPECT_EQ(n.id, "k2/FIN_015#2");
  EXPECT_EQ(n.entity_type, EntityType::Feed);
  EXPECT_EQ(n.line, std::nullopt);
  EXPECT_EQ(n.field, std::nullopt);
  EXPECT_EQ(n.observed_value, "3");
  EXPECT_EQ(n.expected_value, "1");
  EXPECT_EQ(n.message, "feed_info.txt'de 3 kayıt var; yalnızca 1 satır olmalıdır.");
  EXPECT_EQ(n.remediation, "feed_info.txt'de yalnızca bir kayıt bırakın.");
  EXPECT_EQ(result.records.size(), 3u);

  // A file with a header but no rows gives no records and no FIN_015.
  const auto empty = validate_feed_info(raw_file_from_cells("feed_info.txt", kHeader, {}));
  EXPECT_TRUE(empty.records.empty());
  EXPECT_TRUE(empty.notices.empty());
}
