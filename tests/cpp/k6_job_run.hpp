#pragma once
// Runs one analytics job on hand-made records and returns its own notices,
// before the stage's aggregation folds any of them.
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/k6_analytics/analytics_indexes.hpp"
#include "pipeline/k6_analytics/job_inputs.hpp"

namespace k6_test {

using namespace gtfs_pipeline;

struct JobRun {
  k2::EntityRecords records;
  k5_derived::DerivedData derived;
  gtfs_config::ValidatorConfig config;
  std::vector<std::string> unavailable;
  std::uint32_t today = 0;

  k6_analytics::JobNotices run(k6_analytics::JobFunction job) const {
    const recovery::FileAvailability files{.unavailable = unavailable};
    const auto stop_times = k6_analytics::build_stop_times_index(records);
    const auto shapes = k6_analytics::build_shape_index(records);
    const auto rail = k6_analytics::build_rail_index(records);
    const auto measured_shapes =
        k6_analytics::build_measured_shapes(records, derived, stop_times, shapes);
    const k6_analytics::JobInput input{.records = records,
                                       .derived = derived,
                                       .config = config,
                                       .today = today,
                                       .availability = files,
                                       .stop_times = stop_times,
                                       .shapes = shapes,
                                       .rail = rail,
                                       .measured_shapes = measured_shapes};
    k6_analytics::JobNotices notices;
    std::uint32_t counter = 0;
    job(input, notices, counter);
    return notices;
  }
};

}  // namespace k6_test
