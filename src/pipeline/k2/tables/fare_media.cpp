/*
 * Validates each fare_media.txt row on its own into a FareMediaRecord. validate_row takes the raw
 * fare_media_id as the entity id, then read_type checks fare_media_type against 0 to 4 and reports
 * FMD_002. The type then decides, through named_media_label, whether a blank fare_media_name earns
 * an FMD_003 recommendation. All rows share one FileFindings whose notices become the result's.
 */
#include "pipeline/k2/tables/fare_media.hpp"

#include <fmt/format.h>

#include "pipeline/k2/frame/table_frame.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"

namespace gtfs_pipeline::k2::fare_media {
namespace {

using common::OptText;
using common::RowFindings;

constexpr std::string_view kTypeColumn = "fare_media_type";
// Values above this are reported but still kept in the record.
constexpr std::uint32_t kMaxMediaType = 4;
// Types 2 and 4 are the ones for which a missing name is flagged.
constexpr std::uint32_t kTransitCard = 2;
constexpr std::uint32_t kMobileApp = 4;
// Digit zero, an en dash (U+2013), digit four.
constexpr std::string_view kTypeExpected = "0–4";
constexpr std::string_view kTypeRemediation = "Geçerli bir fare_media_type değeri girin.";

std::optional<std::uint32_t> read_type(const FareMediaRecord& record, RowFindings& out) {
  auto parsed = common::parse_u32(record.row_map, kTypeColumn);
  // Trimmed text, used as the observed value of a parse error.
  const auto trimmed = common::get_trimmed_field(record.row_map, kTypeColumn);
  // Three cases give FMD_002: a parse error, a present but blank cell, or a value above 4; e.g.
  // "7" is reported yet 7 is returned. A missing column reports nothing.
  if (parsed.error) {
    out.report({.code = "FMD_002",
                .field = std::string(kTypeColumn),
                .observed = std::string(trimmed.value_or(std::string_view())),
                .expected = std::string(kTypeExpected),
                .message = std::move(*parsed.error),
                .remediation = kTypeRemediation});
  } else if (!parsed.value) {
    if (trimmed) {
      out.report({.code = "FMD_002",
                  .field = std::string(kTypeColumn),
                  .expected = std::string(kTypeExpected),
                  .message = "fare_media_type zorunludur.",
                  .remediation = kTypeRemediation});
    }
  } else if (*parsed.value > kMaxMediaType) {
    out.report({.code = "FMD_002",
                .field = std::string(kTypeColumn),
                .observed = fmt::format("{}", *parsed.value),
                .expected = std::string(kTypeExpected),
                .message = "fare_media_type geçerli bir enum değeri değil.",
                .remediation =
                    "0 (yok), 1 (fiziksel kağıt bilet), 2 (fiziksel transit kartı), 3 (cEMV), 4 "
                    "(mobil uygulama) kullanın."});
  }
  return parsed.value;
}

// The kind of medium whose name riders need to recognise it, or nothing.
std::optional<std::string_view> named_media_label(std::optional<std::uint32_t> type) {
  // An empty type compares unequal to both, so it yields nothing.
  if (type == kTransitCard) return "fiziksel transit kartı";
  if (type == kMobileApp) return "mobil uygulama";
  return std::nullopt;
}

FareMediaRecord validate_row(common::FileFindings& findings, common::RowMap row,
                             std::uint64_t line) {
  FareMediaRecord record;
  record.row_map = std::move(row);
  record.line = line;
  // An empty id gives the row's findings no entity id.
  record.fare_media_id = common::get_raw_field(record.row_map, "fare_media_id");
  RowFindings out{findings, record.row_map, line,
                  record.fare_media_id.empty() ? std::nullopt : OptText(record.fare_media_id)};

  // The type is read before the name because the name check depends on it.
  record.fare_media_type = read_type(record, out);
  const auto name = common::get_trimmed_field(record.row_map, "fare_media_name");
  // A non-blank name is stored trimmed; otherwise type 4 with a blank or missing name, for
  // example, gives FMD_003 naming type 4 and its label, while type 0 gives nothing.
  if (name && !name->empty()) {
    record.fare_media_name = std::string(*name);
  } else if (const auto label = named_media_label(record.fare_media_type)) {
    out.report(
        {.code = "FMD_003",
         .field = "fare_media_name",
         .message = fmt::format("fare_media_type={} ({}) için fare_media_name tavsiye edilir.",
                                *record.fare_media_type, *label),
         .remediation =
             "Kullanıcıların ödeme aracını tanıyabilmesi için fare_media_name ekleyin."});
  }
  return record;
}

}  // namespace

TableResult<FareMediaRecord> validate_fare_media(const k1_parse::RawFile& file) {
  common::FileFindings findings(file.name, gtfs_core::EntityType::Row);
  TableResult<FareMediaRecord> result;
  result.records = common::collect_rows_in_blocks<FareMediaRecord>(file, findings, validate_row);
  result.notices = std::move(findings.notices);
  return result;
}

}  // namespace gtfs_pipeline::k2::fare_media
