#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "core/internal_error.hpp"
#include "platform/worker_pool.hpp"

namespace pool = gtfs_platform::worker_pool;

TEST(WorkerPool, CountsTheProcessorsOfTheAffinityMask) {
  EXPECT_GE(pool::available_processors(), 1u);
}

TEST(WorkerPool, EveryIndexRunsOnceAndWritesItsOwnSlot) {
  for (const std::size_t count : {0u, 1u, 2u, 37u, 1000u}) {
    SCOPED_TRACE(count);
    std::vector<int> hits(count, 0);
    pool::for_each_index(count, [&](std::size_t i) { hits[i] += static_cast<int>(i) + 1; });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(hits[i], static_cast<int>(i) + 1);
  }
}

TEST(WorkerPool, AJobsExceptionReachesTheCallerWithItsTypeAndText) {
  for (const std::size_t count : {1u, 64u}) {
    SCOPED_TRACE(count);
    try {
      pool::for_each_index(count, [&](std::size_t i) {
        if (i == count - 1) throw gtfs_core::InternalError("K2: bilinmeyen rule_id XYZ_001");
      });
      FAIL() << "no exception";
    } catch (const gtfs_core::InternalError& e) {
      EXPECT_STREQ(e.what(), "K2: bilinmeyen rule_id XYZ_001");
    }
  }
  // The pool still works afterwards.
  std::atomic<int> sum = 0;
  pool::for_each_index(10, [&](std::size_t i) { sum += static_cast<int>(i); });
  EXPECT_EQ(sum.load(), 45);
}

TEST(WorkerPool, RunAllRunsEveryJobAndRethrows) {
  std::vector<int> out(5, 0);
  std::vector<std::function<void()>> jobs;
  for (int k = 0; k < 5; ++k) jobs.push_back([&out, k] { out[k] = k * k; });
  pool::run_all(jobs);
  EXPECT_EQ(out, (std::vector<int>{0, 1, 4, 9, 16}));

  jobs.push_back([] { throw gtfs_core::InternalError("job failed"); });
  EXPECT_THROW(pool::run_all(jobs), gtfs_core::InternalError);
}
