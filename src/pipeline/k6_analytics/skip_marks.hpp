#pragma once
// Labels of the single analytics checks that cannot run because an input file
// is absent or unusable; the jobs holding them stay queued.
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/common/recovery.hpp"

namespace gtfs_pipeline::k6_analytics {

struct SkipMarkInput {
  const recovery::FileAvailability& availability;
  bool stop_name_best_practices = false;
  std::uint32_t today = 0;
};

// Appends the labels in their fixed order, each once.
void mark_skipped_single_checks(const SkipMarkInput& input, std::vector<std::string>& skipped);

}  // namespace gtfs_pipeline::k6_analytics
