/*
 * Implements the flat record table. cells_ holds every committed cell, followed by the cells of
 * the record being built. ends_ marks where each record stops and lines_ keeps its record number.
 * overflows_ pairs a record index with the cells past the limit. A record is built with add_cell
 * and then either committed with commit_record or discarded with drop_open_cells, and the open
 * overflow follows the same path. join concatenates tables built in parts on the worker pool, and
 * retain compacts a table in place.
 */
#include "pipeline/k1_parse/csv/record_table.hpp"

#include <algorithm>
#include <string>

#include "core/internal_error.hpp"
#include "platform/unicode.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k1_parse {

Record RecordTable::operator[](std::size_t i) const {
  // Records lie back to back, so record i runs from the previous end to its own; with ends_ {3,
  // 5}, record 1 is cells 3 and 4.
  const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
  return Record(cells_.data() + begin, ends_[i] - begin);
}

Record RecordTable::at(std::size_t i) const {
  if (i >= size())
    throw gtfs_core::InternalError("record index " + std::to_string(i) + " out of range " +
                                   std::to_string(size()));
  return (*this)[i];
}

const CellOverflow* RecordTable::overflow(std::size_t i) const {
  // Binary search holds because overflows_ is appended in ascending record order, and join and
  // retain keep that order.
  const auto it =
      std::lower_bound(overflows_.begin(), overflows_.end(), i,
                       [](const auto& o, std::size_t record) { return o.first < record; });
  return it != overflows_.end() && it->first == i ? &it->second : nullptr;
}

std::size_t RecordTable::cell_count(std::size_t i) const {
  const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
  const CellOverflow* o = overflow(i);
  return ends_[i] - begin + (o != nullptr ? o->count : 0);
}

void RecordTable::add_overflow(Cell cell) {
  CellOverflow& o = open_overflow_;
  // The comma goes before every cell but the first; all_blank stays true only while each cell
  // trims to nothing.
  if (o.count > 0) o.joined.push_back(',');
  o.joined.append(cell);
  o.all_blank = o.all_blank && gtfs_platform::trim_white_space(cell).empty();
  ++o.count;
}

void RecordTable::reserve(std::size_t records, std::size_t cells) {
  ends_.reserve(records);
  lines_.reserve(records);
  cells_.reserve(cells);
}

void RecordTable::push_back(Record cells, std::uint64_t line) {
  // A half-built record is dropped first so that its cells do not get glued to the pushed ones.
  drop_open_cells();
  cells_.insert(cells_.end(), cells.begin(), cells.end());
  commit_record(line);
}

void RecordTable::commit_record(std::uint64_t line) {
  ends_.push_back(cells_.size());
  lines_.push_back(line);
  // size() - 1 is the record just committed; its overflow is moved out and reset, so the next
  // record starts with none.
  if (open_overflow_.count > 0) overflows_.emplace_back(size() - 1, std::move(open_overflow_));
  open_overflow_ = CellOverflow{};
}

void RecordTable::drop_open_cells() {
  cells_.resize(committed_cells());
  open_overflow_ = CellOverflow{};
}

void RecordTable::pop_back() {
  if (empty()) return;
  drop_open_cells();
  // Overflows are ascending, so the last record's overflow can only be the last entry.
  if (!overflows_.empty() && overflows_.back().first == size() - 1) overflows_.pop_back();
  ends_.pop_back();
  lines_.pop_back();
  // ends_ has lost its last entry, so shrinking to the new last end drops the popped record's
  // cells.
  cells_.resize(committed_cells());
}

RecordTable RecordTable::join(std::span<RecordTable> tables) {
  RecordTable out;
  if (tables.empty()) return out;
  // Prefix sums give where table k starts in the output; tables of 3 and 2 records give record_at
  // {0, 3, 5}.
  std::vector<std::size_t> record_at(tables.size() + 1, 0);
  std::vector<std::size_t> cell_at(tables.size() + 1, 0);
  for (std::size_t k = 0; k < tables.size(); ++k) {
    // Open cells are dropped before counting, so cells_.size() equals committed_cells() and the
    // parallel copy below copies exactly the counted range.
    tables[k].drop_open_cells();
    record_at[k + 1] = record_at[k] + tables[k].size();
    cell_at[k + 1] = cell_at[k] + tables[k].committed_cells();
  }
  out.cells_.resize(cell_at.back());
  out.ends_.resize(record_at.back());
  out.lines_.resize(record_at.back());
  gtfs_platform::worker_pool::for_each_index(tables.size(), [&](std::size_t k) {
    RecordTable& t = tables[k];
    std::copy(t.cells_.begin(), t.cells_.end(), out.cells_.begin() + cell_at[k]);
    for (std::size_t i = 0; i < t.size(); ++i) {
      out.ends_[record_at[k] + i] = t.ends_[i] + cell_at[k];
      // A part numbers its records from 1; with 3 records in earlier parts, its record 1 becomes
      // 4.
      out.lines_[record_at[k] + i] = t.lines_[i] + record_at[k];
    }
    // The copy is made: the part's own storage goes at once.
    t.cells_ = {};
    t.ends_ = {};
    t.lines_ = {};
  });
  // Overflows move after the parallel copy, serially and in table order, which keeps overflows_
  // ascending.
  for (std::size_t k = 0; k < tables.size(); ++k)
    for (auto& [i, overflow] : tables[k].overflows_)
      out.overflows_.emplace_back(record_at[k] + i, std::move(overflow));
  // The last table's limit applies to records added later.
  out.cell_limit_ = tables.back().cell_limit_;
  return out;
}

void RecordTable::retain(const std::vector<bool>& keep) {
  drop_open_cells();
  std::size_t out_record = 0;
  std::size_t out_cell = 0;
  std::size_t begin = 0;
  std::size_t out_overflow = 0;
  std::size_t next_overflow = 0;
  // Records beyond the end of keep count as unflagged and are removed.
  for (std::size_t i = 0; i < size(); ++i) {
    const std::size_t end = ends_[i];
    const bool has_overflow =
        next_overflow < overflows_.size() && overflows_[next_overflow].first == i;
    // A kept record's overflow slides down to the next free slot and takes the record's new index;
    // a dropped record's overflow is only stepped over.
    if (i < keep.size() && keep[i] && has_overflow) {
      if (out_overflow != next_overflow)
        overflows_[out_overflow].second = std::move(overflows_[next_overflow].second);
      overflows_[out_overflow].first = out_record;
      ++out_overflow;
    }
    if (has_overflow) ++next_overflow;
    if (i < keep.size() && keep[i]) {
      // Until a record is dropped every record is already in place.
      if (out_cell != begin)
        std::copy(cells_.begin() + begin, cells_.begin() + end, cells_.begin() + out_cell);
      // Writes never pass the read position, so copying forward within one vector never overwrites
      // cells still to be read.
      out_cell += end - begin;
      ends_[out_record] = out_cell;
      lines_[out_record] = lines_[i];
      ++out_record;
    }
    begin = end;
  }
  cells_.resize(out_cell);
  overflows_.resize(out_overflow);
  ends_.resize(out_record);
  lines_.resize(out_record);
}

}  // namespace gtfs_pipeline::k1_parse
