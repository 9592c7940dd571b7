#pragma once
// The process-wide worker pool: one work-stealing arena, created on first use
// and sized to the processors this process may run on. Jobs only read shared
// inputs and write their own results; the first exception a job throws is
// rethrown on the calling thread once the other jobs have stopped.
#include <cstddef>
#include <functional>
#include <span>

#include <absl/functional/function_ref.h>

namespace gtfs_platform::worker_pool {

// Assumed when the affinity mask cannot be read.
inline constexpr std::size_t kFallbackProcessors = 4;

// Processors in this process's affinity mask (read on every call), or
// kFallbackProcessors when the mask cannot be read.
std::size_t available_processors();

// Runs job(i) once for every i in [0, count) and returns when all are done.
// One job runs on the calling thread without the pool.
void for_each_index(std::size_t count, absl::FunctionRef<void(std::size_t)> job);

// Runs every job once, concurrently, as one scope, and waits for all of them.
void run_all(std::span<const std::function<void()>> jobs);

// Hands a job to the pool from inside run_producer.
using SubmitJob = absl::FunctionRef<void(std::function<void()>)>;
// Hands a job to the pool and, with `drain`, waits until every job handed
// over so far has finished (the producer may then move what they read).
struct JobSink {
  SubmitJob submit;
  absl::FunctionRef<void()> drain;
};

// Runs `producer` on the calling thread while the pool's other threads run
// the jobs it submits, as soon as they are submitted; returns once the
// producer and every job are done. With a single processor each job runs on
// the calling thread when it is submitted. The first exception of the
// producer, else of a job, is rethrown after all jobs have stopped.
void run_producer(absl::FunctionRef<void(const JobSink&)> producer);

}  // namespace gtfs_platform::worker_pool
