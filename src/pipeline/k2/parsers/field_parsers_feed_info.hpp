#pragma once
// The date columns of feed_info.txt, read and reported in one step.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/parsers/field_parsers_dates.hpp"

namespace gtfs_pipeline::k2::feed_info {

// parse_service_date of the column. A blank or missing cell gives nothing
// silently; a bad cell appends one Feed notice under `code` (observed value =
// the trimmed cell, expected "YYYYMMDD", the parser's text as message) and
// gives nothing. Used with FIN_005/feed_start_date and FIN_006/feed_end_date.
std::optional<common::ServiceDate> parse_date_field(const common::RowMap& row,
                                                    std::vector<gtfs_core::Notice>& notices,
                                                    std::uint32_t& counter, std::string_view code,
                                                    std::string_view column, std::uint64_t line,
                                                    std::string_view file);

}  // namespace gtfs_pipeline::k2::feed_info
