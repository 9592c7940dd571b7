#pragma once
// The stop_times validator: reads the whole entry, parses it (in trip-aligned
// chunks on the worker pool when it is large) into the stop-times index.
#include <cstdint>
#include <span>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/common/timing.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/stop_times/stop_times_index.hpp"
#include "pipeline/k2/streamed/streamed_source.hpp"

namespace gtfs_pipeline::k2::stop_times {

struct StopTimesResult {
  StopTimesIndex index;
  std::vector<gtfs_core::Notice> notices;
  // The entry could not be read to its end (CRC mismatch, corrupt data, the
  // decompression guard): "ARC_009" says so and the file is unavailable.
  bool unavailable = false;
};

// byte_budget, when given, caps the bytes each chunk takes and is lowered by
// the bytes decompressed; nullptr reads the whole entry. The step timers'
// lines go to held_lines when given, else to standard error at once.
// `stop`, when set, ends the read as a failed one.
StopTimesResult validate_stop_times(const k1_parse::RawFile& file,
                                    std::span<const std::uint8_t> feed, bool has_booking_rules,
                                    std::uint64_t* byte_budget,
                                    timing::HeldLines* held_lines = nullptr,
                                    const streamed::StopFlag* stop = nullptr);

}  // namespace gtfs_pipeline::k2::stop_times
