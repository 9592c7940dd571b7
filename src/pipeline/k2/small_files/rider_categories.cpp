#include "pipeline/k2/small_files/rider_categories.hpp"

#include <fmt/format.h>

#include "pipeline/k2/parsers/field_parsers_numbers.hpp"
#include "pipeline/k2/parsers/field_parsers_url.hpp"
#include "pipeline/k2/frame/k2_notice.hpp"
#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k2::rider_categories {
namespace {

using common::OptText;
using gtfs_core::Notice;

constexpr std::string_view kBooleanExpected = "0 or 1";
constexpr std::string_view kAgeExpected = ">= 0";

struct RowReporter {
  const RiderCategoryRecord& record;
  std::string_view file;
  std::uint32_t& counter;
  std::vector<Notice>& notices;

  // The row's identifier when it is not empty.
  OptText entity_id() const {
    return record.rider_category_id.empty() ? std::nullopt : OptText(record.rider_category_id);
  }

  void report(std::string_view code, OptText id, std::string_view field, OptText observed,
              OptText expected, std::string message, std::string_view remediation) {
    notices.push_back(common::make_k2_notice(counter,
                                             {.code = code,
                                              .entity_type = gtfs_core::EntityType::Row,
                                              .entity_id = std::move(id),
                                              .file = std::string(file),
                                              .line = record.line,
                                              .field = std::string(field),
                                              .observed = std::move(observed),
                                              .expected = std::move(expected),
                                              .message = std::move(message),
                                              .remediation = remediation},
                                             &record.row_map));
  }

  void report(std::string_view code, std::string_view field, OptText observed, OptText expected,
              std::string message, std::string_view remediation) {
    report(code, entity_id(), field, std::move(observed), std::move(expected),
           std::move(message), remediation);
  }
};

std::optional<std::uint32_t> read_default_flag(RiderCategoryRecord& record, RowReporter& out) {
  constexpr std::string_view kColumn = "is_default_fare_category";
  auto parsed = common::parse_u32(record.row_map, kColumn);
  if (parsed.error) {
    out.report("RCT_003", kColumn, common::get_trimmed_text(record.row_map, kColumn),
               std::string(kBooleanExpected), std::move(*parsed.error), "0 veya 1 kullanın.");
  } else if (parsed.value && *parsed.value > 1) {
    out.report("RCT_003", kColumn, fmt::format("{}", *parsed.value),
               std::string(kBooleanExpected),
               "is_default_fare_category geçerli bir enum değeri değil.",
               "0 (varsayılan değil) veya 1 (varsayılan) kullanın.");
  }
  return parsed.value;
}

std::optional<std::uint32_t> read_age(RiderCategoryRecord& record, std::string_view column,
                                      std::string_view remediation, RowReporter& out) {
  auto parsed = common::parse_u32(record.row_map, column);
  if (parsed.error) {
    out.report("RCT_004", column, common::get_trimmed_text(record.row_map, column),
               std::string(kAgeExpected), std::move(*parsed.error), remediation);
  }
  return parsed.value;
}

RiderCategoryRecord validate_row(const k1_parse::RawFile& file, std::size_t index,
                                 std::uint32_t& counter, std::vector<Notice>& notices) {
  RiderCategoryRecord record;
  record.row_map = common::build_row_map(file.headers, file.rows[index]);
  record.line = file.rows.line(index);
  const common::RowMap& row = record.row_map;
  RowReporter out{record, file.name, counter, notices};

  record.rider_category_id = common::get_raw_field(row, "rider_category_id");
  const auto name = common::get_trimmed_field(row, "rider_category_name");
  record.rider_category_name = std::string(name.value_or(std::string_view()));
  if (name && name->empty()) {
    out.report("RCT_002", "rider_category_name", std::nullopt, std::string("dolu"),
               "rider_category_name zorunludur.", "Her yolcu kategorisi için bir isim girin.");
  }

  record.is_default_fare_category = read_default_flag(record, out);
  record.min_age =
      read_age(record, "min_age", "min_age için negatif olmayan bir tam sayı girin.", out);
  record.max_age =
      read_age(record, "max_age", "max_age için negatif olmayan bir tam sayı girin.", out);
  if (record.min_age && record.max_age && *record.max_age < *record.min_age) {
    out.report("RCT_005", "max_age", fmt::format("{}", *record.max_age),
               fmt::format(">= {}", *record.min_age),
               fmt::format("max_age ({}) min_age ({}) değerinden küçük olamaz.", *record.max_age,
                           *record.min_age),
               "max_age değerini min_age'e eşit veya daha büyük yapın.");
  }

  if (const auto url = common::get_lexical_field(row, "eligibility_url")) {
    record.eligibility_url = std::string(*url);
    if (!common::looks_like_url(*url)) {
      out.report("RCT_007", record.rider_category_id, "eligibility_url", std::string(*url),
                 std::nullopt, "eligibility_url geçerli bir URL değil.",
                 "eligibility_url için geçerli bir http/https URL'si kullanın.");
    }
  }
  return record;
}

}  // namespace

TableResult<RiderCategoryRecord> validate_rider_categories(const k1_parse::RawFile& file) {
  TableResult<RiderCategoryRecord> result;
  result.records.reserve(file.rows.size());
  std::uint32_t counter = 0;
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    result.records.push_back(validate_row(file, i, counter, result.notices));
  }
  return result;
}

}  // namespace gtfs_pipeline::k2::rider_categories
