#pragma once
// Working state of one run of the archive stage.
#include <cstdint>
#include <set>
#include <string>

#include "pipeline/common/timing.hpp"
#include "pipeline/k1_parse/k1_result.hpp"

namespace gtfs_pipeline::k1_parse {

struct StageState {
  K1Result out;
  std::uint32_t counter = 0;        // notice counter of the whole stage
  std::uint64_t archive_total = 0;  // decompressed bytes read by the stage
  bool calendar_present = false;
  bool calendar_dates_present = false;
  // GTFS files found empty or header-only.
  std::set<std::string, std::less<>> empty_files;
  // Where the step timers' lines go; null writes them at once.
  timing::HeldLines* held_lines = nullptr;
  const LargeFileHeadRead* on_large_file_head = nullptr;  // not owned; may be null
};

}  // namespace gtfs_pipeline::k1_parse
