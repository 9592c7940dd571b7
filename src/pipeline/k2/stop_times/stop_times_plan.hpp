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

// Bytes of data a chunk takes at least before it is cut (where the trip
// changes); a smaller body is one chunk.
inline constexpr std::uint64_t kParallelMinBytes = 4'194'304;  // 4 MiB

using k1_parse::find_data_start;
using k1_parse::RecordBounds;
using k1_parse::scan_record;

// A record's raw field at `column`: its text split at every comma, unquoted
// and untrimmed; none when the record is too short.
std::optional<std::string_view> raw_field(std::string_view record, std::size_t column);

}  // namespace gtfs_pipeline::k2::stop_times
