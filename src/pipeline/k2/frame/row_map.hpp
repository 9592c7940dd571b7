#pragma once
// A data row as a map from column name to cell, and the two ways of reading a
// cell from it.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#include <absl/strings/string_view.h>

namespace gtfs_pipeline::k2::common {

// Hash and equality that let a map keyed by std::string be searched with a
// std::string_view without building a string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const {
    return absl::Hash<absl::string_view>{}(absl::string_view(s.data(), s.size()));
  }
};
struct TextEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

// Column name (header cell as trimmed by the archive stage) -> raw cell as
// tokenized, untrimmed. Never iterated to produce output.
using RowMap = absl::flat_hash_map<std::string, std::string, TextHash, TextEq>;

// One entry per header cell: the row's cell at the same position, or the empty
// text when the row is shorter. A repeated column name keeps the later cell;
// cells beyond the header are ignored.
RowMap build_row_map(std::span<const std::string> header, std::span<const std::string_view> row);

// Absent when the column is not in the map, else the cell without Unicode
// white space at both ends (possibly empty). Views the map's text.
std::optional<std::string_view> get_trimmed_field(const RowMap& row, std::string_view column);

// Absent when the column is not in the map or its cell is blank after
// trimming, else the cell exactly as written. Views the map's text.
std::optional<std::string_view> get_lexical_field(const RowMap& row, std::string_view column);

// The cell as tokenized, surrounding white space included; the empty text
// when the column is not in the map. Views the map's text.
inline std::string_view get_raw_field(const RowMap& row, std::string_view column) {
  const auto it = row.find(column);
  return it == row.end() ? std::string_view() : std::string_view(it->second);
}

// The cell as get_lexical_field reads it, as an owned text.
inline std::optional<std::string> get_lexical_text(const RowMap& row, std::string_view column) {
  const auto cell = get_lexical_field(row, column);
  return cell ? std::optional<std::string>(std::string(*cell)) : std::nullopt;
}

// True when the column is missing or its cell is blank after trimming.
inline bool is_blank_field(const RowMap& row, std::string_view column) {
  const auto cell = get_trimmed_field(row, column);
  return !cell || cell->empty();
}

// The trimmed cell as an owned text; the empty text when the column is missing.
inline std::string get_trimmed_text(const RowMap& row, std::string_view column) {
  return std::string(get_trimmed_field(row, column).value_or(std::string_view()));
}

// The trimmed cell as an owned text; nothing when missing or blank.
inline std::optional<std::string> get_trimmed_nonempty(const RowMap& row, std::string_view column) {
  const auto cell = get_trimmed_field(row, column);
  if (!cell || cell->empty()) return std::nullopt;
  return std::string(*cell);
}

}  // namespace gtfs_pipeline::k2::common
