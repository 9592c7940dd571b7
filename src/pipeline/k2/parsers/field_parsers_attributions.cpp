/*
 * Reads one 0-or-1 role column of an attributions row and reports at most one notice per call. A
 * parse failure and an out-of-range value share the same place, code, field, expected text and
 * remediation; only the observed value and the message differ.
 */
#include "pipeline/k2/parsers/field_parsers_attributions.hpp"

#include <fmt/format.h>

#include "pipeline/k2/frame/k2_notice.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"

namespace gtfs_pipeline::k2::attributions {
namespace {

constexpr std::string_view kExpectedRole = "0 or 1";
constexpr std::string_view kRoleRemediation =
    "Her attribution rol alanını 0 veya 1 olarak ayarlayın.";
constexpr std::uint32_t kRoleUnset = 0;
constexpr std::uint32_t kRoleSet = 1;

}  // namespace

std::optional<std::uint32_t> parse_role_enum(const common::RowMap& row,
                                             std::vector<gtfs_core::Notice>& notices,
                                             std::uint32_t& counter, std::string_view code,
                                             std::string_view column,
                                             std::optional<std::string> entity_id,
                                             std::uint64_t line, std::string_view file) {
  auto outcome = common::parse_u32(row, column);
  // A blank or missing cell stops here, before any place is built, so nothing is reported.
  if (outcome.is_none()) return std::nullopt;
  // The Place takes entity_id by move and holds the caller's row by address only.
  const common::Place place{.entity_type = gtfs_core::EntityType::Attribution,
                            .entity_id = std::move(entity_id),
                            .file = file,
                            .line = line,
                            .row = &row};
  if (outcome.is_error()) {
    std::optional<std::string> observed;
    // The observed value is the trimmed cell text, and it stays absent when no trimmed value can
    // be fetched.
    if (const auto trimmed = common::get_trimmed_field(row, column)) observed.emplace(*trimmed);
    // The message is the parser's own text, moved out because the outcome is not read again.
    notices.push_back(common::make_k2_notice_at(counter, place,
                                                {.code = code,
                                                 .field = std::string(column),
                                                 .observed = std::move(observed),
                                                 .expected = std::string(kExpectedRole),
                                                 .message = std::move(*outcome.error),
                                                 .remediation = kRoleRemediation}));
    return std::nullopt;
  }
  const std::uint32_t value = *outcome.value;
  // For example, a cell of 2 parses cleanly but yields one notice with observed "2", and 2 is
  // still returned.
  if (value != kRoleUnset && value != kRoleSet) {
    notices.push_back(
        common::make_k2_notice_at(counter, place,
                                  {.code = code,
                                   .field = std::string(column),
                                   .observed = std::to_string(value),
                                   .expected = std::string(kExpectedRole),
                                   .message = fmt::format("{} alanı 0 veya 1 olmalıdır.", column),
                                   .remediation = kRoleRemediation}));
  }
  return value;
}

}  // namespace gtfs_pipeline::k2::attributions
