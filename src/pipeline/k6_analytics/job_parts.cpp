/*
 * Runs a job's parts side by side, each into its own list and counter, then joins the lists in
 * part order with shifted numbers.
 */
#include "pipeline/k6_analytics/job_parts.hpp"

#include <utility>
#include <vector>

#include "pipeline/common/notice_factory.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {

void run_parts_in_order(
    std::size_t count,
    absl::FunctionRef<void(std::size_t part, JobNotices& notices, std::uint32_t& counter)> part,
    JobNotices& notices, std::uint32_t& counter) {
  std::vector<JobNotices> lists(count);
  std::vector<std::uint32_t> counters(count, 0);
  gtfs_platform::worker_pool::for_each_index(
      count, [&](std::size_t i) { part(i, lists[i], counters[i]); });
  for (std::size_t i = 0; i < count; ++i) {
    // Part i is shifted by the running counter before its own count is added, so its numbers
    // follow those of every earlier part.
    shift_numbers(lists[i], counter);
    counter += counters[i];
    notice_factory::append_notices(notices, std::move(lists[i]));
  }
}

}  // namespace gtfs_pipeline::k6_analytics
