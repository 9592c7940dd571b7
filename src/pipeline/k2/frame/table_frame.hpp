#pragma once
// The frame of the table validators of the per-file stage: one typed record
// per data row in file order, every finding numbered by the validator's own
// counter, file-level passes after the last row.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/enums.hpp"
#include "core/notice.hpp"
#include "pipeline/common/notice_factory.hpp"
#include "pipeline/common/work_parts.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/k2_notice.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "platform/unicode.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k2::common {

// The notices of one validator call and the counter that numbers them: the
// first notice of every file is number 1.
struct FileFindings {
  FileFindings(std::string_view file_name, gtfs_core::EntityType type)
      : file(file_name), entity_type(type) {}

  std::string_view file;
  gtfs_core::EntityType entity_type;
  std::uint32_t counter = 0;
  std::vector<gtfs_core::Notice> notices;

  // A numbered notice of this file without row map and line (file-level
  // passes); the finding names its rule, field, values and texts.
  gtfs_core::Notice make_file_level(gtfs_core::EntityType type, OptText entity_id, Finding f);
};

// The place of one data row's findings: its row map, its record number and
// the entity the row's notices name.
struct RowFindings {
  FileFindings& out;
  const RowMap& row;
  std::uint64_t line;
  OptText entity_id;

  // A numbered notice of this row that is not appended (held back); the
  // finding names its rule, field, values and texts, the row its place.
  gtfs_core::Notice make(Finding f) const { return make_as(entity_id, std::move(f)); }
  gtfs_core::Notice make_as(OptText entity, Finding f) const;
  gtfs_core::Notice& report(Finding f) { return report_as(entity_id, std::move(f)); }
  // The same with another entity identifier than the row's.
  gtfs_core::Notice& report_as(OptText entity, Finding f);
};

// Calls row_fn(row map, record number) on every data row in file order and
// collects the records it returns. The record number is the one the archive
// stage kept for the row, so dropped blank or repeated-header records do not
// shift it.
template <class Record, class RowFn>
std::vector<Record> collect_rows(const k1_parse::RawFile& file, RowFn&& row_fn) {
  std::vector<Record> records;
  records.reserve(file.rows.size());
  const SharedFileRows rows = file_rows(file);
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    records.push_back(row_fn(RowMap(rows, i), file.rows.line(i)));
  }
  return records;
}

// Tables of at least twice this many rows are checked in blocks of
// consecutive rows side by side, one block per processor at most.
inline constexpr std::size_t kMinRowsPerBlock = 8192;

// Calls row_fn(findings, state, file rows, row index) on every data row of
// `file`, whose rows `shared` holds, and returns the records it makes in file
// order. A large table is cut into blocks that run side by side on the pool,
// each with findings numbered from zero and a state of its own (a copy of
// `state` as it is on entry); the blocks are then joined in file order: their
// notices are renumbered after the findings counted before them and appended
// to `out`, and join(state, block state, offset) folds each block's state
// into `state`, where offset is the count of findings before the block (to
// renumber notices a state holds back). A small table runs as one block
// straight on `out` and `state`.
template <class Record, class State, class RowFn, class Join>
std::vector<Record> read_rows_in_blocks(const k1_parse::RawFile& file, const SharedFileRows& shared,
                                        FileFindings& out, State& state, RowFn&& row_fn,
                                        Join&& join) {
  const std::size_t rows = file.rows.size();
  const std::size_t blocks = work_parts::part_count(rows, kMinRowsPerBlock);
  if (blocks < 2) {
    std::vector<Record> records;
    records.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i) records.push_back(row_fn(out, state, shared, i));
    return records;
  }
  struct Block {
    FileFindings findings;
    State state;
  };
  std::vector<Block> parts;
  parts.reserve(blocks);
  for (std::size_t b = 0; b < blocks; ++b)
    parts.push_back(Block{FileFindings(out.file, out.entity_type), state});
  std::vector<Record> records;
  work_parts::resize_on_prefaulted_pages(records, rows);
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t b) {
    Block& part = parts[b];
    const SharedFileRows own = with_own_count(shared);
    const auto [first, end] = work_parts::part_range(rows, blocks, b);
    for (std::size_t i = first; i < end; ++i)
      records[i] = row_fn(part.findings, part.state, own, i);
  });
  for (Block& part : parts) {
    const std::uint32_t offset = out.counter;
    notice_factory::shift_numbers(kK2Stage, part.findings.notices, offset);
    notice_factory::append_notices(out.notices, std::move(part.findings.notices));
    out.counter += part.findings.counter;
    join(state, std::move(part.state), offset);
  }
  return records;
}

// read_rows_in_blocks for a validator of one row map at a time:
// row_fn(findings, state, row map, record number).
template <class Record, class State, class RowFn, class Join>
std::vector<Record> collect_rows_in_blocks(const k1_parse::RawFile& file,
                                           const SharedFileRows& shared, FileFindings& out,
                                           State& state, RowFn&& row_fn, Join&& join) {
  return read_rows_in_blocks<Record>(
      file, shared, out, state,
      [&](FileFindings& findings, State& block_state, const SharedFileRows& rows, std::size_t i) {
        return row_fn(findings, block_state, RowMap(rows, i), file.rows.line(i));
      },
      join);
}

// Appends a later block's examples to those of the blocks before it, while
// fewer than `most` are kept.
inline void join_examples(std::vector<std::string>& into, std::vector<std::string>&& later,
                          std::size_t most) {
  for (auto& example : later) {
    if (into.size() >= most) return;
    into.push_back(std::move(example));
  }
}

// The state of a validator that keeps none across rows.
struct NoRowState {};
inline void join_no_state(NoRowState&, NoRowState&&, std::uint32_t) {}

// read_rows_in_blocks without state: row_fn(findings, file rows, row index).
template <class Record, class RowFn>
std::vector<Record> read_rows_in_blocks(const k1_parse::RawFile& file, FileFindings& out,
                                        RowFn&& row_fn) {
  NoRowState none;
  return read_rows_in_blocks<Record>(
      file, file_rows(file), out, none,
      [&](FileFindings& findings, NoRowState&, const SharedFileRows& rows, std::size_t i) {
        return row_fn(findings, rows, i);
      },
      join_no_state);
}

// collect_rows_in_blocks without state: row_fn(findings, row map, record number).
template <class Record, class RowFn>
std::vector<Record> collect_rows_in_blocks(const k1_parse::RawFile& file, FileFindings& out,
                                           RowFn&& row_fn) {
  NoRowState none;
  return collect_rows_in_blocks<Record>(
      file, file_rows(file), out, none,
      [&](FileFindings& findings, NoRowState&, RowMap row, std::uint64_t line) {
        return row_fn(findings, std::move(row), line);
      },
      join_no_state);
}

// Lengths compared with the limits of the table validators count characters.
using gtfs_platform::char_count;

// The character count of s when it is above `limit`, else nothing. A
// character takes one byte or more, so a text of no more bytes than the
// limit is not counted.
inline std::optional<std::size_t> char_count_above(std::string_view s, std::size_t limit) {
  if (s.size() <= limit) return std::nullopt;
  const std::size_t chars = char_count(s);
  return chars > limit ? std::optional<std::size_t>(chars) : std::nullopt;
}

}  // namespace gtfs_pipeline::k2::common
