// OPR_006, OPR_007, OPR_011, OPR_016, TRP_023, CAL_024, TRP_026, TRP_028, TRP_029, STP_037,
// STP_038, TRP_024, TRP_022, TRP_025 (through the groups of the operational checks).
#include "pipeline/k6_analytics/operational_analytics/operational_analytics.hpp"

#include <cstddef>
#include <functional>
#include <iterator>

#include "pipeline/common/timing.hpp"
#include "pipeline/k6_analytics/job_parts.hpp"
#include "pipeline/k6_analytics/operational_analytics/operational_context.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {

// A service counts only if the date table has it with at least one date.
bool OperationalContext::has_dates(std::string_view service_id) const {
  const auto& dates = input.derived.service_dates;
  const auto it = dates.find(service_id);
  return it != dates.end() && !it->second.empty();
}

void check_operational_analytics(const JobInput& input, JobNotices& notices,
                                 std::uint32_t& counter) {
  const auto& records = input.records;
  OperationalContext ctx{.input = input};
  // Only the future_only flag of the result is kept in the context.
  ctx.future_only = gtfs_jp_future_only_date(records.is_gtfs_jp.value_or(false),
                                             input.derived.service_dates, input.today)
                        .future_only;
  // The two lookups fill separate maps, so they are built side by side; both finish before any
  // check starts. A repeated trip_id or stop_id keeps the last record's value, and stops without a
  // name are left out.
  const std::function<void()> labels[] = {
      [&] {
        for (const auto& trip : records.trips)
          ctx.route_of_trip.insert_or_assign(trip.trip_id, ctx.route_id_of(trip));
      },
      [&] {
        for (const auto& stop : records.stops)
          if (stop.stop_name) ctx.stop_names.insert_or_assign(stop.stop_id, *stop.stop_name);
      }};
  gtfs_platform::worker_pool::for_each_index(std::size(labels),
                                             [&](std::size_t i) { labels[i](); });

  // The checks only read the context: they run side by side and their
  // notices join in this order.
  using Check = void (*)(const OperationalContext&, JobNotices&, std::uint32_t&);
  // needs_trips and needs_stops let a step be skipped outright when its file has no records.
  struct Step {
    Check check;
    bool needs_trips = false;
    bool needs_stops = false;
  };
  static constexpr Step kSteps[] = {{check_stop_patterns},
                                    {check_service_calendars},
                                    {check_trip_accessibility, true},
                                    {check_stop_accessibility, false, true},
                                    {check_block_route_types},
                                    {check_block_overlaps},
                                    {check_undeclared_trip_share, true}};
  run_parts_in_order(
      std::size(kSteps),
      [&](std::size_t i, JobNotices& list, std::uint32_t& part_counter) {
        const auto& step = kSteps[i];
        // A skipped step adds no notices to its list.
        if ((step.needs_trips && records.trips.empty()) ||
            (step.needs_stops && records.stops.empty()))
          return;
        // Each step writes to its own list and counter, so the steps never share mutable state.
        step.check(ctx, list, part_counter);
      },
      notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
