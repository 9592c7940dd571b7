#pragma once
// Record bounds in CSV text found without tokenizing it, in the dialect of the
// CSV tokenizer: a quote opens a quoted value only at the start of a field,
// and line breaks inside quoted values start no record.
#include <cstddef>
#include <string_view>

namespace gtfs_pipeline::k1_parse {

// One record starting at `start` (below the text's size): where the next
// record starts, and whether this one is blank (a single empty field).
struct RecordBounds {
  std::size_t next = 0;
  bool blank = false;
};
RecordBounds scan_record(std::string_view text, std::size_t start);

// Where the data records begin: after the first non-blank record (the
// header), whatever line break ends it; the text's size when there is none.
std::size_t find_data_start(std::string_view text);

// The first record start at or after `target`, reached from the record start
// `from`; the text's size when no record starts there.
std::size_t record_start_from(std::string_view text, std::size_t from, std::size_t target);

}  // namespace gtfs_pipeline::k1_parse
