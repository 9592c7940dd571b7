#include "pipeline/k6_analytics/k6_analytics.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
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

// A job, or a group of one, as the runners take it.
struct QueueItem {
  std::size_t job = 0;  // into the queued jobs
  JobFunction run = nullptr;
  std::uint32_t cost_ms = 0;
};

// The timer of a job whose items may run on several threads.
struct JobClock {
  std::once_flag started;
  std::optional<Timer> timer;
  std::atomic<std::size_t> items_left{0};
};

// Whether a queued job reads these maps.
bool any_wants(std::span<const AnalyticsJob* const> queued, JobMaps maps) {
  return std::any_of(queued.begin(), queued.end(),
                     [&](const AnalyticsJob* job) { return job->maps == maps; });
}

}  // namespace

K6Result run_analytics(const AnalyticsInput& stage_input) {
  const auto& [records, derived, config, today, availability] = stage_input;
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

  SharedIndexes indexes = build_shared_indexes(
      records, derived, config,
      {.network = any_wants(queued, JobMaps::kNetwork),
       .remaining = any_wants(queued, JobMaps::kRemaining)});
  const JobInput input = job_input(records, derived, config, today, availability, indexes);
  // The queue: each job, or each group of a job that has groups, in the order
  // their notices take.
  std::vector<QueueItem> items;
  for (std::size_t j = 0; j < queued.size(); ++j) {
    if (queued[j]->groups == nullptr) {
      items.push_back({j, queued[j]->run, queued[j]->cost_ms});
      continue;
    }
    for (const JobGroup& group : queued[j]->groups())
      items.push_back({j, group.run, group.cost_ms});
  }
  std::vector<std::uint32_t> costs;
  for (const auto& item : items) costs.push_back(item.cost_ms);
  const std::vector<std::size_t> order = start_order(costs);
  // A job's timer runs from the start of its first item to the end of its last.
  std::vector<JobClock> clocks(queued.size());
  for (const auto& item : items) ++clocks[item.job].items_left;

  // Each runner takes the costliest item not yet taken until none is left, so
  // every thread that frees up starts the next costliest one. Jobs wait for
  // their own parts in isolation and so never take up a runner meanwhile.
  std::vector<JobNotices> lists(items.size());
  std::atomic<std::size_t> next{0};
  const std::function<void()> runner = [&] {
    for (std::size_t taken = next++; taken < order.size(); taken = next++) {
      const QueueItem& item = items[order[taken]];
      JobClock& clock = clocks[item.job];
      std::call_once(clock.started, [&] {
        clock.timer.emplace(Timer::start(std::string(queued[item.job]->label)));
      });
      std::uint32_t counter = 0;
      item.run(input, lists[order[taken]], counter);
      if (--clock.items_left == 0) clock.timer.reset();
    }
  };
  const std::size_t runners = records.stop_times_index.record_count > kLargeFeedRows
                                  ? std::min(kLargeFeedBatch, items.size())
                                  : items.size();
  gtfs_platform::worker_pool::run_all(std::vector<std::function<void()>>(runners, runner));

  // The shared indexes are freed beside the join: both take a while on a
  // large feed.
  const std::function<void()> finish[] = {
      [&] { result.notices = join_numbered(std::move(lists)); },
      [&] { const StopTimesIndex freed = std::move(indexes.stop_times); },
      [&] { const ShapeIndex freed = std::move(indexes.shapes); },
      [&] { const MeasuredShapes freed = std::move(indexes.measured_shapes); },
      [&] { const NetworkMaps freed = std::move(indexes.network); },
      [&] { const remaining::RemainingMaps freed = std::move(indexes.remaining); }};
  gtfs_platform::worker_pool::run_all(finish);
  return result;
}

}  // namespace gtfs_pipeline::k6_analytics
