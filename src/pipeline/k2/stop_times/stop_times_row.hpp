#pragma once
// The rules of one stop_times data record and what the record adds to its
// chunk: the findings a row shows alone, its compact row and side data.
#include <cstdint>
#include <span>
#include <string_view>

#include "pipeline/k2/stop_times/stop_times_chunk.hpp"
#include "pipeline/k2/stop_times/stop_times_columns.hpp"

namespace gtfs_pipeline::k2::stop_times {

// Checks one non-blank record (fields valid UTF-8, row = its record number)
// and stores it in the chunk unless its trip_id is empty. Never fails on
// content; the stop_sequence order is checked later over the whole file.
// `plain_bytes`: the caller has seen that no field holds a control
// character, DEL or a lead byte of U+E000..U+FFFF, so the character findings
// need no look.
void validate_stop_time_row(const StopTimesColumns& columns, StChunk& chunk,
                            std::span<const std::string_view> fields, std::uint64_t row,
                            bool plain_bytes = false);

}  // namespace gtfs_pipeline::k2::stop_times
