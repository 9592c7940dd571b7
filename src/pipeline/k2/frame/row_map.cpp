#include "pipeline/k2/frame/row_map.hpp"

#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::common {

RowMap build_row_map(std::span<const std::string> header, std::span<const std::string_view> row) {
  RowMap map;
  map.reserve(header.size());
  for (std::size_t i = 0; i < header.size(); ++i) {
    std::string value = i < row.size() ? std::string(row[i]) : std::string();
    map.insert_or_assign(header[i], std::move(value));
  }
  return map;
}

std::optional<std::string_view> get_trimmed_field(const RowMap& row, std::string_view column) {
  const auto it = row.find(column);
  if (it == row.end()) return std::nullopt;
  return gtfs_platform::trim_white_space(it->second);
}

std::optional<std::string_view> get_lexical_field(const RowMap& row, std::string_view column) {
  const auto it = row.find(column);
  if (it == row.end() || gtfs_platform::trim_white_space(it->second).empty()) return std::nullopt;
  return std::string_view(it->second);
}

}  // namespace gtfs_pipeline::k2::common
