#pragma once
// The end of the stop_times validator: whole-file findings, and the merged
// chunk results turned into the stop-times index.
#include <vector>

#include "core/notice.hpp"
#include "pipeline/common/timing.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/stop_times/stop_times.hpp"
#include "pipeline/k2/stop_times/stop_times_chunk.hpp"

namespace gtfs_pipeline::k2::stop_times {

struct FinalizeInput {
  const k1_parse::RawFile& file;
  // Findings made before any row (ARC_009), numbered from 1 in order.
  std::vector<gtfs_core::Notice> leading;
  // False when the entry could not be read to its end: the file is then
  // unavailable, not empty, and "ARC_035" is not reported.
  bool entry_read = true;
  // Where the step timers' lines go; null writes them at once.
  timing::HeldLines* held_lines = nullptr;
};

// Consumes the accumulator: the order check over the whole file, the
// end-of-file findings, sorting, the trip rules and the index.
StopTimesResult finalize_stop_times(FinalizeInput in, StChunk&& acc);

}  // namespace gtfs_pipeline::k2::stop_times
