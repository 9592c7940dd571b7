#pragma once
// Cells of a file's records read by header position, found once per column,
// so that reading a row costs no lookup by column name.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pipeline/k1_parse/csv/record_table.hpp"

namespace gtfs_pipeline::k2::common {

// The header position a column reads: the last of a repeated name; none when
// the header lacks the name.
std::optional<std::uint32_t> column_position(std::span<const std::string> header,
                                             std::string_view name);

// The cell as tokenized, surrounding white space included; the empty text
// when the column is missing or the record shorter.
inline std::string_view record_cell(k1_parse::Record record,
                                    std::optional<std::uint32_t> position) {
  return position && *position < record.size() ? record[*position] : std::string_view();
}

// Absent when the column is missing or its cell is blank after trimming, else
// the cell exactly as written.
std::optional<std::string_view> lexical_cell(k1_parse::Record record,
                                             std::optional<std::uint32_t> position);

}  // namespace gtfs_pipeline::k2::common
