/*
 * Finds header positions and reads cells from tokenized records by position.
 */
#include "pipeline/k2/frame/record_cells.hpp"

#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::common {

// The whole header is scanned, and each match overwrites the earlier one, so with header [a, b, a]
// the name "a" gives 2.
std::optional<std::uint32_t> column_position(std::span<const std::string> header,
                                             std::string_view name) {
  std::optional<std::uint32_t> position;
  for (std::size_t i = 0; i < header.size(); ++i)
    if (header[i] == name) position = static_cast<std::uint32_t>(i);
  return position;
}

std::optional<std::string_view> lexical_cell(k1_parse::Record record,
                                             std::optional<std::uint32_t> position) {
  const std::string_view cell = record_cell(record, position);
  // A cell of only white space counts as absent, but a non-blank cell is returned untrimmed.
  if (gtfs_platform::trim_white_space(cell).empty()) return std::nullopt;
  return cell;
}

}  // namespace gtfs_pipeline::k2::common
