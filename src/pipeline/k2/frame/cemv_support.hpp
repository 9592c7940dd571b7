#pragma once
// The cemv_support column that agency.txt and routes.txt share.
#include <cstdint>
#include <optional>
#include <string_view>

#include "pipeline/k2/frame/table_frame.hpp"

namespace gtfs_pipeline::k2::common {

// Reads cemv_support with parse_u32 and reports `code` on the row when the
// cell does not parse (the parser's text) or holds a value above 2. Returns
// the value, also when it is above 2; nothing when the column is missing, the
// cell blank or the text unparsable.
std::optional<std::uint32_t> read_cemv_support(RowFindings& r, std::string_view code);

}  // namespace gtfs_pipeline::k2::common
