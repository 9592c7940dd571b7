// XFL_006, XFL_015, XFL_031, XFL_019
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "pipeline/k4_cross_ref/cross_file_groups.hpp"
#include "pipeline/k4_cross_ref/input_files.hpp"

namespace gtfs_pipeline::k4_cross_ref {

using gtfs_core::EntityType;

void check_removed_only_services(const K4Input& in, K4State& state) {
  // With calendar.txt unreadable a service cannot be known to be undefined.
  if (unavailable(in, kCalendarFile)) return;
  const auto& dates = in.records.calendar_dates;
  // A service counts as defined if calendar.txt lists it or calendar_dates.txt adds a date for it.
  // With calendar S1, added S2, and removed S2 and S3, only S3 is left as removed-only.
  absl::flat_hash_set<std::string_view> defined;
  for (const auto& service : in.records.calendar) defined.insert(service.service_id);
  for (const auto& [service_id, added] : dates.added_dates) defined.insert(service_id);
  std::vector<std::string_view> removed_only;
  for (const auto& [service_id, removed] : dates.removed_dates)
    if (!defined.contains(service_id)) removed_only.push_back(service_id);
  if (removed_only.empty()) return;
  // Sorting makes the list independent of the container's iteration order; all removed-only
  // services share one XFL_006 notice.
  std::sort(removed_only.begin(), removed_only.end());
  const std::string list = fmt::format("{}", fmt::join(removed_only, ", "));
  state.emit(
      {.code = "XFL_006",
       .entity_type = EntityType::Service,
       .file = std::string(kCalendarDatesFile),
       .field = "service_id",
       .observed = list,
       .message = fmt::format("calendar_dates.txt'te yalnızca exception_type=2 (iptal) "
                              "kaydı olan ve calendar.txt'te tanımlı olmayan service_id'ler: "
                              "{}. Bu servisler hiç aktif olamaz.",
                              list),
       .remediation = "calendar.txt'e servis ekleyin veya exception_type=1 kaydı "
                      "tanımlayın."});
}

void check_attribution_targets(const K4Input& in, K4State& state) {
  // References into a file that could not be read are not judged.
  const bool agencies_known = !unavailable(in, kAgencyFile);
  const bool routes_known = !unavailable(in, kRoutesFile);
  const bool trips_known = !unavailable(in, kTripsFile);
  // The ordered set removes duplicates and sorts the list: two attributions naming the missing
  // route R9 give one "route_id:R9" entry.
  std::set<std::string, std::less<>> invalid;
  for (const auto& a : in.records.attributions) {
    if (a.agency_id && agencies_known && !in.entity_map.agency_ids.contains(*a.agency_id))
      invalid.insert("agency_id:" + *a.agency_id);
    if (a.route_id && routes_known && !in.entity_map.route_ids.contains(*a.route_id))
      invalid.insert("route_id:" + *a.route_id);
    if (a.trip_id && trips_known && !in.entity_map.trip_ids.contains(*a.trip_id))
      invalid.insert("trip_id:" + *a.trip_id);
  }
  if (invalid.empty()) return;
  const std::string list = fmt::format("{}", fmt::join(invalid, ", "));
  state.emit({.code = "XFL_015",
              .entity_type = EntityType::Feed,
              .file = std::string(kAttributionsFile),
              .observed = list,
              .message = fmt::format("attributions.txt'te geçersiz referanslar: {}.", list),
              .remediation = "attributions.txt'teki agency_id, route_id ve trip_id "
                             "referanslarını düzeltin."});
}

void check_shared_namespace_ids(const K4Input& in, K4State& state) {
  // Every non-empty stop_id of stops.txt.
  const auto& stop_ids = in.entity_map.stop_ids;
  const auto& features = in.entity_map.geojson_ids;
  // (identifier, source) of every clash.
  std::vector<std::pair<std::string_view, std::string_view>> clashes;
  for (const auto& group : in.records.location_groups) {
    const std::string_view id = group.location_group_id;
    if (id.empty()) continue;
    // A group id found among the stop ids is reported once, as a stop clash, even if it is also a
    // feature id; the feature lookup uses the as_key form of the id.
    if (stop_ids.contains(id))
      clashes.emplace_back(id, "stops.stop_id");
    else if (features.contains(as_key(id)))
      clashes.emplace_back(id, "locations.geojson id");
  }
  // Also reports each locations.geojson id that equals a stop_id; these notices are filed under
  // location_groups.txt as well.
  if (!stop_ids.empty())
    for (const auto& feature : features)
      if (stop_ids.contains(feature))
        clashes.emplace_back(feature, "stops.stop_id (locations.geojson id ile)");
  // Sorting by (id, source) gives a fixed notice order; each clash gets its own XFL_031 notice.
  std::stable_sort(clashes.begin(), clashes.end());
  for (const auto& [id, source] : clashes)
    state.emit({.code = "XFL_031",
                .entity_type = EntityType::Row,
                .entity_id = std::string(id),
                .scope_key = std::string(id),
                .file = "location_groups.txt",
                .field = "location_group_id",
                .observed = std::string(id),
                .message = fmt::format("'{}' kimliği '{}' ile çakışıyor — stop_id, "
                                       "locations.geojson id ve location_group_id ortak bir isim "
                                       "alanını paylaşır.",
                                       id, source),
                .remediation = "Çakışan kimliklerden birini yeniden adlandırın; bu üç kaynak "
                               "arasında her kimlik benzersiz olmalıdır."});
}

void check_doubly_assigned_networks(const K4Input& in, K4State& state) {
  const auto& r = in.records;
  // The check applies only when networks.txt or route_networks.txt is present, and only if at
  // least one route names a non-empty network_id. At most one notice is raised, and it names
  // route_networks.txt when that file is present.
  if (!r.route_networks_present && !r.networks_present) return;
  const bool routes_name_networks =
      std::any_of(r.routes.begin(), r.routes.end(),
                  [](const auto& route) { return route.network_id && !route.network_id->empty(); });
  if (!routes_name_networks) return;
  state.emit(
      {.code = "XFL_019",
       .entity_type = EntityType::Feed,
       .file = std::string(kRoutesFile),
       .field = "network_id",
       .message = fmt::format("routes.txt'te network_id tanımlı VE {} dosyası da mevcut — "
                              "ağ tanımı iki yerde çakışıyor.",
                              r.route_networks_present ? "route_networks.txt" : "networks.txt"),
       .remediation = "Ağ atamasını yalnızca bir yöntemle yapın: ya routes.txt'teki "
                      "network_id sütununu kullanın ya da ayrı ağ dosyasını (networks.txt "
                      "/ route_networks.txt) kullanın."});
}

}  // namespace gtfs_pipeline::k4_cross_ref
