/*
 * Implements the shared file rows and the row maps that read them. The FileRows constructor builds
 * a column index from the header, then stores every cell either as 32-bit offsets into the file
 * text plus a copy block, filled in parallel parts, or, when that exceeds the offset range, as
 * plain views. A RowMap is a shared pointer and a row number that read through FileRows::cell. The
 * first write turns it into a row that owns copies of all its cells.
 */
#include "pipeline/k2/frame/row_map.hpp"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "pipeline/common/work_parts.hpp"
#include "platform/unicode.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k2::common {

namespace {

// With header [id, name, id], names become [id, name] and positions [2, 1].
ColumnIndex column_index(std::span<const std::string> header) {
  ColumnIndex index;
  // Reserved so that the keys, which view the names, never move.
  index.names.reserve(header.size());
  index.slots.reserve(header.size());
  for (std::size_t i = 0; i < header.size(); ++i) {
    const auto position = static_cast<std::uint32_t>(i);
    if (const auto slot = index.slot(header[i])) {
      index.positions[*slot] = position;  // a repeated name reads its later cell
      continue;
    }
    // A new name takes the next slot, so slots follow first-seen order.
    const auto slot = static_cast<std::uint32_t>(index.names.size());
    index.slots.emplace(std::string_view(index.names.emplace_back(header[i])), slot);
    index.positions.push_back(position);
  }
  return index;
}

// Rows of a file are filled in parts of at least this many rows on the pool.
constexpr std::size_t kMinRowsPerFillPart = 16384;

// The cell at header position `position` of a record; the empty text past
// its end.
std::string_view cell_at(const k1_parse::Record& record, std::uint32_t position) {
  // Rows shorter than the header read as empty cells here, instead of indexing past the record.
  return position < record.size() ? record[position] : std::string_view();
}

// Calls fill(part, first row, end row) for `parts` runs of rows side by side.
template <class Fill>
void in_parts(std::size_t rows, std::size_t parts, Fill&& fill) {
  // Each part index gets its own row range from part_range; together the parts cover every row
  // once.
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t part) {
    const auto [first, end] = work_parts::part_range(rows, parts, part);
    fill(part, first, end);
  });
}

}  // namespace

FileRows::FileRows(std::span<const std::string> header, const k1_parse::RecordTable& rows,
                   std::shared_ptr<const k1_parse::CellStorage> storage,
                   std::size_t max_compact_bytes)
    : columns_(column_index(header)), row_count_(rows.size()), storage_(std::move(storage)) {
  // Without storage, text_ stays empty, so every non-empty cell is copied. build_row_map relies on
  // this to give its row its own cells.
  if (storage_) text_ = storage_->text;
  if (fill_compact(rows, max_compact_bytes)) return;
  // Past the offset range: plain views of the text and of the storage's
  // unquoted values, which the storage keeps alive.
  compact_.reset();
  std::string().swap(copied_);
  is_wide_ = true;
  fill_wide(rows);
}

