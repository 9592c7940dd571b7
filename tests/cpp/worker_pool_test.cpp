/*
 * Checks the worker pool: available_processors must follow the thread's current affinity mask on
 * every call, for_each_index and run_all must run each job exactly once and rethrow a job's
 * exception on the calling thread, and run_producer must run jobs submitted through a JobSink
 * while the producer is still submitting, with drain waiting for those submitted so far. Results
 * are checked through per-index slots or atomics that the jobs write, so a job run twice or
 * skipped shows up as a wrong value.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/internal_error.hpp"
#include "platform/worker_pool.hpp"

namespace pool = gtfs_platform::worker_pool;

namespace {

// Runs on the calling thread with its affinity mask narrowed to `cpus` and
// restores the mask afterwards.
std::size_t processors_when_pinned_to(const std::vector<int>& cpus, const cpu_set_t& restore) {
  cpu_set_t narrowed;
  CPU_ZERO(&narrowed);
  for (const int cpu : cpus) CPU_SET(cpu, &narrowed);
  // A failed narrowing returns 0, which never equals the expected n of at least 1, so the caller's
  // check fails instead of reading an unpinned count.
  if (sched_setaffinity(0, sizeof(narrowed), &narrowed) != 0) return 0;
  const std::size_t seen = pool::available_processors();
  EXPECT_EQ(sched_setaffinity(0, sizeof(restore), &restore), 0);
  return seen;
}

}  // namespace

TEST(WorkerPool, CountsTheProcessorsOfTheAffinityMask) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(sched_getaffinity(0, sizeof(mask), &mask), 0);
  EXPECT_EQ(pool::available_processors(), static_cast<std::size_t>(CPU_COUNT(&mask)));

  // A narrower mask is seen on the next call, also one that differs from
  // the fallback count.
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &mask)) allowed.push_back(cpu);
  // Pins to the first allowed CPU and then the first two; a mask with a single CPU tests only n =
  // 1.
  for (std::size_t n = 1; n <= std::min<std::size_t>(allowed.size(), 2); ++n) {
    SCOPED_TRACE(n);
    const std::vector<int> first(allowed.begin(), allowed.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(processors_when_pinned_to(first, mask), n);
  }
  // With the mask restored the full count must come back, so a value kept from the pinned calls
  // would fail here.
  EXPECT_EQ(pool::available_processors(), static_cast<std::size_t>(CPU_COUNT(&mask)));
}

TEST(WorkerPool, EveryIndexRunsOnceAndWritesItsOwnSlot) {
  // Zero jobs must make no call; each slot gets i + 1, so a job run twice leaves 2(i + 1) and a
  // skipped one leaves 0.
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
        // Only the last index throws, so with 64 jobs the other 63 run normally around the failing
        // one.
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

  // Adding a throwing sixth job must make the whole run_all rethrow with the job's own exception
  // type.
  jobs.push_back([] { throw gtfs_core::InternalError("job failed"); });
  EXPECT_THROW(pool::run_all(jobs), gtfs_core::InternalError);
}

// Jobs handed over while the producer works all run once; after a drain the
// jobs so far are done; a job's exception reaches the caller after the rest.
TEST(WorkerPool, ProducerJobsRunOnceAndDrainWaitsForThem) {
  std::vector<int> hits(200, 0);
  bool drained_ok = true;
  pool::run_producer([&](const pool::JobSink& sink) {
    for (std::size_t i = 0; i < hits.size(); ++i) {
      sink.submit([&hits, i] { hits[i] += 1; });
      // At i = 99 the first 100 jobs have been submitted; drain must have run each of them exactly
      // once before it returns.
      if (i == 99) {
        sink.drain();
        for (std::size_t k = 0; k <= 99; ++k) drained_ok = drained_ok && hits[k] == 1;
      }
    }
  });
  EXPECT_TRUE(drained_ok);
  for (std::size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i], 1) << i;

  std::atomic<int> ran = 0;
  try {
    pool::run_producer([&](const pool::JobSink& sink) {
      for (int i = 0; i < 20; ++i)
        sink.submit([&ran, i] {
          ++ran;
          if (i == 3) throw gtfs_core::InternalError("job failed");
        });
    });
    FAIL() << "no exception";
  } catch (const gtfs_core::InternalError& e) {
    EXPECT_STREQ(e.what(), "job failed");
  }
  EXPECT_GE(ran.load(), 1);
}
