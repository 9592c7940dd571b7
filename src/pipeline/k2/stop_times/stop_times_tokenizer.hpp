#pragma once
// One chunk of the stop_times body: cut into records with the dialect of the
// streamed reader, decoded, and run through the row rules into a StChunk.
#include <cstdint>
#include <optional>
#include <string_view>

#include "pipeline/k2/stop_times/stop_times_chunk.hpp"
#include "pipeline/k2/stop_times/stop_times_columns.hpp"

namespace gtfs_pipeline::k2::stop_times {

// A slice of the body: [start, end), starting at a record, and the record
// number of its first non-blank record.
struct ChunkSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t first_row = 0;

  friend bool operator==(const ChunkSpan&, const ChunkSpan&) = default;
};

// What every chunk of one file shares, read-only.
struct ChunkInputs {
  std::string_view body;  // the whole decompressed entry
  const StopTimesColumns& columns;
  bool has_booking_rules = false;
  std::optional<std::uint64_t> byte_limit;  // most bytes of the chunk to take
};

// The chunk's result; the span must lie within the body.
StChunk parse_stop_times_chunk(const ChunkSpan& chunk, const ChunkInputs& in);

}  // namespace gtfs_pipeline::k2::stop_times
