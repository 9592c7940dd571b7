#include "pipeline/k7_reporting/report_preparation.hpp"

#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/common/timing.hpp"
#include "pipeline/k7_reporting/feed_metrics.hpp"
#include "pipeline/k7_reporting/first_seen.hpp"
#include "pipeline/k7_reporting/fix_list.hpp"
#include "pipeline/k7_reporting/notice_rules.hpp"
#include "pipeline/k7_reporting/report_sets.hpp"
#include "pipeline/k7_reporting/scores.hpp"
#include "pipeline/k7_reporting/symptoms.hpp"
#include "pipeline/k7_reporting/work_parts.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k7_reporting {
namespace {

using timing::Timer;

// Notices a renumbering job takes, at the least.
constexpr std::size_t kRenumberedPerPart = 1 << 13;

// Gives every notice the id of its position (its stage tag kept) and keeps
// the ids in the compact form the reports use; the ids are written a part of
// the list per job.
gtfs_core::notice_ids::NoticeIds renumber(std::vector<gtfs_core::Notice>& notices) {
  auto stems = first_seen_keys<std::string>(
      notices.size(), kRenumberedPerPart, [&](std::size_t i, std::string& stem) {
        const std::string_view old = notices[i].id;
        stem.assign(old.substr(0, old.find('/')));
        stem += '/';
        stem += notices[i].rule_id;
        stem += '#';
      });
  gtfs_core::notice_ids::NoticeIds ids{.stems = std::move(stems.keys),
                                       .stem_of = std::move(stems.index_of)};
  const std::size_t parts = part_count(notices.size(), kRenumberedPerPart);
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t p) {
    const auto [begin, end] = part_range(notices.size(), parts, p);
    for (std::size_t i = begin; i < end; ++i)
      gtfs_core::notice_ids::write_id(ids, static_cast<std::uint32_t>(i), notices[i].id);
  });
  return ids;
}

// A step of the reports, timed: its timer line is held while the step runs
// beside others, and written at the step's place in the stage's order.
struct TimedStep {
  std::string_view label;
  std::function<void()> run;
  timing::HeldLines lines;
};

// Runs the steps side by side, each on a job of its own.
void run_side_by_side(std::span<TimedStep> steps) {
  std::vector<std::function<void()>> jobs;
  jobs.reserve(steps.size());
  for (TimedStep& step : steps)
    jobs.emplace_back([&step] {
      const auto timer = Timer::start(std::string(step.label), &step.lines);
      step.run();
    });
  gtfs_platform::worker_pool::run_all(jobs);
}

void write_lines(TimedStep& step) { timing::write_lines(step.lines.take()); }

}  // namespace

// The rules and the symptoms are worked out side by side, then every report
// and the metrics, each of which only reads the final list.
K7Result prepare_reports(ReportInput input) {
  K7Result out;
  out.notices = std::move(input.notices);
  out.reports.ids = renumber(out.notices);
  const std::span<const gtfs_core::Notice> notices = out.notices;

  std::optional<NoticeRules> rules;
  std::optional<SymptomResolution> symptoms;
  {
    TimedStep steps[] = {
        {"K7::resolve_symptoms", [&] { symptoms.emplace(resolve_symptoms(notices)); }, {}}};
    const std::function<void()> jobs[] = {[&] { rules.emplace(NoticeRules::of(notices)); },
                                          [&] { run_side_by_side(steps); }};
    gtfs_platform::worker_pool::run_all(jobs);
    write_lines(steps[0]);
  }

  auto& reports = out.reports;
  TimedStep steps[] = {
      {"K7::r1", [&] { reports.r1 = build_r1(notices, *rules, input.coverage_complete); }, {}},
      {"K7::r2", [&] { reports.r2 = build_r2(notices); }, {}},
      {"K7::r3", [&] { reports.r3 = build_r3(notices, *rules); }, {}},
      {"K7::r4", [&] { reports.r4 = build_r4(notices, *rules); }, {}},
      {"K7::r5", [&] { reports.r5 = raw_scores(*rules); }, {}},
      {"K7::r7", [&] { reports.r7 = build_r7(notices, *rules); }, {}},
      {"K7::r8", [&] { reports.r8 = build_r8(notices, *rules); }, {}},
      {"K7::r9", [&] { reports.r9 = build_r9(notices, *rules, *symptoms); }, {}},
      {"K7::build_metrics",
       [&] {
         out.metrics = build_metrics({.notices = notices,
                                      .records = input.records,
                                      .active_dates = input.derived.service_dates,
                                      .file_stats = input.file_stats});
       },
       {}},
  };
  {
    const auto timer = Timer::start("K7::build_reports");
    run_side_by_side(steps);
    for (TimedStep& step : std::span(steps).first(std::size(steps) - 1)) write_lines(step);
    reports.r5 = rounded(reports.r5);
  }
  write_lines(steps[std::size(steps) - 1]);
  out.metrics.overall_score = reports.r5.score;
  out.metrics.coverage_complete = input.coverage_complete;
  out.metrics.file_stats = std::move(input.file_stats);
  return out;
}

}  // namespace gtfs_pipeline::k7_reporting
