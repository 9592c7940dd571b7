#include "pipeline/k6_analytics/k6_analytics.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/common/timing.hpp"
#include "pipeline/k6_analytics/job_table.hpp"
#include "pipeline/k6_analytics/notice_join.hpp"
#include "pipeline/k6_analytics/shared_indexes.hpp"
#include "pipeline/k6_analytics/skip_marks.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using timing::Timer;

// Above this many stop_times rows at most kLargeFeedBatch jobs run at a time.
constexpr std::uint64_t kLargeFeedRows = 15'000'000;
constexpr std::size_t kLargeFeedBatch = 3;

}  // namespace

K6Result run_analytics(const AnalyticsInput& stage_input) {
  const auto& [records, derived, config, today, availability] = stage_input;
  SharedIndexes indexes = build_shared_indexes(records, derived);

  K6Result result;
  mark_skipped_single_checks(
      SkipMarkInput{.availability = availability,
                    .stop_name_best_practices = config.stop_name_best_practices,
                    .today = today},
      result.skipped_checks);

  std::vector<const AnalyticsJob*> queued;
  for (const auto& job : analytics_jobs()) {
    if (job_queued(job, availability))
      queued.push_back(&job);
    else
      result.skipped_checks.emplace_back(job.label);
  }

  const JobInput input{.records = records,
                       .derived = derived,
                       .config = config,
                       .today = today,
                       .availability = availability,
                       .stop_times = indexes.stop_times,
                       .shapes = indexes.shapes,
                       .rail = indexes.rail,
                       .measured_shapes = indexes.measured_shapes};
  // Tasks start costliest first; each fills the slot of its place in the queue.
  std::vector<JobNotices> slots(queued.size());
  std::vector<std::function<void()>> tasks;
  tasks.reserve(queued.size());
  for (const std::size_t i : start_order(queued))
    tasks.emplace_back([&, i] {
      const auto timer = Timer::start(std::string(queued[i]->label));
      std::uint32_t counter = 0;
      queued[i]->run(input, slots[i], counter);
    });

  const std::size_t batch = records.stop_times_index.record_count > kLargeFeedRows
                                ? kLargeFeedBatch
                                : std::max<std::size_t>(tasks.size(), 1);
  for (std::size_t start = 0; start < tasks.size(); start += batch) {
    const std::size_t size = std::min(batch, tasks.size() - start);
    gtfs_platform::worker_pool::run_all(std::span(tasks).subspan(start, size));
  }

  // The shared indexes are freed beside the join: both take a while on a
  // large feed.
  const std::function<void()> finish[] = {
      [&] { result.notices = join_numbered(std::move(slots)); },
      [&] { const StopTimesIndex freed = std::move(indexes.stop_times); },
      [&] { const ShapeIndex freed = std::move(indexes.shapes); },
      [&] { const MeasuredShapes freed = std::move(indexes.measured_shapes); }};
  gtfs_platform::worker_pool::run_all(finish);
  return result;
}

}  // namespace gtfs_pipeline::k6_analytics
