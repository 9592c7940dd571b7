/*
 * Checks each fare_attributes.txt row and turns it into a FareAttributeRecord, gathering notices
 * as it goes. validate_fare_attributes_inner hands each row and its line to validate_row, which
 * reads fare_id, price, ic_price, currency_type, payment_method, transfers, transfer_duration and
 * agency_id in that order, so their notices come in that order. A Suppression shared by all rows
 * counts, rather than reports, parse failures caused only by surrounding white space when the file
 * is a whitespace root. A DecimalsMismatch, also shared by all rows, tallies amounts whose
 * decimals do not fit their currency, and after the last row the tally becomes a single FAR_013
 * notice.
 */
#include "pipeline/k2/tables/fare_attributes.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/frame/table_frame.hpp"
#include "pipeline/k2/parsers/field_parsers_currency.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"
#include "platform/float_format.hpp"

namespace gtfs_pipeline::k2::fare_attributes {
namespace {

using common::Finding;
using common::OptText;
using common::RowFindings;
using gtfs_core::EntityType;
using whitespace_suppression::WhitespaceSuppressions;

constexpr std::string_view kFareId = "fare_id";
constexpr std::string_view kPrice = "price";
constexpr std::string_view kIcPrice = "ic_price";
constexpr std::string_view kCurrencyType = "currency_type";
constexpr std::string_view kPaymentMethod = "payment_method";
constexpr std::string_view kTransfers = "transfers";
constexpr std::string_view kTransferDuration = "transfer_duration";
constexpr std::string_view kAgencyId = "agency_id";

// ic_price -1 means "unknown"; values this close to it count as -1.
constexpr double kIcPriceUnknown = -1.0;
// Example: -1.0000000001 lies within 1e-9 of -1 and passes, while -0.5 is neither -1 nor >= 0 and
// is reported.
constexpr double kIcPriceTolerance = 1e-9;

constexpr std::string_view kEnumRemediation = "Alanı geçerli bir spec enum değerine ayarlayın.";
constexpr std::string_view kIcPriceExpected = "-1 or >= 0";
constexpr std::string_view kIcPriceRemediation =
    "ic_price değerini -1 (bilinmiyor) veya sıfır ya da pozitif bir sayı olarak ayarlayın.";

// The first amount whose decimals do not fit its currency, and how many do not.
struct DecimalsMismatch {
  // Rows in the whole file whose price failed the decimals check; only the first of them sets the
  // other fields.
  std::uint64_t count = 0;
  std::string price;  // trimmed, of the first such row
  std::string currency;
  std::uint64_t line = 0;
};

// What one row needs besides its findings: whether its file is a whitespace
// root and where suppressed findings are counted.
struct Suppression {
  // When false, suppress never suppresses, so every parse failure is reported.
  bool whitespace_root = false;
  // Refers to the result's whitespace counts, so it must not outlive the result being filled.
  WhitespaceSuppressions& counts;

