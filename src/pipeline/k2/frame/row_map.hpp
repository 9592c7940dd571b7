#pragma once
// A data row read by column name, and the ways of reading a cell from it. The
// rows of a file share one column index and one block of cells that view the
// file's decoded text, so a row costs a few words and not a copy of its cells.
#include <cstddef>
#include <cstdint>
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

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "platform/unicode.hpp"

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

// A file's column names (header cells as trimmed by the archive stage), one
// slot per distinct name in first-seen order, and the header position each
// slot reads: the last of a repeated name. Moved, never copied: the keys of
// `slots` view the strings of `names`.
struct ColumnIndex {
  ColumnIndex() = default;
  ColumnIndex(ColumnIndex&&) = default;
  ColumnIndex& operator=(ColumnIndex&&) = default;
  ColumnIndex(const ColumnIndex&) = delete;
  ColumnIndex& operator=(const ColumnIndex&) = delete;

  // Up to this many names a lookup compares them one by one, which costs
  // less than hashing the name; rows are read by name many times each.
  static constexpr std::size_t kMaxScannedNames = 24;

  std::vector<std::string> names;
  std::vector<std::uint32_t> positions;
  absl::flat_hash_map<std::string_view, std::uint32_t, TextHash, TextEq> slots;  // name -> slot

  std::optional<std::uint32_t> slot(std::string_view name) const {
    if (names.size() <= kMaxScannedNames) {
      for (std::size_t k = 0; k < names.size(); ++k)
        if (names[k] == name) return static_cast<std::uint32_t>(k);
      return std::nullopt;
    }
    const auto it = slots.find(name);
    return it == slots.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
  }
};

// The data rows of one file as row maps read them: one cell per slot of the
// column index, the empty text where a row is shorter than the header. A cell
// inside the file's text is kept as its offset and length there; any other
// (an unquoted value that differs from its source bytes) is copied once into
// a block that follows the text. Keeps the file's text alive. Rows of one
// file are read on several threads while each record copies the shared
// pointer: the rows start on a cache line of their own, away from the
// reference counts that the copies keep writing.
inline constexpr std::size_t kCacheLineBytes = 64;
class alignas(kCacheLineBytes) FileRows {
 public:
  // Total bytes of text and copied cells that the 32-bit offsets can reach;
  // past it the cells are kept as plain views.
  static constexpr std::size_t kMaxCompactBytes = 0xFFFF'FFFFu;

  FileRows(std::span<const std::string> header, const k1_parse::RecordTable& rows,
           std::shared_ptr<const k1_parse::CellStorage> storage,
           std::size_t max_compact_bytes = kMaxCompactBytes);

  std::size_t size() const { return row_count_; }
  const ColumnIndex& columns() const { return columns_; }
  std::string_view cell(std::size_t row, std::uint32_t slot) const;

 private:
  struct CompactCell {
    std::uint32_t offset;  // into the text, or past its end into `copied_`
    std::uint32_t length;
  };
  bool fill_compact(const k1_parse::RecordTable& rows, std::size_t max_compact_bytes);
  void fill_wide(const k1_parse::RecordTable& rows);

  ColumnIndex columns_;
  std::size_t row_count_ = 0;
  std::shared_ptr<const k1_parse::CellStorage> storage_;
  std::string_view text_;
  std::string copied_;
  std::unique_ptr<CompactCell[]> compact_;  // row_count_ x slots, row by row
  std::vector<std::string_view> wide_;      // used instead of compact_ past the offset range
  bool is_wide_ = false;
};
using SharedFileRows = std::shared_ptr<const FileRows>;

// The rows of a file read whole by the archive stage.
SharedFileRows file_rows(const k1_parse::RawFile& file);

// The same rows under a reference count of their own, on a cache line of its
// own: for the row maps one thread makes while other threads make theirs,
// which would otherwise all write one count.
SharedFileRows with_own_count(const SharedFileRows& rows);

// A column of a file looked up once by name, to read it from every row of the
// file without the search. A row of another file, or one that holds its own
// cells, is still searched by name.
struct ColumnSlot {
  const FileRows* rows = nullptr;  // the rows it was looked up in
  std::string_view name;
  std::optional<std::uint32_t> slot;  // none: the file has no such column
};

// Column name -> raw cell as tokenized, untrimmed. A row of a file views the
// file's shared rows; a row built from literal cells, or written to, holds
// its own cells. Iterates its columns in header (or insertion) order; never
// iterated to produce output.
class RowMap {
 public:
  using value_type = std::pair<std::string_view, std::string_view>;

