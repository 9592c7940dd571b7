/*
 * Validates fare_products.txt row by row into FareProductRecords. Per-row notices go through a
 * RowReporter that shares one counter across the file. Each row checks amount (FPD_002 when it is
 * unparsable, or blank in a present column) and currency (FPD_003 when it is not ISO 4217), then
 * copies the optional name, rider category and fare media ids. Amounts whose decimals do not fit
 * their currency are not reported per row. Instead, one DecimalsMismatch threaded through every
 * row counts them and keeps the first. After the last row, a single file-level FPD_007 sums them
 * up, so it follows every row notice.
 */
#include "pipeline/k2/fare_products.hpp"

#include <fmt/format.h>

#include "pipeline/k2/field_parsers_currency.hpp"
#include "pipeline/k2/field_parsers_numbers.hpp"
#include "pipeline/k2/k2_notice.hpp"
#include "pipeline/k2/row_map.hpp"

namespace gtfs_pipeline::k2::fare_products {
namespace {

using common::OptText;
using gtfs_core::Notice;

constexpr std::string_view kAmountColumn = "amount";
constexpr std::string_view kCurrencyColumn = "currency";
constexpr std::string_view kNoMinorUnit = "tanımsız";

// The first amount whose decimals do not fit its currency, and how many do not.
struct DecimalsMismatch {
  // Raised for every mismatching row; the other fields are written only by the first.
  std::uint64_t count = 0;
  std::string amount;  // trimmed, of the first such row
  std::string currency;
  std::uint64_t line = 0;
};

struct RowReporter {
  const FareProductRecord& record;
  std::string_view file;
  std::uint32_t& counter;
  std::vector<Notice>& notices;

  void report(std::string_view code, std::string_view field, OptText observed, OptText expected,
              std::string message, std::string_view remediation) {
    OptText id = record.fare_product_id.empty() ? std::nullopt : OptText(record.fare_product_id);
    notices.push_back(common::make_k2_notice(counter, code, gtfs_core::EntityType::Row,
                                             std::move(id), &record.row_map, file, record.line,
                                             std::string(field), std::move(observed),
                                             std::move(expected), std::move(message),
                                             remediation));
  }
};

// The caller passes the trimmed cell, which becomes the observed text on a parse error. A missing
// column yields no value and no notice.
std::optional<double> read_amount(const FareProductRecord& record, std::string_view trimmed,
                                  RowReporter& out) {
  auto parsed = common::parse_finite_f64(record.row_map, kAmountColumn);
  if (parsed.error) {
    out.report("FPD_002", kAmountColumn, std::string(trimmed), std::nullopt,
               std::move(*parsed.error), "amount için geçerli bir sayısal değer girin.");
  } else if (!parsed.value && record.row_map.contains(kAmountColumn)) {
    out.report("FPD_002", kAmountColumn, std::nullopt, std::string("sayısal değer"),
               "amount zorunludur.", "Fare ürünü için bir amount (tutar) girin.");
  }
  return parsed.value;
}

FareProductRecord validate_row(const k1_parse::RawFile& file, std::size_t index,
                               std::uint32_t& counter, std::vector<Notice>& notices,
                               DecimalsMismatch& mismatch) {
  FareProductRecord record;
  record.row_map = common::build_row_map(file.headers, file.rows[index]);
  record.line = file.rows.line(index);
  const common::RowMap& row = record.row_map;
  RowReporter out{record, file.name, counter, notices};

  record.fare_product_id = common::get_raw_field(row, "fare_product_id");
  // A missing amount or currency column is taken as an empty string, both for the decimals check
  // and for the stored currency.
  const auto amount = common::get_trimmed_field(row, kAmountColumn).value_or(std::string_view());
  const auto currency =
      common::get_trimmed_field(row, kCurrencyColumn).value_or(std::string_view());
  if (!common::amount_has_iso4217_decimals(amount, currency) && mismatch.count++ == 0) {
    mismatch.amount = amount;
    mismatch.currency = currency;
    mismatch.line = record.line;
  }

  // Within a row, amount notices come before the currency notice.
  record.amount = read_amount(record, amount, out);

  record.currency = currency;
  if (!common::is_iso4217(record.currency)) {
    out.report("FPD_003", kCurrencyColumn, record.currency, std::string("ISO 4217"),
               "currency geçerli bir ISO 4217 kodu değil.",
               "3 harfli büyük harf ISO 4217 para birimi kodu kullanın (örn. TRY, EUR, USD).");
  }

  if (const auto name = common::get_trimmed_field(row, "fare_product_name");
      name && !name->empty()) {
    record.fare_product_name = std::string(*name);
  }
  // Each of these ids is copied only when get_lexical_field yields a value, and stays unset
  // otherwise.
  if (const auto id = common::get_lexical_field(row, "rider_category_id")) {
    record.rider_category_id = std::string(*id);
  }
  if (const auto id = common::get_lexical_field(row, "fare_media_id")) {
    record.fare_media_id = std::string(*id);
  }
  return record;
}

// The notice is built at file level, with no entity id and no row map, at the line of the first
// mismatching row. Expected digits come from iso4217_minor_unit, or read "tanımsız" when it yields
// none. Example: 3 mismatches, a unit of 2 → observed "3 rows", expected "2 decimal places".
Notice decimals_notice(std::string_view file, const DecimalsMismatch& m, std::uint32_t& counter) {
  const auto unit = common::iso4217_minor_unit(m.currency);
  const std::string minor = unit ? fmt::format("{}", *unit) : std::string(kNoMinorUnit);
  return common::make_k2_notice(
      counter, "FPD_007", gtfs_core::EntityType::File, std::nullopt, nullptr, file, m.line,
      std::string(kAmountColumn), fmt::format("{} rows", m.count),
      fmt::format("{} decimal places", minor),
      fmt::format("fare_products.txt dosyasında {} tutar, para biriminin ISO 4217 ondalık "
                  "basamak sayısını taşımıyor (ör. satır {}: {} {} — {} basamak beklenir).",
                  m.count, m.line, m.amount, m.currency, minor),
      "Tutarları para biriminin ondalık basamak sayısıyla yazın (ör. EUR için 0.90, JPY için "
      "150).");
}

}  // namespace

// The counter is handed on to decimals_notice after the loop, so FPD_007 is numbered after all the
// row notices.
TableResult<FareProductRecord> validate_fare_products(const k1_parse::RawFile& file) {
  TableResult<FareProductRecord> result;
  result.records.reserve(file.rows.size());
  std::uint32_t counter = 0;
  DecimalsMismatch mismatch;
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    result.records.push_back(validate_row(file, i, counter, result.notices, mismatch));
  }
  if (mismatch.count > 0) result.notices.push_back(decimals_notice(file.name, mismatch, counter));
  return result;
}

}  // namespace gtfs_pipeline::k2::fare_products
