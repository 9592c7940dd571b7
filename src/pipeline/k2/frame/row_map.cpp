#include "pipeline/k2/frame/row_map.hpp"

#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::common {

ColumnKeys column_keys(std::span<const std::string> header) {
  return std::make_shared<const std::vector<std::string>>(header.begin(), header.end());
}

RowMap::RowMap(std::initializer_list<std::pair<std::string, std::string>> cells) {
  auto names = std::make_shared<std::vector<std::string>>();
  names->reserve(cells.size());
  for (const auto& cell : cells) names->push_back(cell.first);
  cells_.reserve(cells.size());
  std::size_t k = 0;
  for (const auto& cell : cells) cells_.emplace((*names)[k++], cell.second);
  keys_ = std::move(names);
}

RowMap build_row_map(const ColumnKeys& keys, std::span<const std::string_view> row) {
  RowMap::Cells cells;
  cells.reserve(keys->size());
  for (std::size_t i = 0; i < keys->size(); ++i) {
    std::string value = i < row.size() ? std::string(row[i]) : std::string();
    cells.insert_or_assign(std::string_view((*keys)[i]), std::move(value));
  }
  return RowMap(keys, std::move(cells));
}

RowMap build_row_map(std::span<const std::string> header, std::span<const std::string_view> row) {
  return build_row_map(column_keys(header), row);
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