  class const_iterator {
   public:
    const_iterator() = default;
    const_iterator(const RowMap* row, std::size_t slot) : row_(row), slot_(slot) {}
    const value_type& operator*() const { return load(); }
    const value_type* operator->() const { return &load(); }
    const_iterator& operator++() {
      ++slot_;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return slot_ == o.slot_; }

   private:
    const value_type& load() const {
      current_ = row_->entry(slot_);
      return current_;
    }
    const RowMap* row_ = nullptr;
    std::size_t slot_ = 0;
    mutable value_type current_;
  };

  RowMap() = default;
  // A row that holds its own column names (a repeated name keeps the first).
  RowMap(std::initializer_list<std::pair<std::string, std::string>> cells);
  // Row `row` of the file's rows.
  RowMap(SharedFileRows rows, std::size_t row) : rows_(std::move(rows)), row_(row) {}
  RowMap(const RowMap& o);
  RowMap& operator=(const RowMap& o);
  RowMap(RowMap&&) noexcept = default;
  RowMap& operator=(RowMap&&) noexcept = default;
  ~RowMap() = default;

  const_iterator find(std::string_view column) const;
  // The column looked up in this row's file, for cell().
  ColumnSlot column_slot(std::string_view column) const;
  // The column's cell as find() reads it; nothing when the row has no such
  // column.
  std::optional<std::string_view> cell(const ColumnSlot& column) const;
  bool contains(std::string_view column) const { return find(column) != end(); }
  // The cell of the column; throws std::out_of_range when it is absent.
  std::string_view at(std::string_view column) const;
  // The cell of the column, added empty when absent (the row then holds its
  // own copy of every cell).
  std::string& operator[](std::string_view column);
  // Adds the cell unless the column is present; true when added.
  bool emplace(std::string_view column, std::string cell);
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  std::size_t size() const;
  bool empty() const { return size() == 0; }

 private:
  using OwnedCells = std::deque<std::pair<std::string, std::string>>;  // insertion order
  value_type entry(std::size_t slot) const;
  void own();

  SharedFileRows rows_;
  std::size_t row_ = 0;
  std::unique_ptr<OwnedCells> owned_;
};

// One entry per header cell: the row's cell at the same position, or the empty
// text when the row is shorter. A repeated column name keeps the later cell;
// cells beyond the header are ignored. The row holds its own cells.
RowMap build_row_map(std::span<const std::string> header, std::span<const std::string_view> row);

// Absent when the column is absent, else the cell without Unicode white
// space at both ends (possibly empty).
inline std::optional<std::string_view> trimmed_cell(std::optional<std::string_view> cell) {
  if (!cell) return std::nullopt;
  return gtfs_platform::trim_white_space(*cell);
}

// Absent when the column is absent or its cell is blank after trimming, else
// the cell exactly as written.
inline std::optional<std::string_view> lexical_cell(std::optional<std::string_view> cell) {
  if (!cell || gtfs_platform::trim_white_space(*cell).empty()) return std::nullopt;
  return cell;
}

// The trimmed cell as an owned text; the empty text when the column is absent.
inline std::string trimmed_cell_text(std::optional<std::string_view> cell) {
  return std::string(trimmed_cell(cell).value_or(std::string_view()));
}

// The trimmed cell as an owned text; nothing when the column is absent or
// the cell blank.
inline std::optional<std::string> trimmed_nonempty_text(std::optional<std::string_view> cell) {
  const auto trimmed = trimmed_cell(cell);
  if (!trimmed || trimmed->empty()) return std::nullopt;
  return std::string(*trimmed);
}

// The cell as lexical_cell reads it, as an owned text.
inline std::optional<std::string> lexical_cell_text(std::optional<std::string_view> cell) {
  const auto lexical = lexical_cell(cell);
  return lexical ? std::optional<std::string>(std::string(*lexical)) : std::nullopt;
}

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
  return it == row.end() ? std::string_view() : it->second;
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

// The trimmed cell; nothing when missing or blank. Views the map's text.
inline std::optional<std::string_view> get_trimmed_nonblank(const RowMap& row,
                                                            std::string_view column) {
  const auto cell = get_trimmed_field(row, column);
  if (!cell || cell->empty()) return std::nullopt;
  return cell;
}

// The trimmed cell as an owned text; nothing when missing or blank.
inline std::optional<std::string> get_trimmed_nonempty(const RowMap& row, std::string_view column) {
  const auto cell = get_trimmed_field(row, column);
  if (!cell || cell->empty()) return std::nullopt;
  return std::string(*cell);
}

}  // namespace gtfs_pipeline::k2::common
