/*
 * Holds the fixed table of analytics jobs and two helpers the stage uses with it. job_queued
 * decides from file availability whether a job runs at all, and start_order ranks jobs by rough
 * cost so the costliest start first. Each row gives, in this order, a label, the files that keep
 * the job out when unavailable, whether calendar files are required instead, the job function and
 * its cost in milliseconds. Two rows, remaining_analytics and vat_analytics, also name prebuilt
 * maps and a groups function.
 */
#include "pipeline/k6_analytics/job_table.hpp"

#include <algorithm>
#include <array>

#include "pipeline/k6_analytics/ambiguous_stop_position/ambiguous_stop_position.hpp"
#include "pipeline/k6_analytics/calendar_analytics/calendar_analytics.hpp"
#include "pipeline/k6_analytics/calendar_override/calendar_override.hpp"
#include "pipeline/k6_analytics/data_quality/data_quality.hpp"
#include "pipeline/k6_analytics/feed_size/feed_size.hpp"
#include "pipeline/k6_analytics/first_last_stop_times/first_last_stop_times.hpp"
#include "pipeline/k6_analytics/frequency_headway/frequency_headway.hpp"
#include "pipeline/k6_analytics/geo_stops/geo_stops.hpp"
#include "pipeline/k6_analytics/linked_trips/linked_trips.hpp"
#include "pipeline/k6_analytics/operational_analytics/operational_analytics.hpp"
#include "pipeline/k6_analytics/pathway_analytics/pathway_analytics.hpp"
#include "pipeline/k6_analytics/remaining_analytics/remaining_analytics.hpp"
#include "pipeline/k6_analytics/route_headway/route_headway.hpp"
#include "pipeline/k6_analytics/route_trip_quality/route_trip_quality.hpp"
#include "pipeline/k6_analytics/shape_jumps/shape_jumps.hpp"
#include "pipeline/k6_analytics/speed_and_duration/speed_and_duration.hpp"
#include "pipeline/k6_analytics/stops_far_from_shape/stops_far_from_shape.hpp"
#include "pipeline/k6_analytics/vat_analytics/vat_analytics.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using Files = std::string_view;
// These are static arrays, so the spans in each row point at storage that lasts the whole run.
// Some are shared: kRouteTrips and kStopTrips each serve two jobs, and kNothing serves three.
constexpr std::array<Files, 4> kSpeed = {"routes.txt", "trips.txt", "stop_times.txt", "stops.txt"};
constexpr std::array<Files, 4> kFrequency = {"routes.txt", "trips.txt", "stop_times.txt",
                                             "frequencies.txt"};
constexpr std::array<Files, 3> kRouteTrips = {"routes.txt", "trips.txt", "stop_times.txt"};
constexpr std::array<Files, 1> kStops = {"stops.txt"};
constexpr std::array<Files, 1> kShapes = {"shapes.txt"};
constexpr std::array<Files, 4> kShapeTrips = {"stops.txt", "trips.txt", "stop_times.txt",
                                              "shapes.txt"};
constexpr std::array<Files, 4> kOperational = {"stops.txt", "routes.txt", "trips.txt",
                                               "stop_times.txt"};
constexpr std::array<Files, 1> kStopTimes = {"stop_times.txt"};
constexpr std::array<Files, 0> kNothing = {};
constexpr std::array<Files, 3> kStopTrips = {"stops.txt", "trips.txt", "stop_times.txt"};
constexpr std::array<Files, 3> kStopShapes = {"stops.txt", "trips.txt", "shapes.txt"};
constexpr std::array<Files, 2> kPathways = {"pathways.txt", "stops.txt"};
constexpr std::array<Files, 4> kVat = {"routes.txt", "trips.txt", "stops.txt", "stop_times.txt"};
constexpr std::array<Files, 2> kLinked = {"trips.txt", "stop_times.txt"};

// start_order keeps this array's order for jobs of equal cost. Two rows cost 0, pathway_analytics
// and linked_trips, so they start last, in that order.
const std::array<AnalyticsJob, 18> kJobs = {{
    {"K6::speed_and_duration", kSpeed, false, check_speed_and_duration, 300},
    {"K6::frequency_headway", kFrequency, false, check_frequency_headway, 1},
    {"K6::route_headway", kRouteTrips, false, check_route_headway, 80},
    {"K6::calendar_analytics", kNothing, true, check_calendar_analytics, 40},
    {"K6::geo_stops", kStops, false, check_geo_stop_analytics, 120},
    {"K6::geo_shapes", kShapes, false, check_shape_jumps, 15},
    {"K6::geo_shape_trips", kShapeTrips, false, check_geo_shape_trip_analytics, 45},
    {"K6::operational_analytics", kOperational, false, check_operational_analytics, 90},
    {"K6::stoptimes_derived", kStopTimes, false, check_first_last_stop_times, 2},
    {"K6::route_trip_quality", kRouteTrips, false, check_route_trip_quality, 120},
    {"K6::data_quality", kNothing, false, check_data_quality, 100},
    {"K6::remaining_analytics", kStopTrips, false, check_remaining_analytics, 680,
     JobMaps::kRemaining, remaining_analytics_groups},
    {"K6::shp012", kStopTrips, false, check_shp012, 180},
    {"K6::shp022", kStopShapes, false, check_shp022, 10},
    {"K6::pathway_analytics", kPathways, false, check_pathway_analytics, 0},
    {"K6::calendar_override", kNothing, true, check_calendar_override_analytics, 150},
    {"K6::vat_analytics", kVat, false, check_vat_analytics, 190, JobMaps::kNetwork,
     vat_analytics_groups},
    {"K6::linked_trips", kLinked, false, check_linked_trip_continuations, 0},
}};

}  // namespace

std::span<const AnalyticsJob> analytics_jobs() { return kJobs; }

// The indices are stably sorted by descending cost: costs {300, 1, 80, 80} give {0, 2, 3, 1}, with
// the tie between 2 and 3 kept in place. An empty span gives an empty vector.
std::vector<std::size_t> start_order(std::span<const std::uint32_t> costs) {
  std::vector<std::size_t> order(costs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return costs[a] > costs[b]; });
  return order;
}

bool job_queued(const AnalyticsJob& job, const recovery::FileAvailability& availability) {
  // A calendar job ignores needs. It needs trips.txt and at least one of calendar.txt or
  // calendar_dates.txt to be present and available, which asks more than the test for other jobs.
  if (job.needs_calendar)
    return availability.present_and_available("trips.txt") &&
           (availability.present_and_available("calendar.txt") ||
            availability.present_and_available("calendar_dates.txt"));
  // Other jobs are dropped only when is_unavailable holds for one of their files. A job with an
  // empty list and no calendar flag, such as data_quality, is always queued.
  for (const auto file : job.needs)
    if (availability.is_unavailable(file)) return false;
  return true;
}

}  // namespace gtfs_pipeline::k6_analytics
