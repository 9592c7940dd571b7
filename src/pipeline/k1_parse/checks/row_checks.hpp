#pragma once
// Checks of one data record of a GTFS file (ARC_012, ARC_034, ARC_021,
// ARC_030), and their messages.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k1_parse/csv/record_table.hpp"
#include "pipeline/k1_parse/csv/rfc4180_acc.hpp"

namespace gtfs_pipeline::k1_parse {

struct Arc012Finding {
  std::string message;
  std::string observed_value;
  std::string_view remediation;
  bool short_row = false;  // fewer cells than header names
};

// Nothing when the record has as many cells as the header has names.
std::optional<Arc012Finding> arc012_check(std::string_view file, std::uint64_t line,
                                          std::size_t row_length, std::size_t header_length);

// The record repeats the header: same non-zero length, each cell trimmed equal
// to the name at its position.
bool arc034_is_header_repeat(Record cells, const std::vector<std::string>& header_names);

// First code point in U+0000-0008, U+000E-001F, U+007F, U+E000-F8FF or
// U+FFF0-FFFF, cells in order.
std::optional<char32_t> arc021_bad_char(Record cells);
std::string arc021_message(std::string_view file, char32_t c);

// First TAB, LF or CR byte, cells in order.
std::optional<char> arc030_bad_whitespace(Record cells);
std::string arc030_message(std::string_view file, char c);

// "U+XXXX": upper-case hexadecimal, at least four digits.
std::string code_point_label(char32_t c);

}  // namespace gtfs_pipeline::k1_parse
