#include "pipeline/k6_analytics/remaining_analytics/remaining_analytics.hpp"

#include <string>
#include <string_view>

#include "pipeline/common/timing.hpp"
#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

// Runs one group under its timer "K6::rem::{name}".
template <typename Body>
void timed(std::string_view name, Body&& body) {
  const auto timer = timing::Timer::start("K6::rem::" + std::string(name));
  body();
}

}  // namespace

void check_remaining_analytics(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  using namespace remaining;
  RemainingMaps maps;
  timed("build_maps", [&] { maps = build_maps(input); });
  RemainingJob job{input, maps, notices, counter};

  timed("shp_023", [&] { check_repeated_shape_distances(job); });
  timed("stm_017", [&] { check_missing_stop_time_distances(job); });
  timed("shp_030", [&] { check_shapes_missing_distances(job); });
  timed("geo_007", [&] { check_critical_shape_jumps(job); });
  {
    const ShapeUsage usage = build_shape_usage(job);
    timed("geo_009_shp_013", [&] { check_stops_far_from_shapes(job, usage); });
  }
  timed("shp_024", [&] { check_stop_distance_positions(job); });
  timed("shp_025", [&] { check_distances_beyond_shape(job); });
  timed("geo_012", [&] { check_stop_clusters(job); });
  report_stop_coordinates(job);
  timed("opr_005", [&] { check_headway_outliers(job); });
  timed("opr_013", [&] { check_one_way_routes(job); });
  check_feed_inventory(job);
  timed("stp_020", [&] { check_unused_stops(job); });
  build_trip_shape_maps(input, maps);
  {
    ShapeTravel travel;
    timed("shp_016", [&] { check_reversed_shapes(job, travel); });
    timed("shp_017", [&] { check_stop_order_along_shapes(job, travel); });
  }
  timed("shp_014", [&] { check_shape_ends(job); });
  timed("stp_029", [&] { check_stops_far_from_parent(job); });
  timed("stp_030", [&] { check_stations_without_platforms(job); });
  const HeadsignCases headsigns = collect_headsign_cases(job);
  timed("dq_018", [&] { check_all_caps_texts(job, headsigns); });
  timed("dq_019", [&] { check_all_lower_texts(job, headsigns); });
  timed("dq_020", [&] { check_missing_headsigns(job); });
  timed("opr_009", [&] { check_night_trips(job); });
  timed("opr_017", [&] { check_very_short_trips(job); });
  timed("opr_010", [&] { check_mixed_route_policies(job); });
  timed("opr_014", [&] { check_long_transfer_times(job); });
  timed("trf_011", [&] { check_far_transfers(job); });
  timed("shp_015", [&] { check_sparse_shapes(job); });
  timed("shp_020", [&] { check_repeated_points(job); });
  timed("shp_009", [&] { check_self_crossings(job); });
}

}  // namespace gtfs_pipeline::k6_analytics
