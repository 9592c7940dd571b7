#pragma once
// The analytics jobs in their fixed order: label, files whose unavailability
// keeps a job out of the queue, and the job itself.
#include <span>
#include <string_view>

#include "pipeline/common/recovery.hpp"
#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

struct AnalyticsJob {
  std::string_view label;
  // Queued unless one of these files is unavailable.
  std::span<const std::string_view> needs;
  // Queued only when trips.txt and a calendar file are present and usable.
  bool needs_calendar = false;
  JobFunction run = nullptr;
};

std::span<const AnalyticsJob> analytics_jobs();

// Whether the job goes into the queue for this run.
bool job_queued(const AnalyticsJob& job, const recovery::FileAvailability& availability);

}  // namespace gtfs_pipeline::k6_analytics
