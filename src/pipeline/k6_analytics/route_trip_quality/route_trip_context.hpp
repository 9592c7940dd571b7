#pragma once
// What the route and trip text checks share: trip texts through the intern
// pools, route labels and the departure phrase of a trip.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

struct RouteTripContext {
  const JobInput& input;
  // route_id -> its trips in trips.txt order; groups in order of first trip.
  std::vector<std::pair<std::string_view, std::vector<const k2::trips::TripRecord*>>> route_groups =
      {};
  absl::flat_hash_map<std::string_view, std::string_view> route_labels = {};  // later route wins

  std::string_view pooled(const k2::trips::StringPool& pool, std::uint32_t idx) const {
    return k2::trips::pooled(pool, idx);
  }
  std::string_view route_id_of(const k2::trips::TripRecord& t) const {
    return pooled(input.records.trip_intern.route_id_pool, t.route_id_idx);
  }
  std::string_view service_id_of(const k2::trips::TripRecord& t) const {
    return pooled(input.records.trip_intern.service_id_pool, t.service_id_idx);
  }
  std::string_view headsign_of(const k2::trips::TripRecord& t) const {
    return pooled(input.records.trip_intern.trip_headsign_pool, t.trip_headsign_idx);
  }
  std::string_view short_name_of(const k2::trips::TripRecord& t) const {
    return pooled(input.records.trip_intern.trip_short_name_pool, t.trip_short_name_idx);
  }
  std::string_view route_label(std::string_view route_id) const {
    const auto it = route_labels.find(route_id);
    return it == route_labels.end() ? route_id : it->second;
  }
  // " HH:MM kalkışlı" of the trip's first departure, else the empty text.
  std::string departure_phrase(std::string_view trip_id) const;
};

void check_headsign_terminals(const RouteTripContext& ctx, JobNotices& notices,
                              std::uint32_t& counter);
void check_route_urls_and_names(const RouteTripContext& ctx, JobNotices& notices,
                                std::uint32_t& counter);
void check_shared_stop_urls(const k2::EntityRecords& records, JobNotices& notices,
                            std::uint32_t& counter);
void check_flex_window_overlaps(const RouteTripContext& ctx, JobNotices& notices,
                                std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics
