#pragma once
// translations.txt: records, the per-row checks, the lookups of translatable
// tables and fields, and the Japanese reading-language (ja-Hrkt) signal.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/validator_config.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"

namespace gtfs_pipeline::k2::translations {

// The text fields view the cells of `row_map`'s file rows, which keep them alive
// when the record is moved or copied.
struct TranslationRecord {
  std::string_view table_name;                    // trimmed; empty when missing
  std::string_view field_name;                    // trimmed; empty when missing
  std::string_view language;                      // trimmed; empty when missing
  std::string_view translation;                   // trimmed; empty when missing
  std::optional<std::string_view> record_id;      // as read, when not blank
  std::optional<std::string_view> record_sub_id;  // as read, when not blank
  std::optional<std::string_view> field_value;    // trimmed, when not empty
  common::RowMap row_map;
  std::uint64_t line = 0;
};

// One of the 30 GTFS tables a translation may name (exact, case-sensitive).
bool is_known_translation_table(std::string_view table);

// Absent when the pair is not a column of a known table; else whether the
// column's content is translatable.
std::optional<bool> spec_field_is_translatable(std::string_view table, std::string_view field);

// Whether the field is a column of the table, the GTFS-JP extension columns
// of trips and routes included.
bool table_has_field(std::string_view table, std::string_view field);

// "ja-Hrkt", the Japanese reading language, in any ASCII case (the text as
// given: callers trim).
bool is_reading_language(std::string_view language);

// Whether some data row's "language" cell (of the first column so named) is
// the reading language once trimmed: this marks the feed as GTFS-JP.
bool has_reading_language_translation(const k1_parse::RawFile& file);

// Validates every row. `is_gtfs_jp` is the feed's flag after this file's
// reading-language signal has been applied; with the "v4" profile it makes the
// record_sub_id check strict.
TableResult<TranslationRecord> validate_translations(const k1_parse::RawFile& file, bool is_gtfs_jp,
                                                     gtfs_config::GtfsJpProfile profile);

}  // namespace gtfs_pipeline::k2::translations
