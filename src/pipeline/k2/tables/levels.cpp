/*
 * Validates levels.txt row by row: validate_levels hands validate_row to collect_rows_in_blocks
 * with one FileFindings and returns the records with its notices. For each row validate_row stores
 * the raw level_id, which also becomes the entity id of the row's findings when not empty, then
 * runs the level_id, level_index and level_name checks in that order, the last two filling the
 * record as they go.
 */
#include "pipeline/k2/tables/levels.hpp"

#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/frame/table_frame.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"

namespace gtfs_pipeline::k2::levels {
namespace {

using common::OptText;
using common::RowFindings;
using common::RowMap;

constexpr std::size_t kMaxLevelNameChars = 255;

void check_level_id(RowFindings& r) {
  const auto trimmed = common::get_trimmed_field(r.row, "level_id");
  // An absent column gives no field and a filled one passes; only a present, blank level_id is
  // LVL_008, reported without an entity id.
  if (!trimmed || !trimmed->empty()) return;
  r.report_as(std::nullopt, {.code = "LVL_008",
                             .field = "level_id",
                             .observed = std::string(),
                             .message = "level_id zorunludur.",
                             .remediation = "Her kata benzersiz bir level_id verin."});
}

void check_level_index(RowFindings& r, LevelRecord& record) {
  auto index = common::parse_finite_f64(r.row, "level_index");
  // The parsed number is stored even when a finding follows.
  record.level_index = index.value;
  if (index.error) {
    r.report({.code = "LVL_002",
              .field = "level_index",
              .observed = common::get_trimmed_text(r.row, "level_index"),
              .message = std::move(*index.error),
              .remediation = "level_index için geçerli bir sayısal değer girin."});
  } else if (index.is_none() && r.row.contains("level_index")) {
    r.report({.code = "LVL_007",
              .field = "level_index",
              .observed = std::string(),
              .message = "level_index zorunludur.",
              .remediation = "level_index alanını sayısal bir değerle doldurun."});
  }
}

void check_level_name(RowFindings& r, LevelRecord& record) {
  record.level_name = common::get_trimmed_nonempty(r.row, "level_name");
  // Unlike the other checks, an absent column and a blank cell are both LVL_003.
  if (!record.level_name) {
    r.report({.code = "LVL_003",
              .field = "level_name",
              .observed = std::string(),
              .message = "level_name önerilen ancak eksik.",
              .remediation = "Okunabilir bir level_name ekleyin."});
    return;
  }
  const std::size_t n = common::char_count(*record.level_name);
  // Example: a 255-character name passes and 256 gives LVL_005; the count is char_count's, taken
  // on the trimmed name.
  if (n <= kMaxLevelNameChars) return;
  r.report({.code = "LVL_005",
            .field = "level_name",
            .observed = fmt::format("{} karakter", n),
            .expected = "≤ 255 karakter",
            .message =
                fmt::format("'{}' katmanının level_name değeri {} karakter — 255 sınırını aşıyor.",
                            record.level_id, n),
            .remediation = "level_name'i 255 karakterin altına kısaltın."});
}

LevelRecord validate_row(common::FileFindings& out, RowMap row_map, std::uint64_t line) {
  LevelRecord record;
  record.row_map = std::move(row_map);
  record.line = line;
  record.level_id = std::string(common::get_raw_field(record.row_map, "level_id"));
  OptText level_id;
  if (!record.level_id.empty()) level_id = record.level_id;
  RowFindings r{out, record.row_map, line, std::move(level_id)};
  check_level_id(r);
  check_level_index(r, record);
  check_level_name(r, record);
  return record;
}

}  // namespace

TableResult<LevelRecord> validate_levels(const k1_parse::RawFile& file) {
  common::FileFindings out{file.name, gtfs_core::EntityType::Level};
  auto records = common::collect_rows_in_blocks<LevelRecord>(file, out, validate_row);
  return {std::move(records), std::move(out.notices)};
}

}  // namespace gtfs_pipeline::k2::levels
