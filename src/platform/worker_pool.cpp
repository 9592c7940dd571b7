#include "platform/worker_pool.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <utility>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

namespace gtfs_platform::worker_pool {
namespace {

// Sizes of the affinity mask tried, in processors.
constexpr int kFirstMaskCpus = 1024;
constexpr int kLastMaskCpus = 1 << 16;

// The arena is sized once, when it is first used.
tbb::task_arena& arena() {
  static tbb::task_arena pool(
      static_cast<int>(std::min<std::size_t>(available_processors(), INT_MAX)));
  return pool;
}

}  // namespace

std::size_t available_processors() {
  // The mask grows until it holds every processor the kernel knows of.
  for (int cpus = kFirstMaskCpus; cpus <= kLastMaskCpus; cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return kFallbackProcessors;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const int rc = sched_getaffinity(0, size, set);
    const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
    const int error = errno;
    CPU_FREE(set);
    if (rc == 0) return count > 0 ? static_cast<std::size_t>(count) : kFallbackProcessors;
    if (error != EINVAL) break;
  }
  return kFallbackProcessors;
}

void for_each_index(std::size_t count, absl::FunctionRef<void(std::size_t)> job) {
  if (count == 0) return;
  if (count == 1) {
    job(0);
    return;
  }
  arena().execute([&] {
    // Grain 1 with the simple partitioner: every index is a task of its own.
    // Isolated: while the caller waits for its indexes it takes no other work
    // of the pool, which could hold it long after its own indexes are done.
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(
          tbb::blocked_range<std::size_t>(0, count, 1),
          [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) job(i);
          },
          tbb::simple_partitioner());
    });
  });
}

void run_all(std::span<const std::function<void()>> jobs) {
  if (jobs.empty()) return;
  arena().execute([&] {
    tbb::task_group group;
    for (const auto& job : jobs) group.run([&job] { job(); });
    group.wait();
  });
}

void run_producer(absl::FunctionRef<void(const JobSink&)> producer) {
  arena().execute([&] {
    tbb::task_group group;
    std::exception_ptr failure;
    // Waits for the jobs, keeping the first failure seen.
    auto wait_all = [&] {
      try {
        group.wait();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    };
    // Without a worker thread a job runs at once, while what it reads is
    // still fresh, instead of waiting for the producer to finish.
    const bool inline_jobs = arena().max_concurrency() <= 1;
    const auto submit = [&](std::function<void()> job) {
      if (inline_jobs) {
        job();
      } else {
        group.run(std::move(job));
      }
    };
    const JobSink sink{submit, wait_all};
    try {
      producer(sink);
    } catch (...) {
      failure = std::current_exception();
    }
    wait_all();
    if (failure) std::rethrow_exception(failure);
  });
}

}  // namespace gtfs_platform::worker_pool
