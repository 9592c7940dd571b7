// STP_016, STP_017, GEO_002, GEO_014, GEO_015, GEO_016, GEO_022, GEO_018, GEO_019 (through its
// groups).
#include "pipeline/k6_analytics/geo_stops/geo_stops.hpp"

#include "pipeline/common/timing.hpp"
#include "pipeline/k6_analytics/geo_stops/geo_stop_groups.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_geo_stop_analytics(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  {
    const auto timer = timing::Timer::start("K6::geo::stp_017");
    check_close_stop_pairs(input, notices, counter);
  }
  const auto timer = timing::Timer::start("K6::geo::geo_002_014");
  check_stop_spread(input, notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
