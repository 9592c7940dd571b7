/*
 * Validates agency.txt row by row, turning each row into an AgencyRecord and collecting notices.
 * validate_agency works out once whether the file has two or more rows, then hands every row to
 * validate_row. validate_row fills the record through a fixed sequence of checks that all read the
 * row map and report through one shared RowFindings. The entity id is set from agency_id or
 * agency_name before the column checks run, so the later notices name the agency. Each contact
 * field is read either as written or trimmed, and that choice decides whether padding alone can
 * cause a notice.
 */
#include "pipeline/k2/tables/agency.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/frame/cemv_support.hpp"
#include "pipeline/k2/frame/table_frame.hpp"
#include "pipeline/k2/parsers/field_parsers.hpp"
#include "platform/ascii.hpp"
#include "platform/tz_names.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::agency {
namespace {

using common::Finding;
using common::OptText;
using common::RowFindings;
using common::RowMap;

// The digits of phone numbers known to be placeholders or out of service.
constexpr std::array<std::string_view, 2> kPlaceholderPhoneDigits = {"8882812681", "18882812681"};
constexpr std::string_view kInsecureScheme = "http://";
constexpr std::string_view kSecureScheme = "https://";

// Keeps only ASCII digits, so spaces, dashes, parentheses and a leading '+' are ignored. The
// remaining digits must equal one entry exactly, so any extra digit, such as an extension, stops
// the match.
bool is_placeholder_phone(std::string_view phone) {
  std::string digits;
  for (const char c : phone)
    if (gtfs_platform::is_ascii_digit(c)) digits.push_back(c);
  for (const auto placeholder : kPlaceholderPhoneDigits)
    if (digits == placeholder) return true;
  return false;
}

// A contact that fails its check as written is whitespace-derived when only
// the white space around it made it fail.
void mark_if_padding_only(gtfs_core::Notice& notice, std::string_view as_read,
                          bool (*accepts)(std::string_view)) {
  // Sets the flag only when trimming changed the text and the trimmed text passes the same check.
  // A value that has no padding, or that still fails after trimming, leaves the notice unmarked.
  const std::string_view trimmed = gtfs_platform::trim_white_space(as_read);
  if (trimmed != as_read && accepts(trimmed)) notice.whitespace_derived = true;
}

void check_url(RowFindings& r, AgencyRecord& record) {
  record.agency_url = std::string(common::get_lexical_field(r.row, "agency_url").value_or(""));
  const auto trimmed = common::get_trimmed_field(r.row, "agency_url");
  // Only a present but blank cell is reported as missing; an absent column (nullopt) gives no
  // AGN_003 here.
  if (trimmed && trimmed->empty()) {
    r.report({.code = "AGN_003",
              .field = "agency_url",
              .observed = std::string(),
              .message = "agency_url zorunludur.",
              .remediation = "Geçerli bir http/https URL'si girin."});
  } else if (trimmed && !common::looks_like_url(record.agency_url)) {
    r.report({.code = "AGN_003",
              .field = "agency_url",
              .observed = record.agency_url,
              .message = "agency_url geçerli bir URL değil.",
              .remediation = "Geçerli bir http/https URL'si kullanın."});
  }
  // Does not depend on the outcome of the checks above, so it runs whatever AGN_003 decided.
  if (record.agency_url.starts_with(kInsecureScheme)) {
    r.report({.code = "AGN_015",
              .field = "agency_url",
              .observed = record.agency_url,
              .expected = std::string(kSecureScheme),
              .message = "agency_url güvensiz 'http://' kullanıyor — 'https://' önerilir.",
              .remediation = "agency_url'yi https:// ile güncelleyin."});
  }
}

void check_placeholder_phone(RowFindings& r) {
  const auto phone = common::get_trimmed_field(r.row, "agency_phone");
  // Runs apart from the AGN_007 shape check, so a well-formed number that matches a placeholder
  // still gets AGN_016.
  if (!phone || phone->empty() || !is_placeholder_phone(*phone)) return;
  r.report(
      {.code = "AGN_016",
       .field = "agency_phone",
       .observed = std::string(*phone),
       .message =
           fmt::format("agency_phone '{}' bilinen bir yer-tutucu/hizmet-dışı numara — gerçek "
                       "iletişim numarası olmayabilir.",
                       *phone),
       .remediation = "agency_phone'u işleten ajansın gerçek, çalışan numarasıyla güncelleyin."});
}

void check_timezone(RowFindings& r, AgencyRecord& record) {
  const auto zone = common::get_trimmed_field(r.row, "agency_timezone");
  // An absent column leaves agency_timezone empty and reports nothing; only a present column can
  // give AGN_004.
  if (!zone) return;
  record.agency_timezone = std::string(*zone);
  if (zone->empty()) {
    r.report({.code = "AGN_004",
              .field = "agency_timezone",
              .observed = std::string(),
              .message = "agency_timezone zorunludur.",
              .remediation = "Geçerli bir IANA saat dilimi girin."});
  } else if (!gtfs_platform::is_iana_time_zone_name(*zone)) {
    r.report(
        {.code = "AGN_004",
         .field = "agency_timezone",
         .observed = std::string(*zone),
         .message = fmt::format("agency_timezone '{}' geçerli bir IANA saat dilimi değil.", *zone),
         .remediation = "Geçerli bir IANA saat dilimi kullanın (örn. Europe/Istanbul)."});
  }
}

void check_lang_and_phone(RowFindings& r, AgencyRecord& record) {
  // agency_lang keeps any white space around it, so a padded code fails the BCP-47 check.
  record.agency_lang = common::get_lexical_text(r.row, "agency_lang");
  if (record.agency_lang && !common::looks_like_bcp47(*record.agency_lang)) {
    r.report({.code = "AGN_006",
              .field = "agency_lang",
              .observed = *record.agency_lang,
              .message = fmt::format("agency_lang '{}' geçerli bir BCP-47 dil kodu değil.",
                                     *record.agency_lang),
              .remediation =
                  "Geçerli bir BCP-47 dil kodu kullanın (örn. tr, en-US); değerin başında veya "
                  "sonunda boşluk bırakmayın."});
  }
  // The phone is trimmed before the shape check, so padding around a number never causes AGN_007.
  record.agency_phone = common::get_trimmed_nonempty(r.row, "agency_phone");
  if (record.agency_phone && !common::looks_like_phone(*record.agency_phone)) {
    r.report(
        {.code = "AGN_007",
         .field = "agency_phone",
         .observed = *record.agency_phone,
         .message = fmt::format("agency_phone '{}' geçerli bir telefon numarası formatında değil.",
                                *record.agency_phone),
         .remediation =
             "Çevrilebilir bir telefon numarası kullanın; numaranın dışında açıklayıcı metin "
             "bulunmasın."});
  }
}

void check_fare_url_and_email(RowFindings& r, AgencyRecord& record) {
  record.agency_fare_url = common::get_lexical_text(r.row, "agency_fare_url");
  if (record.agency_fare_url && !common::looks_like_url(*record.agency_fare_url)) {
    auto& notice =
        r.report({.code = "AGN_008",
                  .field = "agency_fare_url",
                  .observed = *record.agency_fare_url,
                  .message = "agency_fare_url geçerli bir URL değil.",
                  .remediation = "agency_fare_url için geçerli bir http/https URL'si kullanın."});
    // Fare URL and email are checked as read; the notice is then marked whitespace-derived if
    // trimming alone would have let the value pass.
    mark_if_padding_only(notice, *record.agency_fare_url, common::looks_like_url);
  }
  record.agency_email = common::get_lexical_text(r.row, "agency_email");
  if (record.agency_email && !common::looks_like_email(*record.agency_email)) {
    auto& notice =
        r.report({.code = "AGN_009",
                  .field = "agency_email",
                  .observed = *record.agency_email,
                  .message = "agency_email geçerli bir e-posta adresi değil.",
                  .remediation = "agency_email için geçerli bir e-posta adresi kullanın."});
    mark_if_padding_only(notice, *record.agency_email, common::looks_like_email);
  }
}

AgencyRecord validate_row(common::FileFindings& out, RowMap row_map, std::uint64_t line,
                          bool several_rows) {
  AgencyRecord record;
  // The row map moves into the record before RowFindings is built, because r keeps a reference to
  // record.row_map and every check reads the row through it.
  record.row_map = std::move(row_map);
  record.line = line;
  RowFindings r{out, record.row_map, line, std::nullopt};

  record.agency_id = common::get_lexical_text(r.row, "agency_id");
  // Reported with no entity id, since the row has no agency_id to name it by.
  if (!record.agency_id && several_rows) {
    r.report_as(std::nullopt,
                {.code = "AGN_014",
                 .field = "agency_id",
                 .observed = std::string(),
                 .message = "Birden fazla kuruluş tanımlıyken agency_id zorunludur.",
                 .remediation =
                     "Çoklu kuruluş durumunda her agency satırına benzersiz bir agency_id girin."});
  }

  const auto name = common::get_trimmed_field(r.row, "agency_name");
  record.agency_name = std::string(name.value_or(""));
  // The entity id for the row's later notices is agency_id when present, else the trimmed name;
  // with neither, it stays unset.
  if (record.agency_id) {
    r.entity_id = record.agency_id;
  } else if (!record.agency_name.empty()) {
    r.entity_id = record.agency_name;
  }
  if (name && name->empty()) {
    r.report({.code = "AGN_002",
              .field = "agency_name",
              .observed = std::string(),
              .message = "agency_name zorunludur.",
              .remediation = "agency_name alanını doldurun."});
  }

  // Each check fills its own fields of the record and reports through r.
  check_url(r, record);
  check_placeholder_phone(r);
  check_timezone(r, record);
  check_lang_and_phone(r, record);
  check_fare_url_and_email(r, record);
  // cemv_support is read by a shared helper that reports under AGN_012.
  record.cemv_support = common::read_cemv_support(r, "AGN_012");
  return record;
}

}  // namespace

TableResult<AgencyRecord> validate_agency(const k1_parse::RawFile& file) {
  common::FileFindings out{file.name, gtfs_core::EntityType::Agency};
  // Counted once over the whole file before any row is checked. With one row, agency_id may be
  // blank; with two or more, every row lacking one gets AGN_014.
  const bool several_rows = file.rows.size() >= 2;
  auto records = common::collect_rows_in_blocks<AgencyRecord>(
      file, out, [&](common::FileFindings& findings, RowMap row_map, std::uint64_t line) {
        return validate_row(findings, std::move(row_map), line, several_rows);
      });
  return {std::move(records), std::move(out.notices)};
}

}  // namespace gtfs_pipeline::k2::agency