// A cell inside the text is kept as its offset there; any other non-empty
// cell is copied after the cells copied before it. Rows are filled in parts:
// each part first counts the bytes it copies, so that every part knows where
// its copies go. False when the text and the copies pass the offset range.
bool FileRows::fill_compact(const k1_parse::RecordTable& rows, std::size_t max_compact_bytes) {
  // One cell per slot, not per header position, so repeated header names take no extra space.
  const std::size_t slots = columns_.names.size();
  const std::size_t parts = work_parts::part_count(row_count_, kMinRowsPerFillPart);
  // std::less_equal gives a total order over pointers, which the built-in <= does not guarantee
  // for pointers into different buffers.
  const auto in_text = [&](std::string_view cell) {
    return std::less_equal<const char*>()(text_.data(), cell.data()) &&
           std::less_equal<const char*>()(cell.data() + cell.size(), text_.data() + text_.size());
  };
  // Slot part+1 receives that part's byte count. Each part writes only its own slot, so the first
  // pass needs no locking.
  std::vector<std::size_t> copied_at(parts + 1, 0);
  in_parts(row_count_, parts, [&](std::size_t part, std::size_t first, std::size_t end) {
    std::size_t bytes = 0;
    for (std::size_t i = first; i < end; ++i) {
      const k1_parse::Record record = rows[i];
      for (const std::uint32_t position : columns_.positions) {
        const std::string_view cell = cell_at(record, position);
        if (!cell.empty() && !in_text(cell)) bytes += cell.size();
      }
    }
    copied_at[part + 1] = bytes;
  });
  // Turns the counts into starting offsets. For example, part bytes [10, 0, 5] become copied_at
  // [0, 10, 10, 15], where the last entry is the total.
  for (std::size_t part = 0; part < parts; ++part) copied_at[part + 1] += copied_at[part];
  // The check is made before anything is allocated, so a failure leaves only the column index
  // built.
  if (text_.size() + copied_at[parts] > max_compact_bytes) return false;

  copied_.resize(copied_at[parts]);
  // Left uninitialized on purpose: the second pass writes every one of the row_count_ x slots
  // cells.
  compact_ = std::make_unique_for_overwrite<CompactCell[]>(row_count_ * slots);
  in_parts(row_count_, parts, [&](std::size_t part, std::size_t first, std::size_t end) {
    std::size_t copy_to = copied_at[part];
    // Parts cover disjoint row ranges, so each part writes its own stretch of compact_ and of
    // copied_.
    CompactCell* out = compact_.get() + first * slots;
    for (std::size_t i = first; i < end; ++i) {
      const k1_parse::Record record = rows[i];
      for (const std::uint32_t position : columns_.positions) {
        const std::string_view cell = cell_at(record, position);
        // An empty cell is stored as offset 0, length 0; cell() checks the length first and never
        // reads its offset.
        std::size_t offset = 0;
        if (!cell.empty() && in_text(cell)) {
          offset = static_cast<std::size_t>(cell.data() - text_.data());
        } else if (!cell.empty()) {
          // Copied cells get offsets at or past the text size, which is how cell() tells them
          // apart from cells in the text.
          offset = text_.size() + copy_to;
          cell.copy(copied_.data() + copy_to, cell.size());
          copy_to += cell.size();
        }
        *out++ = {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(cell.size())};
      }
    }
  });
  return true;
}

void FileRows::fill_wide(const k1_parse::RecordTable& rows) {
  wide_.reserve(row_count_ * columns_.names.size());
  for (const k1_parse::Record record : rows)
    for (const std::uint32_t position : columns_.positions)
      wide_.push_back(cell_at(record, position));
}

// There is no bounds check: row must be below size() and slot below the number of column names.
std::string_view FileRows::cell(std::size_t row, std::uint32_t slot) const {
  const std::size_t i = row * columns_.names.size() + slot;
  if (is_wide_) return wide_[i];
  const CompactCell c = compact_[i];
  if (c.length == 0) return {};
  // A non-empty cell in the text always starts below text_.size(); anything else lies in the copy
  // block.
  if (c.offset < text_.size()) return text_.substr(c.offset, c.length);
  return std::string_view(copied_).substr(c.offset - text_.size(), c.length);
}

SharedFileRows file_rows(const k1_parse::RawFile& file) {
  // Uses the default kMaxCompactBytes, so the wide form is used only past the 32-bit offset range.
  return std::make_shared<const FileRows>(file.headers, file.rows, file.storage);
}

SharedFileRows with_own_count(const SharedFileRows& rows) {
  struct alignas(kCacheLineBytes) Holder {
    SharedFileRows rows;
  };
  // The aliasing constructor shares the holder's count but points at the FileRows. The holder's
  // own shared pointer keeps the FileRows alive as long as any such alias exists.
  const auto holder = std::make_shared<const Holder>(Holder{rows});
  return SharedFileRows(holder, holder->rows.get());
}

RowMap::RowMap(std::initializer_list<std::pair<std::string, std::string>> cells) {
  // Goes through emplace, so a repeated column name keeps its first cell.
  for (const auto& [column, cell] : cells) emplace(column, cell);
}

// File rows stay shared; only owned cells are deep-copied, so the two rows can be written
// independently.
RowMap::RowMap(const RowMap& o)
    : rows_(o.rows_),
      row_(o.row_),
      owned_(o.owned_ ? std::make_unique<OwnedCells>(*o.owned_) : nullptr) {}

