/*
 * Reads a feed_info date column with parse_service_date. A valid date is returned. A blank or
 * absent cell gives nothing without a notice. A malformed cell appends one Feed notice, made by
 * make_k2_notice_at from the counter, file, line and row, and then gives nothing.
 */
#include "pipeline/k2/parsers/field_parsers_feed_info.hpp"

#include <string>

#include "pipeline/k2/frame/k2_notice.hpp"

namespace gtfs_pipeline::k2::feed_info {
namespace {

constexpr std::string_view kExpectedDate = "YYYYMMDD";
constexpr std::string_view kDateRemediation =
    "Alanı geçerli bir GTFS servis tarihi formatına (YYYYMMDD) ayarlayın.";

}  // namespace

std::optional<common::ServiceDate> parse_date_field(const common::RowMap& row,
                                                    std::vector<gtfs_core::Notice>& notices,
                                                    std::uint32_t& counter, std::string_view code,
                                                    std::string_view column, std::uint64_t line,
                                                    std::string_view file) {
  auto outcome = common::parse_service_date(row, column);
  // Both ok and none take this path; value then holds the date or stays empty.
  if (!outcome.is_error()) return outcome.value;
  std::optional<std::string> observed;
  // The observed value is the trimmed cell, so the notice shows it without the surrounding white
  // space that may itself have caused the error.
  if (const auto trimmed = common::get_trimmed_field(row, column)) observed.emplace(*trimmed);
  notices.push_back(common::make_k2_notice_at(
      counter,
      {.entity_type = gtfs_core::EntityType::Feed, .file = file, .line = line, .row = &row},
      {.code = code,
       .field = std::string(column),
       .observed = std::move(observed),
       .expected = std::string(kExpectedDate),
       .message = std::move(*outcome.error),
       .remediation = kDateRemediation}));
  return std::nullopt;
}

}  // namespace gtfs_pipeline::k2::feed_info
