#pragma once
// Frees the large parts of a finished run side by side on the worker pool
// instead of one after another on the calling thread. Each part is freed
// whole by one job: the blocks of one part mostly come from one allocator
// arena, so splitting a part across threads only contends on its lock.
#include <array>
#include <functional>
#include <utility>

#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::parallel_release {

template <class Part>
std::function<void()> free_job(Part& part) {
  return [&part] { [[maybe_unused]] const Part gone = std::move(part); };
}

// Leaves every part moved-from; the parts must not overlap.
template <class... Parts>
void free_side_by_side(Parts&... parts) {
  const std::array<std::function<void()>, sizeof...(Parts)> jobs = {free_job(parts)...};
  gtfs_platform::worker_pool::run_all(jobs);
}

}  // namespace gtfs_pipeline::parallel_release
