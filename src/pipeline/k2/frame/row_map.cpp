#include "pipeline/k2/frame/row_map.hpp"

#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::common {

ColumnKeys column_keys(std::span<const std::string> header) {
  return std::make_shared<const std::vector<std::string>>(header.begin(), header.end());
}

RowMap::RowMap(std::initializer_list<std::pair<std::string, std::string>> cells) {
  cells_.reserve(cells.size());
  for (const auto& [column, cell] : cells)
    if (!cells_.contains(column)) (*this)[column] = cell;
}

std::string& RowMap::operator[](std::string_view column) {
  if (const auto it = cells_.find(column); it != cells_.end()) return it->second;
  if (!added_) added_ = std::make_shared<std::deque<std::string>>();
  added_->emplace_back(column);
  return cells_[std::string_view(added_->back())];
}

bool RowMap::emplace(std::string_view column, std::string cell) {
  if (cells_.contains(column)) return false;
  (*this)[column] = std::move(cell);
  return true;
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
