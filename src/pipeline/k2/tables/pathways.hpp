#pragma once
// pathways.txt records and their validator.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"

namespace gtfs_pipeline::k2::pathways {

// The text fields view the cells of `row_map`'s file rows, which keep them alive
// when the record is moved or copied.
struct PathwayRecord {
  std::string_view pathway_id;    // as read
  std::string_view from_stop_id;  // as read
  std::string_view to_stop_id;    // as read
  std::optional<std::uint32_t> pathway_mode;
  std::optional<std::uint32_t> is_bidirectional;
  std::optional<double> length;
  std::optional<std::uint32_t> traversal_time;
  std::optional<std::int32_t> stair_count;
  std::optional<double> max_slope;
  std::optional<double> min_width;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

// Row findings in file order, then the summaries of recommended values that
// are missing (PTH_009, PTH_008, PTH_029, PTH_025).
TableResult<PathwayRecord> validate_pathways(const k1_parse::RawFile& file);

// An enumerated column read as an unsigned number from the cell as written: a
// value outside `allowed` is reported under `code` and still returned; an
// unparsable cell is reported and gives nothing; a blank cell gives nothing.
// `remediation` is a fixed text (the notices keep a view of it).
std::optional<std::uint32_t> parse_enum_u32(
    const common::RowMap& row, std::vector<gtfs_core::Notice>& notices, std::uint32_t& counter,
    std::string_view code, std::string_view column, std::span<const std::string_view> allowed,
    std::string_view remediation, const std::optional<std::string>& entity_id, std::uint64_t line,
    std::string_view file);

}  // namespace gtfs_pipeline::k2::pathways
