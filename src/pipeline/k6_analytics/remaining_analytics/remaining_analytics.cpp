#include "pipeline/k6_analytics/remaining_analytics/remaining_analytics.hpp"

#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "pipeline/common/timing.hpp"
#include "pipeline/k6_analytics/job_parts.hpp"
#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"
#include "platform/internal_error.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using remaining::RemainingJob;

// Runs one group under its timer "K6::rem::{name}".
template <typename Body>
void timed(std::string_view name, Body&& body) {
  const auto timer = timing::Timer::start("K6::rem::" + std::string(name));
  body();
}

// The job of a group: the input, the maps the stage built, the group's list
// and counter.
RemainingJob job_of(const JobInput& in, JobNotices& notices, std::uint32_t& counter) {
  // The stage builds the maps before the jobs start.
  if (in.remaining == nullptr)
    throw gtfs_platform::InternalError("k6: kalan analiz haritaları hazırlanmadan iş çalıştı");
  return RemainingJob{in, *in.remaining, notices, counter};
}

// A group's body, run on the group's job.
template <void (*Body)(RemainingJob&)>
void on_job(const JobInput& in, JobNotices& notices, std::uint32_t& counter) {
  RemainingJob job = job_of(in, notices, counter);
  Body(job);
}

using namespace remaining;

// The groups in the order their notices take, with their rough costs in
// milliseconds on one thread for a national-scale feed. Groups only read the
// input and the maps; groups that hand values to one another are one group.
const JobGroup kGroups[] = {
    {24, on_job<+[](RemainingJob& job) {
       timed("shp_023", [&] { check_repeated_shape_distances(job); });
     }>},
    {21, on_job<+[](RemainingJob& job) {
       timed("stm_017", [&] { check_missing_stop_time_distances(job); });
     }>},
    {28, on_job<+[](RemainingJob& job) {
       timed("shp_030", [&] { check_shapes_missing_distances(job); });
     }>},
    {4, on_job<+[](RemainingJob& job) {
       timed("geo_007", [&] { check_critical_shape_jumps(job); });
     }>},
    {95, on_job<+[](RemainingJob& job) {
       const ShapeUsage usage = build_shape_usage(job);
       timed("geo_009_shp_013", [&] { check_stops_far_from_shapes(job, usage); });
     }>},
    {6, on_job<+[](RemainingJob& job) {
       timed("shp_024", [&] { check_stop_distance_positions(job); });
     }>},
    {10, on_job<+[](RemainingJob& job) {
       timed("shp_025", [&] { check_distances_beyond_shape(job); });
     }>},
    {25, on_job<+[](RemainingJob& job) {
       timed("geo_012", [&] { check_stop_clusters(job); });
       report_stop_coordinates(job);
     }>},
    {28,
     on_job<+[](RemainingJob& job) { timed("opr_005", [&] { check_headway_outliers(job); }); }>},
    {60, on_job<+[](RemainingJob& job) {
       timed("opr_013", [&] { check_one_way_routes(job); });
       check_feed_inventory(job);
       timed("stp_020", [&] { check_unused_stops(job); });
     }>},
    {82, on_job<+[](RemainingJob& job) {
       ShapeTravel travel;
       timed("shp_016", [&] { check_reversed_shapes(job, travel); });
       timed("shp_017", [&] { check_stop_order_along_shapes(job, travel); });
     }>},
    {24, on_job<+[](RemainingJob& job) { timed("shp_014", [&] { check_shape_ends(job); }); }>},
    {19, on_job<+[](RemainingJob& job) {
       timed("stp_029", [&] { check_stops_far_from_parent(job); });
     }>},
    {22, on_job<+[](RemainingJob& job) {
       timed("stp_030", [&] { check_stations_without_platforms(job); });
     }>},
    {55, on_job<+[](RemainingJob& job) {
       const HeadsignCases headsigns = collect_headsign_cases(job);
       timed("dq_018", [&] { check_all_caps_texts(job, headsigns); });
       timed("dq_019", [&] { check_all_lower_texts(job, headsigns); });
     }>},
    {26, on_job<+[](RemainingJob& job) {
       timed("dq_020", [&] { check_missing_headsigns(job); });
       timed("opr_009", [&] { check_night_trips(job); });
     }>},
    {2, on_job<+[](RemainingJob& job) { timed("opr_017", [&] { check_very_short_trips(job); }); }>},
    {3, on_job<+[](RemainingJob& job) {
       timed("opr_010", [&] { check_mixed_route_policies(job); });
       timed("opr_014", [&] { check_long_transfer_times(job); });
       timed("trf_011", [&] { check_far_transfers(job); });
     }>},
    // The shape checks read every shape point: each is a task of its own.
    {1, on_job<+[](RemainingJob& job) { timed("shp_015", [&] { check_sparse_shapes(job); }); }>},
    {35, on_job<+[](RemainingJob& job) { timed("shp_020", [&] { check_repeated_points(job); }); }>},
    {106, on_job<+[](RemainingJob& job) { timed("shp_009", [&] { check_self_crossings(job); }); }>},
};

}  // namespace

std::span<const JobGroup> remaining_analytics_groups() { return kGroups; }

void check_remaining_analytics(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  run_parts_in_order(
      std::size(kGroups),
      [&](std::size_t i, JobNotices& list, std::uint32_t& part_counter) {
        kGroups[i].run(input, list, part_counter);
      },
      notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
