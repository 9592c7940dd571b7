#pragma once
// The frame of the table validators of the per-file stage: one typed record
// per data row in file order, every finding numbered by the validator's own
// counter, file-level passes after the last row.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/enums.hpp"
#include "core/notice.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/k2_notice.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "platform/unicode.hpp"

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
