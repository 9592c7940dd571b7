/*
 * Turns each feed_info.txt data row into a FeedInfoRecord and reports Feed findings about it.
 * validate_feed_info walks the rows in order and hands each one to validate_row. validate_row
 * fills the record field by field and, through a RowScope, adds findings to one notice list and
 * one counter that all rows share. After the last row, a file-level FIN_015 is added when there is
 * more than one row. The date checks run in a fixed order: first the date reader, then FIN_014 on
 * the cells, then FIN_012 on the parsed dates.
 */
#include "pipeline/k2/small_files/feed_info.hpp"

#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/frame/common.hpp"
#include "pipeline/k2/parsers/field_parsers_feed_info.hpp"
#include "pipeline/k2/parsers/field_parsers_text.hpp"
#include "pipeline/k2/parsers/field_parsers_url.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::feed_info {
namespace {

using common::Finding;
using common::OptText;
using common::RowMap;
using common::ServiceDate;
using gtfs_core::EntityType;
using gtfs_core::Notice;

// Row findings of one feed_info row: Feed, no entity_id.
struct RowScope {
  // The row, file name and line are stamped on every finding; the counter and notices are borrowed
  // from the caller, so numbering runs on across rows.
  const RowMap& row;
  std::string_view file;
  std::uint64_t line;
  std::uint32_t& counter;
  std::vector<Notice>& notices;

