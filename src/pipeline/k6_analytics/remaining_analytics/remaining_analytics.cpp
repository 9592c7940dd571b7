#include "pipeline/k6_analytics/remaining_analytics/remaining_analytics.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/common/timing.hpp"
#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"
#include "platform/internal_error.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using remaining::RemainingJob;

// Runs one group under its timer "K6::rem::{name}".
template <typename Body>
void timed(std::string_view name, Body&& body) {
  const auto timer = timing::Timer::start("K6::rem::" + std::string(name));
  body();
}

using GroupTask = std::function<void(RemainingJob&)>;

// The groups in the order their notices take. Groups only read the input and
// the maps; groups that hand values to one another share a task.
std::vector<GroupTask> group_tasks() {
  using namespace remaining;
  std::vector<GroupTask> tasks;
  tasks.emplace_back(
      [](RemainingJob& job) { timed("shp_023", [&] { check_repeated_shape_distances(job); }); });
  tasks.emplace_back(
      [](RemainingJob& job) { timed("stm_017", [&] { check_missing_stop_time_distances(job); }); });
  tasks.emplace_back(
      [](RemainingJob& job) { timed("shp_030", [&] { check_shapes_missing_distances(job); }); });
  tasks.emplace_back(
      [](RemainingJob& job) { timed("geo_007", [&] { check_critical_shape_jumps(job); }); });
  tasks.emplace_back([](RemainingJob& job) {
    const ShapeUsage usage = build_shape_usage(job);
    timed("geo_009_shp_013", [&] { check_stops_far_from_shapes(job, usage); });
  });
  tasks.emplace_back(
      [](RemainingJob& job) { timed("shp_024", [&] { check_stop_distance_positions(job); }); });
  tasks.emplace_back(
      [](RemainingJob& job) { timed("shp_025", [&] { check_distances_beyond_shape(job); }); });
  tasks.emplace_back([](RemainingJob& job) {
    timed("geo_012", [&] { check_stop_clusters(job); });
    report_stop_coordinates(job);
  });
  tasks.emplace_back(
      [](RemainingJob& job) { timed("opr_005", [&] { check_headway_outliers(job); }); });
  tasks.emplace_back([](RemainingJob& job) {
    timed("opr_013", [&] { check_one_way_routes(job); });
    check_feed_inventory(job);
    timed("stp_020", [&] { check_unused_stops(job); });
  });
  tasks.emplace_back([](RemainingJob& job) {
    ShapeTravel travel;
    timed("shp_016", [&] { check_reversed_shapes(job, travel); });
    timed("shp_017", [&] { check_stop_order_along_shapes(job, travel); });
  });
  tasks.emplace_back([](RemainingJob& job) { timed("shp_014", [&] { check_shape_ends(job); }); });
  tasks.emplace_back(
      [](RemainingJob& job) { timed("stp_029", [&] { check_stops_far_from_parent(job); }); });
  tasks.emplace_back([](RemainingJob& job) {
    timed("stp_030", [&] { check_stations_without_platforms(job); });
  });
  tasks.emplace_back([](RemainingJob& job) {
    const HeadsignCases headsigns = collect_headsign_cases(job);
    timed("dq_018", [&] { check_all_caps_texts(job, headsigns); });
    timed("dq_019", [&] { check_all_lower_texts(job, headsigns); });
  });
  tasks.emplace_back([](RemainingJob& job) {
    timed("dq_020", [&] { check_missing_headsigns(job); });
    timed("opr_009", [&] { check_night_trips(job); });
  });
  tasks.emplace_back(
      [](RemainingJob& job) { timed("opr_017", [&] { check_very_short_trips(job); }); });
  tasks.emplace_back([](RemainingJob& job) {
    timed("opr_010", [&] { check_mixed_route_policies(job); });
    timed("opr_014", [&] { check_long_transfer_times(job); });
    timed("trf_011", [&] { check_far_transfers(job); });
  });
  // The shape checks read every shape point: each is a task of its own.
  tasks.emplace_back([](RemainingJob& job) { timed("shp_015", [&] { check_sparse_shapes(job); }); });
  tasks.emplace_back(
      [](RemainingJob& job) { timed("shp_020", [&] { check_repeated_points(job); }); });
  tasks.emplace_back(
      [](RemainingJob& job) { timed("shp_009", [&] { check_self_crossings(job); }); });
  return tasks;
}

}  // namespace

void check_remaining_analytics(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  using namespace remaining;
  // The stage builds the maps before the jobs start.
  if (input.remaining == nullptr)
    throw gtfs_platform::InternalError("k6: kalan analiz haritaları hazırlanmadan iş çalıştı");
  const RemainingMaps& maps = *input.remaining;

  // Each task appends to its own list; the lists join in task order, so the
  // notices come out as if the groups had run one after another.
  const std::vector<GroupTask> tasks = group_tasks();
  std::vector<JobNotices> lists(tasks.size());
  std::vector<std::uint32_t> counters(tasks.size(), 0);
  gtfs_platform::worker_pool::for_each_index(tasks.size(), [&](std::size_t i) {
    RemainingJob job{input, maps, lists[i], counters[i]};
    tasks[i](job);
  });
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    shift_numbers(lists[i], counter);
    counter += counters[i];
    for (auto& notice : lists[i]) notices.push_back(std::move(notice));
  }
}

}  // namespace gtfs_pipeline::k6_analytics