  // Counts the finding instead of reporting it when only white space around
  // the value made it fail.
  bool suppress(const RowFindings& out, std::string_view code, std::string_view column) {
    if (!whitespace_root) return false;
    // The helper gets the row and the trimmed cell; when it does not judge the failure
    // white-space-only, the finding is reported as usual.
    if (!common::whitespace_only_parser_failure(code, out.row, column,
                                                common::get_trimmed_text(out.row, column))) {
      return false;
    }
    // One count per suppressed finding, keyed by the file and the finding code.
    counts.record_n(out.out.file, code, 1);
    return true;
  }
};

// A row notice of another entity type than the file's (GGL_002 is a Row finding).
void report_typed(RowFindings& out, EntityType type, Finding f) {
  // Builds the notice from the same counter, entity id, file, line and row that the row's other
  // findings use, but with the given entity type.
  out.out.notices.push_back(common::make_k2_notice_at(out.out.counter,
                                                      {.entity_type = type,
                                                       .entity_id = out.entity_id,
                                                       .file = out.out.file,
                                                       .line = out.line,
                                                       .row = &out.row},
                                                      std::move(f)));
}

// The enum parser of this file: the integer (also when not allowed), or
// nothing for a blank, absent or unparsable cell.
std::optional<std::uint32_t> parse_enum_u32(RowFindings& out, Suppression& suppression,
                                            std::string_view code, std::string_view column,
                                            std::initializer_list<std::string_view> allowed) {
  auto parsed = common::parse_u32(out.row, column);
  // A parse error is reported or suppressed, and the cell then counts as absent.
  if (parsed.error) {
    if (!suppression.suppress(out, code, column)) {
      out.report({.code = code,
                  .field = std::string(column),
                  .observed = common::get_trimmed_text(out.row, column),
                  .message = std::move(*parsed.error),
                  .remediation = kEnumRemediation});
    }
    return std::nullopt;
  }
  // A blank or absent cell is no error here; a caller that needs the value checks for it.
  if (!parsed.value) return std::nullopt;
  // The value is turned back into decimal text to compare with the allowed strings; e.g.
  // payment_method 2 gives "2", which is not in {"0","1"}, so FAR_004 is reported, yet 2 is still
  // returned.
  const std::string text = fmt::format("{}", *parsed.value);
  if (std::find(allowed.begin(), allowed.end(), text) == allowed.end()) {
    out.report({.code = code,
                .field = std::string(column),
                .observed = text,
                .message = fmt::format("{} alanı geçerli bir enum değeri değil.", column),
                .remediation = kEnumRemediation});
  }
  return parsed.value;
}

std::optional<double> read_price(RowFindings& out, Suppression& suppression) {
  auto parsed = common::parse_finite_f64(out.row, kPrice);
  // No value: a present but blank cell is reported as required, while a missing column reports
  // nothing here.
  if (parsed.is_none()) {
    if (out.row.contains(kPrice)) {
      out.report({.code = "FAR_002",
                  .field = std::string(kPrice),
                  .observed = std::string(),
                  .expected = std::string("sayısal değer"),
                  .message = "price zorunludur ve boş bırakılamaz.",
                  .remediation = "price alanına geçerli bir sayısal değer girin."});
    }
    return std::nullopt;
  }
  // A parse failure may be suppressed when only white space caused it; the required-cell case
  // above never is.
  if (parsed.error) {
    if (!suppression.suppress(out, "FAR_002", kPrice)) {
      out.report({.code = "FAR_002",
                  .field = std::string(kPrice),
                  .observed = common::get_trimmed_text(out.row, kPrice),
                  .message = std::move(*parsed.error),
                  .remediation = "price için geçerli bir sayısal değer girin."});
    }
    return std::nullopt;
  }
  // A negative price is reported but still returned, so e.g. -2.5 ends up in the record.
  if (*parsed.value < 0) {
    out.report({.code = "FAR_002",
                .field = std::string(kPrice),
                .observed = gtfs_platform::format_text_float(*parsed.value),
                .expected = std::string(">= 0"),
                .message = "price negatif olamaz.",
                .remediation = "price alanını sıfır veya pozitif bir değere ayarlayın."});
  }
  return parsed.value;
}

// GGL_002: ic_price must be -1 (unknown) or at least 0.
void check_ic_price(RowFindings& out) {
  // A blank or absent ic_price is not checked, and the value is never stored in the record.
  const std::string cell = common::get_trimmed_text(out.row, kIcPrice);
  if (cell.empty()) return;
  // Its notices go through report_typed with the Row entity type and bypass whitespace
  // suppression.
  const auto value = common::parse_decimal_number(cell);
  if (!value) {
    report_typed(out, EntityType::Row,
                 {.code = "GGL_002",
                  .field = std::string(kIcPrice),
                  .observed = cell,
                  .expected = std::string(kIcPriceExpected),
                  .message = fmt::format("ic_price '{}' sayısal değil.", cell),
                  .remediation = kIcPriceRemediation});
    return;
  }
  if (*value >= 0 || std::abs(*value - kIcPriceUnknown) < kIcPriceTolerance) return;
  const std::string text = gtfs_platform::format_text_float(*value);
  report_typed(
      out, EntityType::Row,
      {.code = "GGL_002",
       .field = std::string(kIcPrice),
       .observed = text,
       .expected = std::string(kIcPriceExpected),
       .message = fmt::format("ic_price '{}' geçersiz: -1 veya sıfır/pozitif (>= 0) bir değer "
                              "olmalıdır.",
                              text),
       .remediation = kIcPriceRemediation});
}

FareAttributeRecord validate_row(common::FileFindings& findings, Suppression& suppression,
                                 DecimalsMismatch& mismatch, common::RowMap row,
                                 std::uint64_t line) {
  FareAttributeRecord record;
  // The row is moved into the record first; map and the RowFindings below refer to record.row_map,
  // not to the moved-from parameter.
  record.row_map = std::move(row);
  record.line = line;
  const common::RowMap& map = record.row_map;
  record.fare_id = common::get_raw_field(map, kFareId);
  // An empty fare_id gives the row's findings no entity id.
  OptText fare_entity_id = record.fare_id.empty() ? std::nullopt : OptText(record.fare_id);
  RowFindings out{findings, map, line, std::move(fare_entity_id)};

  // A fare_id column that is present but blank gives FAR_012, reported with no entity id; a
  // missing column reports nothing here.
  if (const auto cell = common::get_trimmed_field(map, kFareId); cell && cell->empty()) {
    out.report_as(std::nullopt, {.code = "FAR_012",
                                 .field = std::string(kFareId),
                                 .observed = std::string(),
                                 .message = "fare_id zorunludur.",
                                 .remediation = "Her ücret tanımına benzersiz bir fare_id verin."});
  }

  const std::string price_cell = common::get_trimmed_text(out.row, kPrice);
  const std::string currency = common::get_trimmed_text(out.row, kCurrencyType);
  // The decimals check runs on the trimmed texts before price is parsed. Because &&
  // short-circuits, count grows only for failing rows, and count++ == 0 holds only for the first
  // of them, so later failures leave the first row's price, currency and line in place.
  if (!common::amount_has_iso4217_decimals(price_cell, currency) && mismatch.count++ == 0) {
    mismatch.price = price_cell;
    mismatch.currency = currency;
    mismatch.line = line;
  }

  record.price = read_price(out, suppression);
  check_ic_price(out);

  // The trimmed currency is stored even when it fails the ISO 4217 check below.
  record.currency_type = currency;
  if (!common::is_iso4217(currency)) {
    out.report(
        {.code = "FAR_003",
         .field = std::string(kCurrencyType),
         .observed = currency,
         .expected = std::string("ISO 4217"),
         .message = "currency_type geçerli bir ISO 4217 kodu değil.",
         .remediation = "3 harfli büyük harf ISO 4217 para birimi kodu kullanın (örn. TRY, EUR)."});
  }

  record.payment_method = parse_enum_u32(out, suppression, "FAR_004", kPaymentMethod, {"0", "1"});
  // parse_enum_u32 returns nothing for a blank cell without a report, so a present but blank
  // payment_method gets only FAR_011.
  if (const auto cell = common::get_trimmed_field(map, kPaymentMethod); cell && cell->empty()) {
    out.report({.code = "FAR_011",
                .field = std::string(kPaymentMethod),
                .observed = std::string(),
                .message = "payment_method zorunludur.",
                .remediation = "payment_method değerini 0 (peşin) veya 1 (önceden) olarak girin."});
  }
  // transfers has no required check, so a blank cell leaves it empty with no notice.
  record.transfers = parse_enum_u32(out, suppression, "FAR_005", kTransfers, {"0", "1", "2"});

  auto duration = common::parse_u32(map, kTransferDuration);
  // Unlike the enums, a transfer_duration parse error is always reported, never suppressed.
  if (duration.error) {
    out.report({.code = "FAR_006",
                .field = std::string(kTransferDuration),
                .observed = common::get_trimmed_text(out.row, kTransferDuration),
                .expected = std::string(">= 0"),
                .message = std::move(*duration.error),
                .remediation =
                    "transfer_duration değerini negatif olmayan bir tam sayıya ayarlayın veya boş "
                    "bırakın."});
  }
  record.transfer_duration = duration.value;

  if (const auto id = common::get_lexical_field(map, kAgencyId)) {
    record.agency_id = std::string(*id);
  }
  return record;
}

// FAR_013: one finding for the file, at the first row counted.
gtfs_core::Notice decimals_notice(common::FileFindings& findings, const DecimalsMismatch& m) {
  // A counted row always has a currency with a minor unit.
  const unsigned minor = common::iso4217_minor_unit(m.currency).value_or(0);
  // The notice is File-typed, placed at the first failing row's line, and numbered from the file's
  // shared counter; observed carries the row count, e.g. "3 rows".
  return common::make_k2_notice_at(
      findings.counter, {.entity_type = EntityType::File, .file = findings.file, .line = m.line},
      {.code = "FAR_013",
       .field = std::string(kPrice),
       .observed = fmt::format("{} rows", m.count),
       .expected = fmt::format("{} decimal places", minor),
       .message =
           fmt::format("fare_attributes.txt dosyasında {} tutar, para biriminin ISO 4217 ondalık "
                       "basamak sayısını taşımıyor (ör. satır {}: {} {} — {} basamak beklenir).",
                       m.count, m.line, m.currency, m.price, minor),
       .remediation =
           "Tutarları para biriminin ondalık basamak sayısıyla yazın (ör. EUR için 0.90, JPY için "
           "150)."});
}

}  // namespace

FareAttributesResult validate_fare_attributes_inner(const k1_parse::RawFile& file,
                                                    bool whitespace_root) {
  FareAttributesResult result;
  // Row findings of this file are Fare-typed; only ic_price findings go out as Row.
  common::FileFindings findings{file.name, EntityType::Fare};
  // suppression writes into result.whitespace, so the counts land in the returned result.
  Suppression suppression{whitespace_root, result.whitespace};
  DecimalsMismatch mismatch;
  result.records =
      common::collect_rows<FareAttributeRecord>(file, [&](common::RowMap row, std::uint64_t line) {
        return validate_row(findings, suppression, mismatch, std::move(row), line);
      });
  // Added after every row notice, so FAR_013 is the last notice of the file and appears at most
  // once.
  if (mismatch.count > 0) findings.notices.push_back(decimals_notice(findings, mismatch));
  result.notices = std::move(findings.notices);
  return result;
}

}  // namespace gtfs_pipeline::k2::fare_attributes