  // Returns the stored notice so the caller can adjust it afterwards, as the FIN_004 check does
  // with whitespace_derived; the reference holds only until the next push_back.
  Notice& report(Finding f) {
    notices.push_back(common::make_k2_notice_at(
        counter, {.entity_type = EntityType::Feed, .file = file, .line = line, .row = &row},
        std::move(f)));
    return notices.back();
  }
};

// The date as written in FIN_012: year without padding, month and day in two digits.
std::string iso_date(const ServiceDate& d) {
  // For year 2024, month 3, day 5 this gives "2024-03-05"; a year of 987 stays "987", since only
  // month and day are padded.
  return fmt::format("{}-{:02}-{:02}", d.year, d.month, d.day);
}

// True for an absent column and for a cell that is empty after trimming, such as "  ".
bool blank_or_missing(const RowMap& row, std::string_view column) {
  const auto trimmed = common::get_trimmed_field(row, column);
  return !trimmed || trimmed->empty();
}

FeedInfoRecord validate_row(const k1_parse::RawFile& file, const common::SharedFileRows& rows,
                            std::size_t index, std::uint32_t& counter,
                            std::vector<Notice>& notices) {
  FeedInfoRecord record;
  record.line = file.rows.line(index);
  record.row_map = common::RowMap(rows, index);
  const RowMap& row = record.row_map;
  // Every finding below goes through scope, so all of them carry this row's file name and line.
  RowScope scope{row, file.name, record.line, counter, notices};

  // 1. FIN_001: only a present, blank column.
  const auto publisher_name = common::get_trimmed_field(row, "feed_publisher_name");
  // A present but blank cell still sets the field, to the empty string.
  if (publisher_name) record.feed_publisher_name = std::string(*publisher_name);
  // A missing column leaves the name empty and raises no finding.
  if (publisher_name && publisher_name->empty()) {
    scope.report({.code = "FIN_001",
                  .field = "feed_publisher_name",
                  .observed = std::string(),
                  .message = "feed_publisher_name zorunludur.",
                  .remediation = "feed_publisher_name alanını doldurun."});
  }

  // 2. FIN_002 and 3. FIN_003 test the cell as read, so padding is reported.
  const auto publisher_url = common::get_lexical_field(row, "feed_publisher_url");
  if (publisher_url) record.feed_publisher_url = std::string(*publisher_url);
  // A missing column is reported here as well, with an empty observed value; the cell is not
  // trimmed, so padding goes straight to looks_like_url.
  if (!publisher_url || !common::looks_like_url(*publisher_url)) {
    scope.report({.code = "FIN_002",
                  .field = "feed_publisher_url",
                  .observed = record.feed_publisher_url,
                  .message = "feed_publisher_url eksik veya geçersiz.",
                  .remediation = "feed_publisher_url için geçerli bir http/https URL'si girin."});
  }
  const auto feed_lang = common::get_lexical_field(row, "feed_lang");
  if (feed_lang) record.feed_lang = std::string(*feed_lang);
  if (!feed_lang || !common::looks_like_bcp47(*feed_lang)) {
    scope.report({.code = "FIN_003",
                  .field = "feed_lang",
                  .observed = record.feed_lang,
                  .message = "feed_lang eksik veya geçersiz.",
                  .remediation = "feed_lang için geçerli bir IETF BCP 47 dil etiketi girin."});
  }

  // 4. FIN_004, marked when the tag is wrong only because of white space.
  const auto default_lang = common::get_lexical_field(row, "default_lang");
  // Only a present cell is checked; a missing default_lang is not reported.
  if (default_lang && !common::looks_like_bcp47(*default_lang)) {
    const std::string_view trimmed = gtfs_platform::trim_white_space(*default_lang);
    // If looks_like_bcp47 accepts "en" but not " en", then the cell " en" gives padding_only true;
    // a cell with no outer spaces gives false, because trimmed equals the cell.
    const bool padding_only = trimmed != *default_lang && common::looks_like_bcp47(trimmed);
    Notice& n = scope.report(
        {.code = "FIN_004",
         .field = "default_lang",
         .observed = std::string(*default_lang),
         .message = "default_lang geçerli bir BCP 47 dil etiketi değil.",
         .remediation = "default_lang için geçerli bir IETF BCP 47 dil etiketi girin."});
    // The OR keeps a true flag the notice may already carry instead of overwriting it.
    n.whitespace_derived = n.whitespace_derived || padding_only;
  }

  // 5-6. FIN_005 and FIN_006 come from the date reader.
  record.feed_start_date =
      parse_date_field(row, notices, counter, "FIN_005", "feed_start_date", record.line, file.name);
  record.feed_end_date =
      parse_date_field(row, notices, counter, "FIN_006", "feed_end_date", record.line, file.name);

  // 7. FIN_014: a date missing or blank; an invalid one does not count here.
  if (blank_or_missing(row, "feed_start_date") || blank_or_missing(row, "feed_end_date")) {
    scope.report({.code = "FIN_014",
                  .message = "feed_start_date ve/veya feed_end_date eksik; feed geçerlilik aralığı "
                             "belirlenemiyor.",
                  .remediation =
                      "feed_start_date ve feed_end_date alanlarını YYYYMMDD formatında doldurun."});
  }

  // 8. FIN_012: equal dates are valid.
  if (record.feed_start_date && record.feed_end_date &&
      *record.feed_end_date < *record.feed_start_date) {
    const std::string start = iso_date(*record.feed_start_date);
    const std::string end = iso_date(*record.feed_end_date);
    scope.report(
        {.code = "FIN_012",
         .field = "feed_start_date",
         .observed = start,
         .expected = fmt::format("≤ {}", end),
         .message = fmt::format("feed_start_date ({}) feed_end_date ({})'den sonra.", start, end),
         .remediation = "feed_start_date'i feed_end_date'den önce veya eşit olarak ayarlayın."});
  }

  // 9. FIN_007: also for a missing column.
  const auto version = common::get_trimmed_field(row, "feed_version");
  // A present but blank version is reported just like a missing column; only a non-blank one is
  // stored.
  if (version && !version->empty()) {
    record.feed_version = std::string(*version);
  } else {
    scope.report({.code = "FIN_007",
                  .field = "feed_version",
                  .observed = std::string(),
                  .message = "feed_version önerilen ancak eksik.",
                  .remediation = "Sürüm takibi için feed_version alanını doldurun."});
  }

  // 10. FIN_008 and 11. FIN_009.
  const auto email = common::get_lexical_field(row, "feed_contact_email");
  // Stored as read, even when the address fails the check below.
  record.feed_contact_email = email;
  if (email && !common::looks_like_email(*email)) {
    scope.report(
        {.code = "FIN_008",
         .field = "feed_contact_email",
         .observed = std::string(*email),
         .message = "feed_contact_email geçerli bir e-posta adresi değil.",
         .remediation =
             "feed_contact_email için geçerli bir e-posta adresi kullanın; değerin başında "
             "veya sonunda boşluk bırakmayın."});
  }
  const auto contact_url = common::get_lexical_field(row, "feed_contact_url");
  record.feed_contact_url = contact_url;
  if (contact_url && !common::looks_like_url(*contact_url)) {
    scope.report({.code = "FIN_009",
                  .field = "feed_contact_url",
                  .observed = std::string(*contact_url),
                  .message = "feed_contact_url geçerli bir URL değil.",
                  .remediation = "feed_contact_url için geçerli bir http/https URL'si kullanın."});
  }
  return record;
}

}  // namespace

// One counter serves every row and the final FIN_015, so findings are numbered in file order.
TableResult<FeedInfoRecord> validate_feed_info(const k1_parse::RawFile& file) {
  TableResult<FeedInfoRecord> result;
  result.records.reserve(file.rows.size());
  std::uint32_t counter = 0;
  const common::SharedFileRows rows = common::file_rows(file);
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    result.records.push_back(validate_row(file, rows, i, counter, result.notices));
  }
  // Zero or one row gives no FIN_015; with 3 rows, observed is "3" and expected "1". The finding
  // has no line or row because it concerns the whole file.
  if (result.records.size() > 1) {
    const std::size_t count = result.records.size();
    result.notices.push_back(common::make_k2_notice_at(
        counter, {.entity_type = EntityType::Feed, .file = file.name},
        {.code = "FIN_015",
         .observed = fmt::format("{}", count),
         .expected = std::string("1"),
         .message =
             fmt::format("feed_info.txt'de {} kayıt var; yalnızca 1 satır olmalıdır.", count),
         .remediation = "feed_info.txt'de yalnızca bir kayıt bırakın."}));
  }
  return result;
}

}  // namespace gtfs_pipeline::k2::feed_info
