#pragma once
// Checks of a GTFS file's header record (ARC_014, ARC_019, ARC_015, ARC_017,
// ARC_025) and the column names it yields.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k1_parse/csv/record_table.hpp"

namespace gtfs_pipeline::k1_parse {

// Appends the header findings of `key` and returns the column names: each
// raw cell trimmed of white space, in order, empty names and repeats included.
std::vector<std::string> check_header(std::string_view key, Record raw_cells,
                                      std::vector<gtfs_core::Notice>& notices,
                                      std::uint32_t& counter);

}  // namespace gtfs_pipeline::k1_parse
