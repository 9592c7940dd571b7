#pragma once
// Column positions of a streamed file and cell access by position.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gtfs_pipeline::k2::streamed {

using ColumnIndex = std::optional<std::size_t>;

// The first header name equal to `name` byte for byte.
inline ColumnIndex find_column(const std::vector<std::string>& headers, std::string_view name) {
  const auto it = std::find(headers.begin(), headers.end(), name);
  if (it == headers.end()) return std::nullopt;
  return static_cast<std::size_t>(it - headers.begin());
}

// The field at the column's position; nothing when the header lacks the
// column or the record is too short to reach it.
inline std::optional<std::string_view> cell_at(std::span<const std::string_view> fields,
                                               const ColumnIndex& column) {
  if (!column || *column >= fields.size()) return std::nullopt;
  return fields[*column];
}

// The same, with a missing cell read as the empty text.
inline std::string_view cell_or_empty(std::span<const std::string_view> fields,
                                      const ColumnIndex& column) {
  return cell_at(fields, column).value_or(std::string_view());
}

}  // namespace gtfs_pipeline::k2::streamed
