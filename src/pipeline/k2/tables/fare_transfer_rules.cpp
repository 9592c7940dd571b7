/*
 * Checks each fare_transfer_rules.txt row on its own and turns it into a FareTransferRuleRecord,
 * reporting findings under the FTR_ codes. validate_fare_transfer_rules passes validate_row to
 * collect_rows_in_blocks together with one FileFindings, every row's RowFindings reports into it,
 * and its notices become the result's notices. Inside validate_row the from_leg_group_id is read
 * first because it is the entity id of every finding on the row, and the duration fields and
 * to_leg_group_id are read before the cross-field checks that compare them. The readers keep the
 * parsed value even when they report it, so a record can hold an out-of-range type or a zero
 * limit.
 */
#include "pipeline/k2/tables/fare_transfer_rules.hpp"

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/frame/table_frame.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"

namespace gtfs_pipeline::k2::fare_transfer_rules {
namespace {

using common::OptText;
using common::RowFindings;
using common::RowMap;

constexpr std::string_view kFromLegGroup = "from_leg_group_id";
constexpr std::string_view kToLegGroup = "to_leg_group_id";
constexpr std::string_view kFareProductId = "fare_product_id";
constexpr std::string_view kFareTransferType = "fare_transfer_type";
constexpr std::string_view kDurationLimitType = "duration_limit_type";
constexpr std::string_view kDurationLimit = "duration_limit";
constexpr std::string_view kTransferCount = "transfer_count";

// Inclusive upper bounds: fare_transfer_type accepts 0 to 2 and duration_limit_type 0 to 3; larger
// numbers are reported but still stored.
constexpr std::uint32_t kMaxFareTransferType = 2;
constexpr std::uint32_t kMaxDurationLimitType = 3;
// The one non-positive transfer_count that is accepted; it stands for unlimited transfers.
constexpr std::int32_t kUnlimitedTransfers = -1;

constexpr std::string_view kTransferTypeExpected = "0–2";
constexpr std::string_view kLimitTypeExpected = "0–3";
constexpr std::string_view kDurationExpected = "> 0";
constexpr std::string_view kCountExpected = "-1 or > 0";
// Expected text for cells that must be filled in the FTR_007, FTR_009 and FTR_011 checks.
constexpr std::string_view kFilledExpected = "dolu";

// FTR_001: the transfer type, kept also when out of range.
std::optional<std::uint32_t> read_fare_transfer_type(RowFindings& out) {
  // A parse error and a missing value are told apart: an error reports the trimmed cell as
  // observed, while no value means a blank or absent cell.
  auto parsed = common::parse_u32(out.row, kFareTransferType);
  if (parsed.error) {
    out.report({.code = "FTR_001",
                .field = std::string(kFareTransferType),
                .observed = common::get_trimmed_text(out.row, kFareTransferType),
                .expected = std::string(kTransferTypeExpected),
                .message = std::move(*parsed.error),
                .remediation = "Geçerli bir fare_transfer_type değeri girin."});
  } else if (!parsed.value) {
    // Only a column that exists but is blank is reported as required; a file without the column
    // gets no FTR_001 from this reader.
    if (out.row.contains(kFareTransferType)) {
      out.report({.code = "FTR_001",
                  .field = std::string(kFareTransferType),
                  .expected = std::string(kTransferTypeExpected),
                  .message = "fare_transfer_type zorunludur.",
                  .remediation = "0, 1 veya 2 kullanın."});
    }
  } else if (*parsed.value > kMaxFareTransferType) {
    out.report({.code = "FTR_001",
                .field = std::string(kFareTransferType),
                .observed = fmt::format("{}", *parsed.value),
                .expected = std::string(kTransferTypeExpected),
                .message = "fare_transfer_type geçerli bir enum değeri değil.",
                .remediation = "0, 1 veya 2 kullanın."});
  }
  // Returns the parsed value as is, so a type of 5 is both reported and kept in the record.
  return parsed.value;
}

// FTR_005: the duration limit type, kept also when out of range.
std::optional<std::uint32_t> read_duration_limit_type(RowFindings& out) {
  // Unlike the transfer type, a blank or absent duration_limit_type is not reported here; its
  // absence only matters through FTR_011 in validate_row.
  auto parsed = common::parse_u32(out.row, kDurationLimitType);
  if (parsed.error) {
    out.report({.code = "FTR_005",
                .field = std::string(kDurationLimitType),
                .observed = common::get_trimmed_text(out.row, kDurationLimitType),
                .expected = std::string(kLimitTypeExpected),
                .message = std::move(*parsed.error),
                .remediation = "Geçerli bir duration_limit_type değeri girin."});
  } else if (parsed.value && *parsed.value > kMaxDurationLimitType) {
    out.report({.code = "FTR_005",
                .field = std::string(kDurationLimitType),
                .observed = fmt::format("{}", *parsed.value),
                .expected = std::string(kLimitTypeExpected),
                .message = "duration_limit_type geçerli bir enum değeri değil.",
                .remediation = "0, 1, 2 veya 3 kullanın."});
  }
  return parsed.value;
}

// FTR_006: the duration limit, 0 kept.
std::optional<std::uint32_t> read_duration_limit(RowFindings& out) {
  auto parsed = common::parse_u32(out.row, kDurationLimit);
  if (parsed.error) {
    out.report({.code = "FTR_006",
                .field = std::string(kDurationLimit),
                .observed = common::get_trimmed_text(out.row, kDurationLimit),
                .expected = std::string(kDurationExpected),
                .message = std::move(*parsed.error),
                .remediation = "duration_limit için pozitif bir saniye değeri girin."});
  } else if (parsed.value == 0u) {
    out.report({.code = "FTR_006",
                .field = std::string(kDurationLimit),
                .observed = std::string("0"),
                .expected = std::string(kDurationExpected),
                .message = "duration_limit pozitif olmalıdır.",
                .remediation = "duration_limit alanını pozitif bir saniye değerine ayarlayın."});
  }
  return parsed.value;
}

// FTR_008: -1 (unlimited) or a positive count; nothing otherwise.
std::optional<std::int32_t> read_transfer_count(RowFindings& out) {
  const std::string cell = common::get_trimmed_text(out.row, kTransferCount);
  // A blank or absent cell returns nothing without a finding; whether the count was needed is
  // judged by check_leg_groups.
  if (cell.empty()) return std::nullopt;
  const auto value = common::parse_signed_integer(cell);
  if (!value) {
    out.report({.code = "FTR_008",
                .field = std::string(kTransferCount),
                .observed = cell,
                .expected = std::string(kCountExpected),
                .message = "transfer_count sayısal bir değer değil.",
                .remediation = "-1 (sınırsız) veya pozitif bir tam sayı girin."});
    return std::nullopt;
  }
  // Example: "-1" and "3" are returned; "0" or "-2" are reported and give nothing, as does a
  // non-numeric "x" above.
  if (*value == kUnlimitedTransfers || *value > 0) return value;
  out.report({.code = "FTR_008",
              .field = std::string(kTransferCount),
              .observed = fmt::format("{}", *value),
              .expected = std::string(kCountExpected),
              .message = "transfer_count -1 veya pozitif bir tam sayı olmalıdır.",
              .remediation = "-1 (sınırsız) veya 1 gibi pozitif bir değer girin."});
  return std::nullopt;
}

// FTR_009 / FTR_010: transfer_count belongs to rules within one leg group.
void check_leg_groups(RowFindings& out, const FareTransferRuleRecord& record,
                      bool transfer_count_present) {
  // Without both group ids there is nothing to compare, so neither FTR_009 nor FTR_010 can fire.
  if (!record.from_leg_group_id || !record.to_leg_group_id) return;
  // Compares the viewed texts. Example: from "A" to "A" with no count gives FTR_009; from "A" to
  // "B" with count "2" gives FTR_010.
  const bool same_group = *record.from_leg_group_id == *record.to_leg_group_id;
  if (same_group && !transfer_count_present) {
    out.report(
        {.code = "FTR_009",
         .field = std::string(kTransferCount),
         .expected = std::string(kFilledExpected),
         .message =
             "from_leg_group_id ile to_leg_group_id aynı olduğunda transfer_count zorunludur.",
         .remediation = "transfer_count girin (-1 = sınırsız veya pozitif bir değer)."});
  } else if (!same_group && transfer_count_present) {
    out.report({.code = "FTR_010",
                .field = std::string(kTransferCount),
                .observed = common::get_trimmed_text(out.row, kTransferCount),
                .expected = std::string("(boş)"),
                .message = "from_leg_group_id ile to_leg_group_id farklı olduğunda transfer_count "
                           "tanımlanamaz.",
                .remediation = "transfer_count alanını kaldırın ya da leg gruplarını eşitleyin."});
  }
}

FareTransferRuleRecord validate_row(common::FileFindings& findings, RowMap row,
                                    std::uint64_t line) {
  FareTransferRuleRecord record;
  // The row is moved into the record before any field is read, so the string_views taken below
  // point into the record's own row_map.
  record.row_map = std::move(row);
  record.line = line;
  const RowMap& map = record.row_map;
  record.from_leg_group_id = common::get_lexical_field(map, kFromLegGroup);
  // The from group id is copied as owned text and used as the entity id of every finding on this
  // row.
  RowFindings out{findings, map, line, common::owned_text(record.from_leg_group_id)};

  record.fare_transfer_type = read_fare_transfer_type(out);
  record.duration_limit_type = read_duration_limit_type(out);
  record.duration_limit = read_duration_limit(out);
  // FTR_007 here and FTR_011 below are the two halves of one pairing rule: a type without a limit,
  // and a limit without a type.
  if (record.duration_limit_type && !record.duration_limit) {
    out.report(
        {.code = "FTR_007",
         .field = std::string(kDurationLimit),
         .expected = std::string(kFilledExpected),
         .message = "duration_limit_type tanımlandığında duration_limit de belirtilmelidir.",
         .remediation = "duration_limit alanını doldurun ya da duration_limit_type'ı kaldırın."});
  }
  record.transfer_count = read_transfer_count(out);
  // Presence is taken from the cell text, not from the parsed count, so an invalid count such as
  // "0" still counts as given: it yields FTR_008 and, between different groups, FTR_010, but never
  // FTR_009.
  const bool transfer_count_present = !common::get_trimmed_text(map, kTransferCount).empty();
  // to_leg_group_id must be stored before check_leg_groups, which reads it from the record.
  record.to_leg_group_id = common::get_lexical_field(map, kToLegGroup);
  check_leg_groups(out, record, transfer_count_present);
  if (record.duration_limit && !record.duration_limit_type) {
    out.report({.code = "FTR_011",
                .field = std::string(kDurationLimitType),
                .expected = std::string(kFilledExpected),
                .message = "duration_limit tanımlandığında duration_limit_type de belirtilmelidir.",
                .remediation =
                    "duration_limit_type alanını (0–3) doldurun ya da duration_limit'i kaldırın."});
  }
  // fare_product_id is only stored; no finding is made for it here.
  record.fare_product_id = common::get_lexical_field(map, kFareProductId);
  return record;
}

}  // namespace

TableResult<FareTransferRuleRecord> validate_fare_transfer_rules(const k1_parse::RawFile& file) {
  // Findings of this file carry the Row entity type.
  common::FileFindings findings{file.name, gtfs_core::EntityType::Row};
  TableResult<FareTransferRuleRecord> result;
  result.records =
      common::collect_rows_in_blocks<FareTransferRuleRecord>(file, findings, validate_row);
  result.notices = std::move(findings.notices);
  return result;
}

}  // namespace gtfs_pipeline::k2::fare_transfer_rules
