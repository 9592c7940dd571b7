/*
 * Reads rider_categories.txt into RiderCategoryRecords and reports problems found within each row.
 * validate_rider_categories hands every row to validate_row, which fills the record. Through a
 * RowReporter, validate_row adds notices to one list, with one counter shared across all rows. The
 * age range check needs both ages parsed, so it runs after read_age has filled them.
 */
#include "pipeline/k2/small_files/rider_categories.hpp"

#include <fmt/format.h>

#include "pipeline/k2/frame/k2_notice.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"
#include "pipeline/k2/parsers/field_parsers_url.hpp"

namespace gtfs_pipeline::k2::rider_categories {
namespace {

using common::Finding;
using common::OptText;
using gtfs_core::Notice;

// Expected values shown in the RCT_003 and RCT_004 findings.
constexpr std::string_view kBooleanExpected = "0 or 1";
constexpr std::string_view kAgeExpected = ">= 0";

// Holds a reference to the record, so it sees rider_category_id once validate_row has set it.
struct RowReporter {
  const RiderCategoryRecord& record;
  std::string_view file;
  std::uint32_t& counter;
  std::vector<Notice>& notices;

  // The row's identifier when it is not empty.
  OptText entity_id() const {
    // An empty id, whether from a missing column or a blank cell, becomes no entity id.
    return record.rider_category_id.empty() ? std::nullopt : OptText(record.rider_category_id);
  }

  void report_as(OptText id, Finding f) {
    notices.push_back(common::make_k2_notice_at(counter,
                                                {.entity_type = gtfs_core::EntityType::Row,
                                                 .entity_id = std::move(id),
                                                 .file = file,
                                                 .line = record.line,
                                                 .row = &record.row_map},
                                                std::move(f)));
  }

  // Uses the id as it stands at the moment of the report.
  void report(Finding f) { report_as(entity_id(), std::move(f)); }
};

// A parse error and a value above 1 are both RCT_003, but the value (for example 2) is still
// returned, so the record keeps it.
std::optional<std::uint32_t> read_default_flag(RiderCategoryRecord& record, RowReporter& out) {
  constexpr std::string_view kColumn = "is_default_fare_category";
  auto parsed = common::parse_u32(record.row_map, kColumn);
  if (parsed.error) {
    out.report({.code = "RCT_003",
                .field = std::string(kColumn),
                .observed = common::get_trimmed_text(record.row_map, kColumn),
                .expected = std::string(kBooleanExpected),
                .message = std::move(*parsed.error),
                .remediation = "0 veya 1 kullanın."});
  } else if (parsed.value && *parsed.value > 1) {
    out.report({.code = "RCT_003",
                .field = std::string(kColumn),
                .observed = fmt::format("{}", *parsed.value),
                .expected = std::string(kBooleanExpected),
                .message = "is_default_fare_category geçerli bir enum değeri değil.",
                .remediation = "0 (varsayılan değil) veya 1 (varsayılan) kullanın."});
  }
  return parsed.value;
}

// Only parse errors are reported; any value parse_u32 accepts passes here, and the caller compares
// the two ages.
std::optional<std::uint32_t> read_age(RiderCategoryRecord& record, std::string_view column,
                                      std::string_view remediation, RowReporter& out) {
  auto parsed = common::parse_u32(record.row_map, column);
  if (parsed.error) {
    out.report({.code = "RCT_004",
                .field = std::string(column),
                .observed = common::get_trimmed_text(record.row_map, column),
                .expected = std::string(kAgeExpected),
                .message = std::move(*parsed.error),
                .remediation = remediation});
  }
  return parsed.value;
}

RiderCategoryRecord validate_row(const k1_parse::RawFile& file, const common::SharedFileRows& rows,
                                 std::size_t index, std::uint32_t& counter,
                                 std::vector<Notice>& notices) {
  RiderCategoryRecord record;
  record.row_map = common::RowMap(rows, index);
  record.line = file.rows.line(index);
  const common::RowMap& row = record.row_map;
  RowReporter out{record, file.name, counter, notices};

  record.rider_category_id = common::get_raw_field(row, "rider_category_id");
  const auto name = common::get_trimmed_field(row, "rider_category_name");
  // A missing column gives an empty name and no finding; only a present, blank cell raises
  // RCT_002.
  record.rider_category_name = std::string(name.value_or(std::string_view()));
  if (name && name->empty()) {
    out.report({.code = "RCT_002",
                .field = "rider_category_name",
                .expected = std::string("dolu"),
                .message = "rider_category_name zorunludur.",
                .remediation = "Her yolcu kategorisi için bir isim girin."});
  }

  // read_default_flag reads record.row_map, which was set at the top of this function.
  record.is_default_fare_category = read_default_flag(record, out);
  record.min_age =
      read_age(record, "min_age", "min_age için negatif olmayan bir tam sayı girin.", out);
  record.max_age =
      read_age(record, "max_age", "max_age için negatif olmayan bir tam sayı girin.", out);
  // For min_age 18 and max_age 12, this reports observed "12" and expected ">= 18"; equal ages
  // pass, and a missing or unparsable age skips the check.
  if (record.min_age && record.max_age && *record.max_age < *record.min_age) {
    out.report({.code = "RCT_005",
                .field = "max_age",
                .observed = fmt::format("{}", *record.max_age),
                .expected = fmt::format(">= {}", *record.min_age),
                .message = fmt::format("max_age ({}) min_age ({}) değerinden küçük olamaz.",
                                       *record.max_age, *record.min_age),
                .remediation = "max_age değerini min_age'e eşit veya daha büyük yapın."});
  }

  // Only a non-blank cell gets here; the URL is stored before it is checked, so an invalid one is
  // kept.
  if (const auto url = common::get_lexical_field(row, "eligibility_url")) {
    record.eligibility_url = std::string(*url);
    if (!common::looks_like_url(*url)) {
      out.report_as(
          record.rider_category_id,
          {.code = "RCT_007",
           .field = "eligibility_url",
           .observed = std::string(*url),
           .message = "eligibility_url geçerli bir URL değil.",
           .remediation = "eligibility_url için geçerli bir http/https URL'si kullanın."});
    }
  }
  return record;
}

}  // namespace

// One counter serves all rows, so notice numbering follows file order.
TableResult<RiderCategoryRecord> validate_rider_categories(const k1_parse::RawFile& file) {
  TableResult<RiderCategoryRecord> result;
  result.records.reserve(file.rows.size());
  std::uint32_t counter = 0;
  const common::SharedFileRows rows = common::file_rows(file);
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    result.records.push_back(validate_row(file, rows, i, counter, result.notices));
  }
  return result;
}

}  // namespace gtfs_pipeline::k2::rider_categories