RowMap& RowMap::operator=(const RowMap& o) {
  // Builds a full copy and then move-assigns it.
  if (this != &o) *this = RowMap(o);
  return *this;
}

// A default-constructed row has neither owned cells nor file rows and reports 0.
std::size_t RowMap::size() const {
  if (owned_) return owned_->size();
  return rows_ ? rows_->columns().names.size() : 0;
}

RowMap::value_type RowMap::entry(std::size_t slot) const {
  // Returns views into the deque's strings. A deque keeps existing elements in place when
  // emplace_back adds more, so these views survive later additions.
  if (owned_) return {(*owned_)[slot].first, (*owned_)[slot].second};
  const auto k = static_cast<std::uint32_t>(slot);
  return {rows_->columns().names[k], rows_->cell(row_, k)};
}

// Iterator equality compares only the slot, so a search that fails returns the slot equal to
// size(), which is end().
RowMap::const_iterator RowMap::find(std::string_view column) const {
  if (owned_) {
    for (std::size_t k = 0; k < owned_->size(); ++k)
      if ((*owned_)[k].first == column) return {this, k};
    return end();
  }
  if (!rows_) return end();
  const auto slot = rows_->columns().slot(column);
  return slot ? const_iterator(this, *slot) : end();
}

ColumnSlot RowMap::column_slot(std::string_view column) const {
  // A slot without rows makes cell() fall back to a search by name, since an owned row's positions
  // do not match any file index.
  if (owned_ || !rows_) return {nullptr, column, std::nullopt};
  return {rows_.get(), column, rows_->columns().slot(column)};
}

std::optional<std::string_view> RowMap::cell(const ColumnSlot& column) const {
  // The fast path applies only to the same FileRows object the slot was looked up in. A row of
  // another file is searched by name.
  if (!owned_ && rows_ && rows_.get() == column.rows) {
    if (!column.slot) return std::nullopt;
    return rows_->cell(row_, *column.slot);
  }
  const auto it = find(column.name);
  if (it == end()) return std::nullopt;
  return it->second;
}

std::string_view RowMap::at(std::string_view column) const {
  const auto it = find(column);
  if (it == end()) throw std::out_of_range("RowMap::at: no column " + std::string(column));
  return it->second;
}

void RowMap::own() {
  if (owned_) return;
  auto owned = std::make_unique<OwnedCells>();
  // Built in a local while owned_ is still null, because this loop reads *this through rows_.
  // Setting owned_ first would make it iterate an empty list.
  for (const auto& [column, cell] : *this) owned->emplace_back(column, cell);
  owned_ = std::move(owned);
  rows_.reset();
  row_ = 0;
}

std::string& RowMap::operator[](std::string_view column) {
  // Every write first makes the row own its cells, so the shared file rows are never changed.
  own();
  for (auto& [name, cell] : *owned_)
    if (name == column) return cell;
  return owned_->emplace_back(std::string(column), std::string()).second;
}

bool RowMap::emplace(std::string_view column, std::string cell) {
  // An existing column is left unchanged; only a missing one makes the row own its cells and gain
  // an entry.
  if (contains(column)) return false;
  (*this)[column] = std::move(cell);
  return true;
}

RowMap build_row_map(std::span<const std::string> header, std::span<const std::string_view> row) {
  k1_parse::RecordTable table;
  table.push_back(row, 2);
  // Null storage leaves the text empty, so every non-empty cell is copied into the FileRows' own
  // block. The row therefore does not depend on the lifetime of the views it was given.
  return RowMap(std::make_shared<const FileRows>(header, table, nullptr), 0);
}

namespace {

std::optional<std::string_view> cell_named(const RowMap& row, std::string_view column) {
  const auto it = row.find(column);
  if (it == row.end()) return std::nullopt;
  return it->second;
}

}  // namespace

// An absent column stays absent; a present one comes back trimmed, which may leave it empty.
std::optional<std::string_view> get_trimmed_field(const RowMap& row, std::string_view column) {
  return trimmed_cell(cell_named(row, column));
}

std::optional<std::string_view> get_lexical_field(const RowMap& row, std::string_view column) {
  return lexical_cell(cell_named(row, column));
}

}  // namespace gtfs_pipeline::k2::common
