#pragma once
// Record bounds in the stop_times body for cutting it into chunks, found
// with the dialect of the record reader (line breaks inside quoted values
// start no record), and the raw trip_id field that chunk borders follow.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pipeline/k2/stop_times/stop_times_tokenizer.hpp"

namespace gtfs_pipeline::k2::stop_times {

// Bytes of data a chunk takes at least before it is cut (where the trip
// changes); a smaller body is one chunk.
inline constexpr std::uint64_t kParallelMinBytes = 4'194'304;  // 4 MiB

// One record starting at `start` (below the body's size): where the next
// record starts, and whether this one is blank (a single empty field).
struct RecordBounds {
  std::size_t next = 0;
  bool blank = false;
};
RecordBounds scan_record(std::string_view body, std::size_t start);

// A record's raw field at `column`: its text split at every comma, unquoted
// and untrimmed; none when the record is too short.
std::optional<std::string_view> raw_field(std::string_view record, std::size_t column);

// Where the data records begin: after the first non-blank record (the
// header), whatever line break ends it; the body's size when there is none.
std::size_t find_data_start(std::string_view body);

}  // namespace gtfs_pipeline::k2::stop_times
