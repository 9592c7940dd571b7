// OPR_010: routes whose trips disagree on wheelchair access or on bicycles.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"

namespace gtfs_pipeline::k6_analytics::remaining {
namespace {

// The two flags are set independently; a route with both set has mixed trips.
struct PolicyFlags {
  bool allowed = false;      // value 1 seen
  bool not_allowed = false;  // value 2 seen
};

// Flags per route_id in the order the routes first appear in trips.txt.
struct RoutePolicies {
  // Routes stored in first-seen order with their flags; `positions` maps a route_id to its index
  // in this vector, so notices follow trips.txt order.
  std::vector<std::pair<std::string_view, PolicyFlags>> routes;
  TextMap<std::size_t> positions;

  // Every noted route gets an entry. Values other than 1 and 2, such as 0, register the route but
  // set no flag, so they never make it mixed.
  void note(std::string_view route_id, std::uint32_t value) {
    const auto [it, inserted] = positions.try_emplace(route_id, routes.size());
    if (inserted) routes.emplace_back(route_id, PolicyFlags{});
    auto& flags = routes[it->second].second;
    if (value == 1) flags.allowed = true;
    if (value == 2) flags.not_allowed = true;
  }
};

// `message` is a runtime format string whose single placeholder receives the route's label. The
// same label is attached as the route_label detail.
void report_mixed(RemainingJob& job, const RoutePolicies& policies, std::string_view field,
                  std::string_view message, std::string_view remediation) {
  for (const auto& [route_id, flags] : policies.routes) {
    if (!(flags.allowed && flags.not_allowed)) continue;
    const std::string label(label_or_id(job.maps, route_id));
    job.emit(Finding{.code = "OPR_010",
                     .entity_type = gtfs_core::EntityType::Route,
                     .entity_id = std::string(route_id),
                     .scope_key = std::string(route_id),
                     .file = "trips.txt",
                     .field = std::string(field),
                     .message = fmt::format(fmt::runtime(message), label),
                     .remediation = remediation},
             gtfs_core::notice::Details{{"route_label", label}});
  }
}

}  // namespace

void check_mixed_route_policies(RemainingJob& job) {
  const auto& records = job.in.records;
  // Wheelchair access and bicycles are tracked separately, and all wheelchair notices are emitted
  // before any bicycle notice.
  RoutePolicies wheelchair;
  RoutePolicies bikes;
  for (const auto& trip : records.trips) {
    const auto route_id = trip_route_id(records, trip);
    // Trips with no resolvable route are ignored.
    if (route_id.empty()) continue;
    // A trip that leaves a field empty adds nothing to that field's tracker.
    if (trip.wheelchair_accessible) wheelchair.note(route_id, *trip.wheelchair_accessible);
    if (trip.bikes_allowed) bikes.note(route_id, *trip.bikes_allowed);
  }
  report_mixed(job, wheelchair, "wheelchair_accessible",
               "'{}' kodlu hatta bazı seferler tekerlekli sandalye erişimli (1), bazıları "
               "erişimsiz (2) olarak "
               "işaretlenmiş.",
               "Aynı hattaki tüm seferlerin erişilebilirlik bilgisini tutarlı hâle getirin.");
  report_mixed(job, bikes, "bikes_allowed",
               "'{}' kodlu hatta bazı seferler bisiklete izin veriyor (1), bazıları vermiyor (2).",
               "Aynı hattaki tüm seferlerin bisiklet politikasını tutarlı hâle getirin.");
}

}  // namespace gtfs_pipeline::k6_analytics::remaining
