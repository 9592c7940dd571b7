#pragma once
// Runs the parts of one analytics job side by side on the pool. Each part
// writes its own list with its own counter; the lists join in the parts'
// order and are numbered as if the parts had run one after the other.
#include <cstddef>
#include <cstdint>

#include <absl/functional/function_ref.h>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

// Calls part(i, list, counter) for every i in [0, count), each with a list and
// counter of its own, then appends the lists to `notices` in order of i.
void run_parts_in_order(
    std::size_t count,
    absl::FunctionRef<void(std::size_t part, JobNotices& notices, std::uint32_t& counter)> part,
    JobNotices& notices, std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics
