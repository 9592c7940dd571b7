#include "pipeline/k2/tables/agency.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/frame/cemv_support.hpp"
#include "pipeline/k2/parsers/field_parsers.hpp"
#include "pipeline/k2/frame/table_frame.hpp"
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
constexpr std::array<std::string_view, 2> kPlaceholderPhoneDigits = {"8882812681",
                                                                     "18882812681"};
constexpr std::string_view kInsecureScheme = "http://";
constexpr std::string_view kSecureScheme = "https://";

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
  const std::string_view trimmed = gtfs_platform::trim_white_space(as_read);
  if (trimmed != as_read && accepts(trimmed)) notice.whitespace_derived = true;
}

void check_url(RowFindings& r, AgencyRecord& record) {
  record.agency_url = std::string(common::get_lexical_field(r.row, "agency_url").value_or(""));
  const auto trimmed = common::get_trimmed_field(r.row, "agency_url");
  if (trimmed && trimmed->empty()) {
    r.report({"AGN_003", "agency_url", std::string(), std::nullopt, "agency_url zorunludur.",
              "Geçerli bir http/https URL'si girin."});
  } else if (trimmed && !common::looks_like_url(record.agency_url)) {
    r.report({"AGN_003", "agency_url", record.agency_url, std::nullopt,
              "agency_url geçerli bir URL değil.", "Geçerli bir http/https URL'si kullanın."});
  }
  if (record.agency_url.starts_with(kInsecureScheme)) {
    r.report({"AGN_015", "agency_url", record.agency_url, std::string(kSecureScheme),
              "agency_url güvensiz 'http://' kullanıyor — 'https://' önerilir.",
              "agency_url'yi https:// ile güncelleyin."});
  }
}

void check_placeholder_phone(RowFindings& r) {
  const auto phone = common::get_trimmed_field(r.row, "agency_phone");
  if (!phone || phone->empty() || !is_placeholder_phone(*phone)) return;
  r.report({"AGN_016", "agency_phone", std::string(*phone), std::nullopt,
            fmt::format("agency_phone '{}' bilinen bir yer-tutucu/hizmet-dışı numara — gerçek "
                        "iletişim numarası olmayabilir.",
                        *phone),
            "agency_phone'u işleten ajansın gerçek, çalışan numarasıyla güncelleyin."});
}

void check_timezone(RowFindings& r, AgencyRecord& record) {
  const auto zone = common::get_trimmed_field(r.row, "agency_timezone");
  if (!zone) return;
  record.agency_timezone = std::string(*zone);
  if (zone->empty()) {
    r.report({"AGN_004", "agency_timezone", std::string(), std::nullopt,
              "agency_timezone zorunludur.", "Geçerli bir IANA saat dilimi girin."});
  } else if (!gtfs_platform::is_iana_time_zone_name(*zone)) {
    r.report({"AGN_004", "agency_timezone", std::string(*zone), std::nullopt,
              fmt::format("agency_timezone '{}' geçerli bir IANA saat dilimi değil.", *zone),
              "Geçerli bir IANA saat dilimi kullanın (örn. Europe/Istanbul)."});
  }
}

void check_lang_and_phone(RowFindings& r, AgencyRecord& record) {
  record.agency_lang = common::get_lexical_text(r.row, "agency_lang");
  if (record.agency_lang && !common::looks_like_bcp47(*record.agency_lang)) {
    r.report({"AGN_006", "agency_lang", *record.agency_lang, std::nullopt,
              fmt::format("agency_lang '{}' geçerli bir BCP-47 dil kodu değil.",
                          *record.agency_lang),
              "Geçerli bir BCP-47 dil kodu kullanın (örn. tr, en-US); değerin başında veya "
              "sonunda boşluk bırakmayın."});
  }
  record.agency_phone = common::get_trimmed_nonempty(r.row, "agency_phone");
  if (record.agency_phone && !common::looks_like_phone(*record.agency_phone)) {
    r.report({"AGN_007", "agency_phone", *record.agency_phone, std::nullopt,
              fmt::format("agency_phone '{}' geçerli bir telefon numarası formatında değil.",
                          *record.agency_phone),
              "Çevrilebilir bir telefon numarası kullanın; numaranın dışında açıklayıcı metin "
              "bulunmasın."});
  }
}

void check_fare_url_and_email(RowFindings& r, AgencyRecord& record) {
  record.agency_fare_url = common::get_lexical_text(r.row, "agency_fare_url");
  if (record.agency_fare_url && !common::looks_like_url(*record.agency_fare_url)) {
    auto& notice = r.report({"AGN_008", "agency_fare_url", *record.agency_fare_url, std::nullopt,
                             "agency_fare_url geçerli bir URL değil.",
                             "agency_fare_url için geçerli bir http/https URL'si kullanın."});
    mark_if_padding_only(notice, *record.agency_fare_url, common::looks_like_url);
  }
  record.agency_email = common::get_lexical_text(r.row, "agency_email");
  if (record.agency_email && !common::looks_like_email(*record.agency_email)) {
    auto& notice = r.report({"AGN_009", "agency_email", *record.agency_email, std::nullopt,
                             "agency_email geçerli bir e-posta adresi değil.",
                             "agency_email için geçerli bir e-posta adresi kullanın."});
    mark_if_padding_only(notice, *record.agency_email, common::looks_like_email);
  }
}

AgencyRecord validate_row(common::FileFindings& out, RowMap row_map, std::uint64_t line,
                          bool several_rows) {
  AgencyRecord record;
  record.row_map = std::move(row_map);
  record.line = line;
  RowFindings r{out, record.row_map, line, std::nullopt};

  record.agency_id = common::get_lexical_text(r.row, "agency_id");
  if (!record.agency_id && several_rows) {
    r.report_as(std::nullopt,
                {"AGN_014", "agency_id", std::string(), std::nullopt,
                 "Birden fazla kuruluş tanımlıyken agency_id zorunludur.",
                 "Çoklu kuruluş durumunda her agency satırına benzersiz bir agency_id girin."});
  }

  const auto name = common::get_trimmed_field(r.row, "agency_name");
  record.agency_name = std::string(name.value_or(""));
  if (record.agency_id) {
    r.entity_id = record.agency_id;
  } else if (!record.agency_name.empty()) {
    r.entity_id = record.agency_name;
  }
  if (name && name->empty()) {
    r.report({"AGN_002", "agency_name", std::string(), std::nullopt, "agency_name zorunludur.",
              "agency_name alanını doldurun."});
  }

  check_url(r, record);
  check_placeholder_phone(r);
  check_timezone(r, record);
  check_lang_and_phone(r, record);
  check_fare_url_and_email(r, record);
  record.cemv_support = common::read_cemv_support(r, "AGN_012");
  return record;
}

}  // namespace

TableResult<AgencyRecord> validate_agency(const k1_parse::RawFile& file) {
  common::FileFindings out{file.name, gtfs_core::EntityType::Agency};
  const bool several_rows = file.rows.size() >= 2;
  auto records = common::collect_rows<AgencyRecord>(
      file, [&](RowMap row_map, std::uint64_t line) {
        return validate_row(out, std::move(row_map), line, several_rows);
      });
  return {std::move(records), std::move(out.notices)};
}

}  // namespace gtfs_pipeline::k2::agency
