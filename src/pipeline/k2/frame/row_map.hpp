#pragma once
// A data row as a map from column name to cell, and the two ways of reading a
// cell from it.
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

// A file's column names (header cells as trimmed by the archive stage), held
// once and shared by every row map built from them.
using ColumnKeys = std::shared_ptr<const std::vector<std::string>>;
ColumnKeys column_keys(std::span<const std::string> header);

// Column name -> raw cell as tokenized, untrimmed. The names are views of
// the shared column keys, so a row costs its cells and not its header.
// Never iterated to produce output.
class RowMap {
 public:
  using Cells = absl::flat_hash_map<std::string_view, std::string>;
  using const_iterator = Cells::const_iterator;

  RowMap() = default;
  // A row that holds its own column names (a repeated name keeps the first).
  RowMap(std::initializer_list<std::pair<std::string, std::string>> cells);
  // Cells whose names view `keys`.
  RowMap(ColumnKeys keys, Cells cells) : keys_(std::move(keys)), cells_(std::move(cells)) {}

  const_iterator find(std::string_view column) const { return cells_.find(column); }
  bool contains(std::string_view column) const { return cells_.contains(column); }
  const std::string& at(std::string_view column) const { return cells_.at(column); }
  // The cell of the column, added empty (with a name of its own) when absent.
  std::string& operator[](std::string_view column);
  // Adds the cell unless the column is present; true when added.
  bool emplace(std::string_view column, std::string cell);
  const_iterator begin() const { return cells_.begin(); }
  const_iterator end() const { return cells_.end(); }
  std::size_t size() const { return cells_.size(); }
  bool empty() const { return cells_.empty(); }

 private:
  ColumnKeys keys_;                                 // owns the text the names view
  std::shared_ptr<std::deque<std::string>> added_;  // names of cells added one by one
  Cells cells_;
};

// One entry per header cell: the row's cell at the same position, or the empty
// text when the row is shorter. A repeated column name keeps the later cell;
// cells beyond the header are ignored.
RowMap build_row_map(const ColumnKeys& keys, std::span<const std::string_view> row);
// The same with keys of its own (for a single row).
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
