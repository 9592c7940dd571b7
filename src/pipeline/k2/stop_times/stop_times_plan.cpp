/*
 * Finds a raw field of one CSV record by counting commas, with no regard for quotes.
 */
#include "pipeline/k2/stop_times/stop_times_plan.hpp"

#include "pipeline/k1_parse/csv/csv_bytes.hpp"

namespace gtfs_pipeline::k2::stop_times {

std::optional<std::string_view> raw_field(std::string_view text, std::size_t column) {
  for (std::size_t k = 0; k < column; ++k) {
    const std::size_t comma = text.find(k1_parse::csv_bytes::kComma);
    if (comma == std::string_view::npos) return std::nullopt;
    text.remove_prefix(comma + 1);
  }
  // Column 2 of "a,b,c,d" gives "c"; npos runs the last field to the record's end.
  return text.substr(0, text.find(k1_parse::csv_bytes::kComma));
}

}  // namespace gtfs_pipeline::k2::stop_times
