// TRP_013, RTS_016, TRP_011 (and, through its steps, TRP_020, RTS_020, RTS_022, STP_034, STP_035,
// PDW_006).
#include "pipeline/k6_analytics/route_trip_quality/route_trip_quality.hpp"

#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "pipeline/common/timing.hpp"
#include "pipeline/k6_analytics/job_parts.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/route_trip_quality/route_trip_context.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;
using timing::Timer;

// Puts every trip into the group of its route_id in a single pass. Groups keep the order of each
// route's first trip, and trips with an empty route_id are left out. The stored pointers point
// into input.records.trips, so the context must not outlive the input.
void build_route_groups(RouteTripContext& ctx) {
  absl::flat_hash_map<std::string_view, std::size_t> positions;
  for (const auto& trip : ctx.input.records.trips) {
    const auto route = ctx.route_id_of(trip);
    if (route.empty()) continue;
    // A new route gets the current group count as its index, which is where the next line places
    // its group. For example, the third distinct route gets index 2.
    const auto [it, added] = positions.try_emplace(route, ctx.route_groups.size());
    if (added) ctx.route_groups.emplace_back(route, std::vector<const k2::trips::TripRecord*>{});
    ctx.route_groups[it->second].second.push_back(&trip);
  }
}

// TRP_013: a route whose group holds exactly one trip. Both the line and the service_id come from
// that trip.
void single_trip_routes(const RouteTripContext& ctx, JobNotices& notices, std::uint32_t& counter) {
  for (const auto& [route, trips] : ctx.route_groups) {
    if (trips.size() != 1) continue;
    const std::string id(route);
    auto notice = k6_notice(
        counter,
        {.code = "TRP_013",
         .entity_type = EntityType::Route,
         .entity_id = id,
         .scope_key = id,
         .file = "trips.txt",
         .line = trips.front()->line,
         .observed = "1",
         .message = fmt::format("'{}' hattında yalnızca 1 sefer var — düşük frekans sinyali.",
                                ctx.route_label(route)),
         .remediation = "Bu rotaya ek seferler ekleyin ya da frekans bazlı tanım kullanın."});
    const auto service = ctx.service_id_of(*trips.front());
    // service_id is attached only when the trip has a non-empty one.
    if (!service.empty()) notice.service_id = std::string(service);
    notices.push_back(std::move(notice));
  }
}

// RTS_016: a route is active if any of its trips has a service_id with a non-empty date set in
// derived.service_dates. A service_id missing from that map counts as inactive. Only routes that
// have trips are looked at, because the loop walks route_groups.
void routes_without_active_days(const RouteTripContext& ctx, JobNotices& notices,
                                std::uint32_t& counter) {
  const auto& dates = ctx.input.derived.service_dates;
  for (const auto& [route, trips] : ctx.route_groups) {
    bool active = false;
    for (const auto* trip : trips) {
      const auto it = dates.find(ctx.service_id_of(*trip));
      if (it != dates.end() && !it->second.empty()) {
        active = true;
        break;
      }
    }
    if (active) continue;
    const std::string id(route);
    notices.push_back(k6_notice(
        counter,
        {.code = "RTS_016",
         .entity_type = EntityType::Route,
         .entity_id = id,
         .scope_key = id,
         .file = "routes.txt",
         .message = fmt::format("'{}' hattının hiçbir seferinde aktif takvim günü yok.",
                                ctx.route_label(route)),
         .remediation = "calendar.txt veya calendar_dates.txt'deki servis tanımlarını düzeltin."}));
  }
}

// TRP_011: a trip with neither headsign nor short name, unless its route has a non-empty short or
// long name. A route_id missing from routes.txt counts as unnamed. When route_ids repeat, the last
// row decides.
void nameless_trips(const RouteTripContext& ctx, JobNotices& notices, std::uint32_t& counter) {
  absl::flat_hash_map<std::string_view, bool> named;
  for (const auto& route : ctx.input.records.routes)
    named.insert_or_assign(route.route_id,
                           (route.route_short_name && !route.route_short_name->empty()) ||
                               (route.route_long_name && !route.route_long_name->empty()));
  for (const auto& trip : ctx.input.records.trips) {
    if (!ctx.headsign_of(trip).empty() || !ctx.short_name_of(trip).empty()) continue;
    const auto route = ctx.route_id_of(trip);
    const auto it = named.find(route);
    if (it != named.end() && it->second) continue;
    notices.push_back(k6_notice(
        counter, {.code = "TRP_011",
                  .entity_type = EntityType::Trip,
                  .entity_id = trip.trip_id,
                  .scope_key = trip.trip_id,
                  .file = "trips.txt",
                  .line = trip.line,
                  .field = "trip_headsign",
                  .message = fmt::format(
                      "'{}' hattının{} seferinde yön adı (trip_headsign) ve kısa ad girilmemiş — "
                      "yolcu bilgisi yok.",
                      ctx.route_label(route), ctx.departure_phrase(trip.trip_id)),
                  .remediation = "trip_headsign veya trip_short_name alanını doldurun."}));
  }
}

}  // namespace

// Returns the empty text when stop_times recorded no first departure for the trip.
std::string RouteTripContext::departure_phrase(std::string_view trip_id) const {
  const auto& first = input.stop_times.trip_first_departure;
  const auto it = first.find(trip_id);
  return it == first.end() ? std::string() : departure_suffix_of(it->second);
}

// Fills the context completely (groups, then labels) before any step runs, because the steps only
// read it and may run at the same time.
void check_route_trip_quality(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  RouteTripContext ctx{.input = input};
  {
    // The timer is scoped to this block, so it measures only the grouping.
    const auto timer = Timer::start("K6::rtq::build_trip_maps");
    build_route_groups(ctx);
  }
  // Uses insert_or_assign, so when a route_id repeats, the later routes.txt row supplies the
  // label.
  for (const auto& route : input.records.routes)
    ctx.route_labels.insert_or_assign(route.route_id, route_label_of(route));
  // The checks only read the context: they run side by side and their
  // notices join in this order.
  const std::function<void(JobNotices&, std::uint32_t&)> steps[] = {
      [&](JobNotices& list, std::uint32_t& part_counter) {
        const auto timer = Timer::start("K6::rtq::trp_013");
        single_trip_routes(ctx, list, part_counter);
      },
      [&](JobNotices& list, std::uint32_t& part_counter) {
        const auto timer = Timer::start("K6::rtq::RTS_016");
        routes_without_active_days(ctx, list, part_counter);
      },
      [&](JobNotices& list, std::uint32_t& part_counter) {
        const auto timer = Timer::start("K6::rtq::trp_011");
        nameless_trips(ctx, list, part_counter);
      },
      [&](JobNotices& list, std::uint32_t& part_counter) {
        const auto timer = Timer::start("K6::rtq::trp_020");
        check_headsign_terminals(ctx, list, part_counter);
      },
      [&](JobNotices& list, std::uint32_t& part_counter) {
        check_route_urls_and_names(ctx, list, part_counter);
      },
      [&](JobNotices& list, std::uint32_t& part_counter) {
        check_shared_stop_urls(input.records, list, part_counter);
      },
      [&](JobNotices& list, std::uint32_t& part_counter) {
        check_flex_window_overlaps(ctx, list, part_counter);
      }};
  // The index passed in picks the step. The position of a step in the array therefore fixes where
  // its notices land, and reordering the array changes the output order.
  run_parts_in_order(
      std::size(steps),
      [&](std::size_t i, JobNotices& list, std::uint32_t& part_counter) {
        steps[i](list, part_counter);
      },
      notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
