/*
 * Test harness that runs one analytics job on hand-built records. JobRun holds the records,
 * derived data, config, the names of unavailable files and the day value, and run() builds
 * everything the job reads from them. Each call rebuilds the shared indexes, so a test may change
 * records between runs.
 */
#pragma once
// Runs one analytics job on hand-made records and returns its own notices,
// before the stage's aggregation folds any of them.
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/k6_analytics/shared_indexes.hpp"
#include "pipeline/k6_analytics/job_inputs.hpp"

namespace k6_test {

using namespace gtfs_pipeline;

struct JobRun {
  k2::EntityRecords records;
  k5_derived::DerivedData derived;
  gtfs_config::ValidatorConfig config;
  std::vector<std::string> unavailable;
  std::uint32_t today = 0;

  // The JobInput refers to the records, the config and the local indexes, so it is valid only
  // during this call. The job starts with an empty notice list and a counter at 0, and only the
  // notices it adds itself are returned.
  k6_analytics::JobNotices run(k6_analytics::JobFunction job) const {
    const recovery::FileAvailability files{.unavailable = unavailable};
    const auto indexes = k6_analytics::build_shared_indexes(records, derived, config);
    const k6_analytics::JobInput input{.records = records,
                                       .derived = derived,
                                       .config = config,
                                       .today = today,
                                       .availability = files,
                                       .stop_times = indexes.stop_times,
                                       .shapes = indexes.shapes,
                                       .rail = indexes.rail,
                                       .measured_shapes = indexes.measured_shapes,
                                       .network = &indexes.network,
                                       .remaining = &indexes.remaining};
    k6_analytics::JobNotices notices;
    std::uint32_t counter = 0;
    job(input, notices, counter);
    return notices;
  }
};

}  // namespace k6_test
