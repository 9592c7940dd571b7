/*
 * Checks each fare_products.txt row into a FareProductRecord: amount must parse (FPD_002),
 * currency must be an ISO 4217 code (FPD_003), and the optional name and ids are copied.
 * validate_fare_products runs validate_row over the rows with one FileFindings and one
 * DecimalsMismatch. Each row whose amount does not fit its currency's decimals raises the tally,
 * and after the last row a single FPD_007 notice reports the count at the first such row. Unlike
 * the fare_attributes.txt checks, nothing here is suppressed for white space.
 */
#include "pipeline/k2/tables/fare_products.hpp"

#include <fmt/format.h>

#include "pipeline/k2/frame/table_frame.hpp"
#include "pipeline/k2/parsers/field_parsers_currency.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"

namespace gtfs_pipeline::k2::fare_products {
namespace {

using common::OptText;
using common::RowFindings;
using gtfs_core::Notice;

constexpr std::string_view kAmountColumn = "amount";
constexpr std::string_view kCurrencyColumn = "currency";
// Shown as the expected decimals when the currency has no known minor unit.
constexpr std::string_view kNoMinorUnit = "tanımsız";

// The first amount whose decimals do not fit its currency, and how many do not.
struct DecimalsMismatch {
  std::uint64_t count = 0;
  std::string amount;  // trimmed, of the first such row
  std::string currency;
  std::uint64_t line = 0;
};

std::optional<double> read_amount(const FareProductRecord& record, std::string_view trimmed,
                                  RowFindings& out) {
  // A parse error or a present but blank cell gives FPD_002; a missing column gives nothing, and a
  // negative amount is not checked here.
  auto parsed = common::parse_finite_f64(record.row_map, kAmountColumn);
  if (parsed.error) {
    out.report({.code = "FPD_002",
                .field = std::string(kAmountColumn),
                .observed = std::string(trimmed),
                .message = std::move(*parsed.error),
                .remediation = "amount için geçerli bir sayısal değer girin."});
  } else if (!parsed.value && record.row_map.contains(kAmountColumn)) {
    out.report({.code = "FPD_002",
                .field = std::string(kAmountColumn),
                .expected = std::string("sayısal değer"),
                .message = "amount zorunludur.",
                .remediation = "Fare ürünü için bir amount (tutar) girin."});
  }
  return parsed.value;
}

FareProductRecord validate_row(common::FileFindings& findings, common::RowMap row_map,
                               std::uint64_t line, DecimalsMismatch& mismatch) {
  FareProductRecord record;
  record.row_map = std::move(row_map);
  record.line = line;
  const common::RowMap& row = record.row_map;
  record.fare_product_id = common::get_raw_field(row, "fare_product_id");
  RowFindings out{findings, row, line,
                  record.fare_product_id.empty() ? std::nullopt : OptText(record.fare_product_id)};

  // A missing amount or currency column counts as empty text, both for the decimals check and for
  // the stored currency.
  const auto amount = common::get_trimmed_field(row, kAmountColumn).value_or(std::string_view());
  const auto currency =
      common::get_trimmed_field(row, kCurrencyColumn).value_or(std::string_view());
  // Only failing rows raise count, and only the first of them (count++ == 0) records its amount,
  // currency and line.
  if (!common::amount_has_iso4217_decimals(amount, currency) && mismatch.count++ == 0) {
    mismatch.amount = amount;
    mismatch.currency = currency;
    mismatch.line = record.line;
  }

  // The trimmed amount is passed in to serve as the observed text of a parse error.
  record.amount = read_amount(record, amount, out);

  // Stored trimmed even when it fails the ISO 4217 check.
  record.currency = currency;
  if (!common::is_iso4217(record.currency)) {
    out.report(
        {.code = "FPD_003",
         .field = std::string(kCurrencyColumn),
         .observed = record.currency,
         .expected = std::string("ISO 4217"),
         .message = "currency geçerli bir ISO 4217 kodu değil.",
         .remediation =
             "3 harfli büyük harf ISO 4217 para birimi kodu kullanın (örn. TRY, EUR, USD)."});
  }

  // A blank name leaves the field empty rather than holding an empty string.
  if (const auto name = common::get_trimmed_field(row, "fare_product_name");
      name && !name->empty()) {
    record.fare_product_name = std::string(*name);
  }
  if (const auto id = common::get_lexical_field(row, "rider_category_id")) {
    record.rider_category_id = std::string(*id);
  }
  if (const auto id = common::get_lexical_field(row, "fare_media_id")) {
    record.fare_media_id = std::string(*id);
  }
  return record;
}

Notice decimals_notice(std::string_view file, const DecimalsMismatch& m, std::uint32_t& counter) {
  const auto unit = common::iso4217_minor_unit(m.currency);
  // Falls back to kNoMinorUnit, so an unknown currency still yields a readable expectation.
  const std::string minor = unit ? fmt::format("{}", *unit) : std::string(kNoMinorUnit);
  // File-typed, at the first failing row's line, numbered from the file's shared counter.
  return common::make_k2_notice_at(
      counter, {.entity_type = gtfs_core::EntityType::File, .file = file, .line = m.line},
      {.code = "FPD_007",
       .field = std::string(kAmountColumn),
       .observed = fmt::format("{} rows", m.count),
       .expected = fmt::format("{} decimal places", minor),
       .message =
           fmt::format("fare_products.txt dosyasında {} tutar, para biriminin ISO 4217 ondalık "
                       "basamak sayısını taşımıyor (ör. satır {}: {} {} — {} basamak beklenir).",
                       m.count, m.line, m.amount, m.currency, minor),
       .remediation =
           "Tutarları para biriminin ondalık basamak sayısıyla yazın (ör. EUR için 0.90, JPY için "
           "150)."});
}

}  // namespace

TableResult<FareProductRecord> validate_fare_products(const k1_parse::RawFile& file) {
  common::FileFindings findings(file.name, gtfs_core::EntityType::Row);
  DecimalsMismatch mismatch;
  TableResult<FareProductRecord> result;
  result.records =
      common::collect_rows<FareProductRecord>(file, [&](common::RowMap row, std::uint64_t line) {
        return validate_row(findings, std::move(row), line, mismatch);
      });
  // Appended after all row notices, so FPD_007 comes last and appears at most once.
  if (mismatch.count > 0)
    findings.notices.push_back(decimals_notice(file.name, mismatch, findings.counter));
  result.notices = std::move(findings.notices);
  return result;
}

}  // namespace gtfs_pipeline::k2::fare_products
