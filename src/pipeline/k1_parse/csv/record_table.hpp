#pragma once
// CSV records kept flat: every cell of every record in one list, with the end
// of each record and its record number (header = 1, blank records uncounted).
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gtfs_pipeline::k1_parse {

// A cell views text owned by whoever holds the table (RawFile::storage).
using Cell = std::string_view;

// Allocator of the table's lists: growing a list leaves the new elements
// unwritten until they are assigned, so that the pages of a joined table are
// first touched by the jobs that fill them, side by side, and not zeroed
// beforehand on one thread. Only for types any bytes may stand for.
template <class T>
struct UnwrittenAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnwrittenAllocator<U>;
  };
  UnwrittenAllocator() = default;
  template <class U>
  explicit UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};
using Record = std::span<const Cell>;

// The cells of a record beyond the table's cell limit, kept as one text
// instead of one view each: how many there were, whether every one was blank
// after trimming, and their values joined with commas (a comma is neither a
// control character nor white space, so character checks see the same).
struct CellOverflow {
  std::size_t count = 0;
  bool all_blank = true;
  std::string joined;
};

class RecordTable {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Record;

    Iterator() = default;
    Iterator(const RecordTable* table, std::size_t index) : table_(table), index_(index) {}
    Record operator*() const { return (*table_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++index_;
      return old;
    }
    bool operator==(const Iterator& o) const { return index_ == o.index_; }

   private:
    const RecordTable* table_ = nullptr;
    std::size_t index_ = 0;
  };

  std::size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  // The record at i; i must be below size().
  Record operator[](std::size_t i) const;
  // The record at i; throws gtfs_core::InternalError when i is out of range.
  Record at(std::size_t i) const;
  // Record number of the record at i; i must be below size().
  std::uint64_t line(std::size_t i) const { return lines_[i]; }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

  void reserve(std::size_t records, std::size_t cells);
  // Appends a whole record.
  void push_back(Record cells, std::uint64_t line);
  // Building a record cell by cell: add cells, then commit or drop them.
  // Past the cell limit a cell goes to the record's overflow.
  void add_cell(Cell cell) {
    if (open_cell_count() < cell_limit_) {
      cells_.push_back(cell);
    } else {
      add_overflow(cell);
    }
  }
  // Records read from now on keep at most this many cells as views, so that a
  // row of millions of cells does not cost a view per cell.
  void limit_cells(std::size_t max_cells) { cell_limit_ = max_cells; }
  // The overflow of the record at i, or none when it kept all its cells.
  const CellOverflow* overflow(std::size_t i) const;
  // The number of cells the record at i had, its overflow included.
  std::size_t cell_count(std::size_t i) const;
  std::size_t open_cell_count() const { return cells_.size() - committed_cells(); }
  Cell open_cell(std::size_t k) const { return cells_[committed_cells() + k]; }
  void commit_record(std::uint64_t line);
  void drop_open_cells();
  void pop_back();
  // The tables one after the other, each table's record numbers shifted by
  // the records of the tables before it; the copies run on the worker pool.
  static RecordTable join(std::span<RecordTable> tables);

  // Keeps the records whose flag is set, in order, reusing the storage; a
  // record without a flag is removed.
  void retain(const std::vector<bool>& keep);

 private:
  std::size_t committed_cells() const { return ends_.empty() ? 0 : ends_.back(); }
  void add_overflow(Cell cell);

  std::vector<Cell, UnwrittenAllocator<Cell>> cells_;
  std::vector<std::size_t, UnwrittenAllocator<std::size_t>> ends_;  // one past each record's cells
  std::vector<std::uint64_t, UnwrittenAllocator<std::uint64_t>> lines_;
  std::size_t cell_limit_ = std::numeric_limits<std::size_t>::max();
  CellOverflow open_overflow_;
  std::vector<std::pair<std::size_t, CellOverflow>> overflows_;  // by record, ascending
};

}  // namespace gtfs_pipeline::k1_parse
