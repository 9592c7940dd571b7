#pragma once
// The analytics jobs in their fixed order: label, files whose unavailability
// keeps a job out of the queue, the job itself and its rough cost.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "pipeline/common/recovery.hpp"
#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

// Maps of a job that the stage builds before the jobs start.
enum class JobMaps { kNone, kNetwork, kRemaining };

struct AnalyticsJob {
  std::string_view label;
  // Queued unless one of these files is unavailable.
  std::span<const std::string_view> needs;
  // Queued only when trips.txt and a calendar file are present and usable.
  bool needs_calendar = false;
  JobFunction run = nullptr;
  // Milliseconds of work on one thread for a national-scale feed, roughly:
  // the costliest jobs start first, so that none of them starts last. A job
  // with groups starts them by their own costs instead.
  std::uint32_t cost_ms = 0;
  JobMaps maps = JobMaps::kNone;
  // Set for a job whose groups the stage runs on their own instead of `run`.
  std::span<const JobGroup> (*groups)() = nullptr;
};

std::span<const AnalyticsJob> analytics_jobs();

// Positions into `costs`, the costliest first (ties in their order).
std::vector<std::size_t> start_order(std::span<const std::uint32_t> costs);

// Whether the job goes into the queue for this run.
bool job_queued(const AnalyticsJob& job, const recovery::FileAvailability& availability);

}  // namespace gtfs_pipeline::k6_analytics
