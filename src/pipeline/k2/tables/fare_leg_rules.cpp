/*
 * Reads each fare_leg_rules.txt row into a FareLegRuleRecord whose id fields are views into the
 * record's own row_map. Only rule_priority is checked: collect_rows_in_blocks hands rows to
 * validate_row together with the file's shared findings, and a bad rule_priority yields FLG_007
 * with the row's leg_group_id as its entity id.
 */
#include "pipeline/k2/tables/fare_leg_rules.hpp"

#include <string_view>
#include <utility>

#include "pipeline/k2/frame/table_frame.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"

namespace gtfs_pipeline::k2::fare_leg_rules {
namespace {

using common::OptText;
using common::RowMap;

constexpr std::string_view kRulePriority = "rule_priority";

FareLegRuleRecord validate_row(common::FileFindings& findings, RowMap row, std::uint64_t line) {
  FareLegRuleRecord record;
  // Moved in before any view is taken, so the views point into record.row_map, which the record
  // keeps alive.
  record.row_map = std::move(row);
  record.line = line;
  const RowMap& map = record.row_map;

  record.leg_group_id = common::get_lexical_field(map, "leg_group_id");
  auto priority = common::parse_u32(map, kRulePriority);
  if (priority.error) {
    // Built only when there is a finding, with leg_group_id, copied by owned_text, as the entity
    // id.
    common::RowFindings out{findings, map, line, common::owned_text(record.leg_group_id)};
    out.report({.code = "FLG_007",
                .field = std::string(kRulePriority),
                .observed = common::get_trimmed_text(map, kRulePriority),
                .expected = std::string(">= 0"),
                .message = std::move(*priority.error),
                .remediation = "rule_priority için negatif olmayan bir tam sayı girin."});
  }
  record.rule_priority = priority.value;
  record.network_id = common::get_lexical_field(map, "network_id");
  record.from_area_id = common::get_lexical_field(map, "from_area_id");
  record.to_area_id = common::get_lexical_field(map, "to_area_id");
  record.from_timeframe_group_id = common::get_lexical_field(map, "from_timeframe_group_id");
  record.to_timeframe_group_id = common::get_lexical_field(map, "to_timeframe_group_id");
  record.fare_product_id = common::get_raw_field(map, "fare_product_id");
  return record;
}

}  // namespace

TableResult<FareLegRuleRecord> validate_fare_leg_rules(const k1_parse::RawFile& file) {
  // Findings of this file carry the Row entity type.
  common::FileFindings findings{file.name, gtfs_core::EntityType::Row};
  TableResult<FareLegRuleRecord> result;
  result.records = common::collect_rows_in_blocks<FareLegRuleRecord>(file, findings, validate_row);
  result.notices = std::move(findings.notices);
  return result;
}

}  // namespace gtfs_pipeline::k2::fare_leg_rules
