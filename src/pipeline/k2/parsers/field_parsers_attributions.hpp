#pragma once
// The 0-or-1 role columns of attributions.txt, read and reported in one step.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k2::attributions {

// parse_u32 of the column. Blank or missing: nothing, silently. Not an
// unsigned integer: one Attribution notice under `code` with the parser's
// text, and nothing. 0 or 1: the value. Any other value: one notice
// "{column} alanı 0 veya 1 olmalıdır." and the value all the same.
// entity_id is the row's attribution_id cell as read (absent when blank).
// Used with ATR_004/is_producer, ATR_005/is_operator, ATR_006/is_authority.
std::optional<std::uint32_t> parse_role_enum(const common::RowMap& row,
                                             std::vector<gtfs_core::Notice>& notices,
                                             std::uint32_t& counter, std::string_view code,
                                             std::string_view column,
                                             std::optional<std::string> entity_id,
                                             std::uint64_t line, std::string_view file);

}  // namespace gtfs_pipeline::k2::attributions
