#pragma once
// Record bounds in the stop_times body for cutting it into chunks (the CSV
// record scanner), and the raw trip_id field that chunk borders follow.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pipeline/k1_parse/csv/record_bounds.hpp"
#include "pipeline/k2/stop_times/stop_times_tokenizer.hpp"

namespace gtfs_pipeline::k2::stop_times {

// A chunk takes at least chunk_min_bytes of data before it is cut (where the
// trip changes): about a kChunksPerEntry-th of the entry, so that a mid-size
// file is spread over the pool as well, but within these bounds.
inline constexpr std::uint64_t kChunkMinBytesFloor = 262'144;      // 256 KiB
inline constexpr std::uint64_t kChunkMinBytesCeiling = 4'194'304;  // 4 MiB
inline constexpr std::uint64_t kChunksPerEntry = 16;

// The least data of a chunk for an entry of `entry_bytes` bytes: as the
// archive claims, or as read so far (only the cuts follow it, never the
// output).
constexpr std::uint64_t chunk_min_bytes(std::uint64_t entry_bytes) {
  const std::uint64_t share = entry_bytes / kChunksPerEntry;
  return share < kChunkMinBytesFloor     ? kChunkMinBytesFloor
         : share > kChunkMinBytesCeiling ? kChunkMinBytesCeiling
                                         : share;
}

using k1_parse::find_data_start;
using k1_parse::RecordBounds;
using k1_parse::scan_record;

// A record's raw field at `column`: its text split at every comma, unquoted
// and untrimmed; none when the record is too short.
std::optional<std::string_view> raw_field(std::string_view record, std::size_t column);

}  // namespace gtfs_pipeline::k2::stop_times
