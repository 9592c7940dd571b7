/*
 * Fills in the service id of trip notices that lack one, using the trip records. A map from trip
 * id to service id is built once. Blocks of notices are then filled side by side, each job writing
 * only the notices of its own block.
 */
#include "pipeline/k7_reporting/service_id_fill.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::service_id_fill {
namespace {

// Notices a job fills.
constexpr std::size_t kBlockNotices = 1 << 13;

}  // namespace

void fill_service_ids(std::vector<gtfs_core::Notice>& notices,
                      std::span<const k2::trips::TripRecord> trips,
                      const k2::trips::TripInternTable& intern) {
  if (notices.empty()) return;
  absl::flat_hash_map<std::string_view, std::string_view> service_by_trip;
  service_by_trip.reserve(trips.size());
  for (const auto& trip : trips) {
    const std::string_view service = k2::trips::pooled(intern.service_id_pool, trip.service_id_idx);
    // Trips with an empty pooled service id are left out, so their notices stay without one. When
    // a trip id repeats, the last record's service wins.
    if (service.empty()) continue;
    service_by_trip.insert_or_assign(std::string_view(trip.trip_id), service);
  }
  if (notices.empty() || service_by_trip.empty()) return;

  // A block of notices per job. Findings about one trip often come in runs:
  // the last answer is reused.
  const std::size_t blocks = (notices.size() + kBlockNotices - 1) / kBlockNotices;
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t b) {
    const std::size_t end = std::min(notices.size(), (b + 1) * kBlockNotices);
    std::string_view last_trip;
    const std::string_view* last_service = nullptr;
    for (std::size_t i = b * kBlockNotices; i < end; ++i) {
      auto& n = notices[i];
      if (n.service_id || n.entity_type != gtfs_core::EntityType::Trip || !n.entity_id) continue;
      // last_trip views the map's key, so consecutive notices about one trip skip the hash lookup.
      // A trip that is not in the map leaves the cached answer unchanged.
      if (last_service == nullptr || *n.entity_id != last_trip) {
        const auto it = service_by_trip.find(*n.entity_id);
        if (it == service_by_trip.end()) continue;
        last_trip = it->first;
        last_service = &it->second;
      }
      n.service_id.emplace(*last_service);
    }
  });
}

}  // namespace gtfs_pipeline::service_id_fill
