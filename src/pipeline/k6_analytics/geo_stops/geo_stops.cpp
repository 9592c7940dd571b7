// STP_016, STP_017, GEO_002, GEO_014, GEO_015, GEO_016, GEO_022, GEO_018, GEO_019 (through its
// groups). The two groups only read the stops: they run side by side.
#include "pipeline/k6_analytics/geo_stops/geo_stops.hpp"

#include <cstddef>
#include <iterator>

#include "pipeline/common/timing.hpp"
#include "pipeline/k6_analytics/geo_stops/geo_stop_groups.hpp"
#include "pipeline/k6_analytics/job_parts.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_geo_stop_analytics(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  struct Group {
    const char* timer;
    void (*run)(const JobInput&, JobNotices&, std::uint32_t&);
  };
  static constexpr Group kGroups[] = {{"K6::geo::stp_017", check_close_stop_pairs},
                                      {"K6::geo::geo_002_014", check_stop_spread}};
  run_parts_in_order(
      std::size(kGroups),
      [&](std::size_t i, JobNotices& list, std::uint32_t& part_counter) {
        const auto timer = timing::Timer::start(kGroups[i].timer);
        kGroups[i].run(input, list, part_counter);
      },
      notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
