#include "pipeline/k2/tables/fare_transfer_rules.hpp"

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/parsers/field_parsers_numbers.hpp"
#include "pipeline/k2/frame/table_frame.hpp"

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

constexpr std::uint32_t kMaxFareTransferType = 2;
constexpr std::uint32_t kMaxDurationLimitType = 3;
constexpr std::int32_t kUnlimitedTransfers = -1;

constexpr std::string_view kTransferTypeExpected = "0–2";
constexpr std::string_view kLimitTypeExpected = "0–3";
constexpr std::string_view kDurationExpected = "> 0";
constexpr std::string_view kCountExpected = "-1 or > 0";
constexpr std::string_view kFilledExpected = "dolu";

// FTR_001: the transfer type, kept also when out of range.
std::optional<std::uint32_t> read_fare_transfer_type(RowFindings& out) {
  auto parsed = common::parse_u32(out.row, kFareTransferType);
  if (parsed.error) {
    out.report({"FTR_001", std::string(kFareTransferType), common::get_trimmed_text(out.row, kFareTransferType),
                std::string(kTransferTypeExpected), std::move(*parsed.error),
                "Geçerli bir fare_transfer_type değeri girin."});
  } else if (!parsed.value) {
    if (out.row.contains(kFareTransferType)) {
      out.report({"FTR_001", std::string(kFareTransferType), std::nullopt,
                  std::string(kTransferTypeExpected), "fare_transfer_type zorunludur.",
                  "0, 1 veya 2 kullanın."});
    }
  } else if (*parsed.value > kMaxFareTransferType) {
    out.report({"FTR_001", std::string(kFareTransferType), fmt::format("{}", *parsed.value),
                std::string(kTransferTypeExpected),
                "fare_transfer_type geçerli bir enum değeri değil.", "0, 1 veya 2 kullanın."});
  }
  return parsed.value;
}

// FTR_005: the duration limit type, kept also when out of range.
std::optional<std::uint32_t> read_duration_limit_type(RowFindings& out) {
  auto parsed = common::parse_u32(out.row, kDurationLimitType);
  if (parsed.error) {
    out.report({"FTR_005", std::string(kDurationLimitType), common::get_trimmed_text(out.row, kDurationLimitType),
                std::string(kLimitTypeExpected), std::move(*parsed.error),
                "Geçerli bir duration_limit_type değeri girin."});
  } else if (parsed.value && *parsed.value > kMaxDurationLimitType) {
    out.report({"FTR_005", std::string(kDurationLimitType), fmt::format("{}", *parsed.value),
                std::string(kLimitTypeExpected),
                "duration_limit_type geçerli bir enum değeri değil.", "0, 1, 2 veya 3 kullanın."});
  }
  return parsed.value;
}

// FTR_006: the duration limit, 0 kept.
std::optional<std::uint32_t> read_duration_limit(RowFindings& out) {
  auto parsed = common::parse_u32(out.row, kDurationLimit);
  if (parsed.error) {
    out.report({"FTR_006", std::string(kDurationLimit), common::get_trimmed_text(out.row, kDurationLimit),
                std::string(kDurationExpected), std::move(*parsed.error),
                "duration_limit için pozitif bir saniye değeri girin."});
  } else if (parsed.value == 0u) {
    out.report({"FTR_006", std::string(kDurationLimit), std::string("0"),
                std::string(kDurationExpected), "duration_limit pozitif olmalıdır.",
                "duration_limit alanını pozitif bir saniye değerine ayarlayın."});
  }
  return parsed.value;
}

