#pragma once
// What the operational checks share: trip texts read through the intern
// pools and the labels of trips and stops.
#include <cstdint>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

struct OperationalContext {
  const JobInput& input;
  absl::flat_hash_map<std::string_view, std::string_view> route_of_trip = {};  // later record wins
  absl::flat_hash_map<std::string_view, std::string_view> stop_names = {};
  bool future_only = false;

  std::string_view route_id_of(const k2::trips::TripRecord& trip) const {
    return k2::trips::pooled(input.records.trip_intern.route_id_pool, trip.route_id_idx);
  }
  std::string_view service_id_of(const k2::trips::TripRecord& trip) const {
    return k2::trips::pooled(input.records.trip_intern.service_id_pool, trip.service_id_idx);
  }
  std::string_view block_id_of(const k2::trips::TripRecord& trip) const {
    return k2::trips::pooled(input.records.trip_intern.block_id_pool, trip.block_id_idx);
  }
  // The trip's route_id, or the trip_id when trips.txt does not list it.
  std::string_view route_label(std::string_view trip_id) const {
    const auto it = route_of_trip.find(trip_id);
    return it == route_of_trip.end() ? trip_id : it->second;
  }
  // The stop's name, or its id when it has none.
  std::string_view stop_label(std::string_view stop_id) const {
    const auto it = stop_names.find(stop_id);
    return it == stop_names.end() ? stop_id : it->second;
  }
  // The service has at least one active date.
  bool has_dates(std::string_view service_id) const;
};

void check_stop_patterns(const OperationalContext& ctx, JobNotices& notices,
                         std::uint32_t& counter);
void check_service_calendars(const OperationalContext& ctx, JobNotices& notices,
                             std::uint32_t& counter);
void check_trip_accessibility(const OperationalContext& ctx, JobNotices& notices,
                              std::uint32_t& counter);
void check_stop_accessibility(const OperationalContext& ctx, JobNotices& notices,
                              std::uint32_t& counter);
void check_block_route_types(const OperationalContext& ctx, JobNotices& notices,
                             std::uint32_t& counter);
void check_block_overlaps(const OperationalContext& ctx, JobNotices& notices,
                          std::uint32_t& counter);
void check_undeclared_trip_share(const OperationalContext& ctx, JobNotices& notices,
                                 std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics
