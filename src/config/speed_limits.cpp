/*
 * Picks the speed setting for a route type by testing the classes in a fixed order (tram, metro,
 * rail, ferry, cable car), with bus as the fallback.
 */
#include "config/speed_limits.hpp"

namespace gtfs_config {
namespace {

bool in(std::uint32_t v, std::uint32_t low, std::uint32_t high) { return v >= low && v <= high; }

}  // namespace

double max_speed_kmh(std::uint32_t t, const ValidatorConfig& config) {
  if (t == 0 || in(t, 900, 906)) return config.max_speed_tram_kmh;
  if (t == 1 || in(t, 400, 405)) return config.max_speed_metro_kmh;
  if (is_rail_route_type(t)) return config.max_speed_rail_kmh;
  if (t == 4 || in(t, 1000, 1021) || t == 1200) return config.max_speed_ferry_kmh;
  if (in(t, 5, 7) || in(t, 1300, 1307) || t == 1400) return config.max_speed_cablecar_kmh;
  return config.max_speed_bus_kmh;
}

}  // namespace gtfs_config