// FTR_008: -1 (unlimited) or a positive count; nothing otherwise.
std::optional<std::int32_t> read_transfer_count(RowFindings& out) {
  const std::string cell = common::get_trimmed_text(out.row, kTransferCount);
  if (cell.empty()) return std::nullopt;
  const auto value = common::parse_signed_integer(cell);
  if (!value) {
    out.report({"FTR_008", std::string(kTransferCount), cell, std::string(kCountExpected),
                "transfer_count sayısal bir değer değil.",
                "-1 (sınırsız) veya pozitif bir tam sayı girin."});
    return std::nullopt;
  }
  if (*value == kUnlimitedTransfers || *value > 0) return value;
  out.report({"FTR_008", std::string(kTransferCount), fmt::format("{}", *value),
              std::string(kCountExpected), "transfer_count -1 veya pozitif bir tam sayı olmalıdır.",
              "-1 (sınırsız) veya 1 gibi pozitif bir değer girin."});
  return std::nullopt;
}

// FTR_009 / FTR_010: transfer_count belongs to rules within one leg group.
void check_leg_groups(RowFindings& out, const FareTransferRuleRecord& record,
                      bool transfer_count_present) {
  if (!record.from_leg_group_id || !record.to_leg_group_id) return;
  const bool same_group = *record.from_leg_group_id == *record.to_leg_group_id;
  if (same_group && !transfer_count_present) {
    out.report({"FTR_009", std::string(kTransferCount), std::nullopt,
                std::string(kFilledExpected),
                "from_leg_group_id ile to_leg_group_id aynı olduğunda transfer_count zorunludur.",
                "transfer_count girin (-1 = sınırsız veya pozitif bir değer)."});
  } else if (!same_group && transfer_count_present) {
    out.report({"FTR_010", std::string(kTransferCount), common::get_trimmed_text(out.row, kTransferCount),
                std::string("(boş)"),
                "from_leg_group_id ile to_leg_group_id farklı olduğunda transfer_count "
                "tanımlanamaz.",
                "transfer_count alanını kaldırın ya da leg gruplarını eşitleyin."});
  }
}

FareTransferRuleRecord validate_row(common::FileFindings& findings, RowMap row,
                                    std::uint64_t line) {
  FareTransferRuleRecord record;
  record.row_map = std::move(row);
  record.line = line;
  const RowMap& map = record.row_map;
  record.from_leg_group_id = common::get_lexical_text(map, kFromLegGroup);
  RowFindings out{findings, map, line, record.from_leg_group_id};

  record.fare_transfer_type = read_fare_transfer_type(out);
  record.duration_limit_type = read_duration_limit_type(out);
  record.duration_limit = read_duration_limit(out);
  if (record.duration_limit_type && !record.duration_limit) {
    out.report({"FTR_007", std::string(kDurationLimit), std::nullopt,
                std::string(kFilledExpected),
                "duration_limit_type tanımlandığında duration_limit de belirtilmelidir.",
                "duration_limit alanını doldurun ya da duration_limit_type'ı kaldırın."});
  }
  record.transfer_count = read_transfer_count(out);
  const bool transfer_count_present = !common::get_trimmed_text(map, kTransferCount).empty();
  record.to_leg_group_id = common::get_lexical_text(map, kToLegGroup);
  check_leg_groups(out, record, transfer_count_present);
  if (record.duration_limit && !record.duration_limit_type) {
    out.report({"FTR_011", std::string(kDurationLimitType), std::nullopt,
                std::string(kFilledExpected),
                "duration_limit tanımlandığında duration_limit_type de belirtilmelidir.",
                "duration_limit_type alanını (0–3) doldurun ya da duration_limit'i kaldırın."});
  }
  record.fare_product_id = common::get_lexical_text(map, kFareProductId);
  return record;
}

}  // namespace

TableResult<FareTransferRuleRecord> validate_fare_transfer_rules(const k1_parse::RawFile& file) {
  common::FileFindings findings{file.name, gtfs_core::EntityType::Row};
  TableResult<FareTransferRuleRecord> result;
  result.records = common::collect_rows<FareTransferRuleRecord>(
      file, [&](RowMap row, std::uint64_t line) {
        return validate_row(findings, std::move(row), line);
      });
  result.notices = std::move(findings.notices);
  return result;
}

}  // namespace gtfs_pipeline::k2::fare_transfer_rules
