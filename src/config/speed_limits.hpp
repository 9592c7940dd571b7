#pragma once
// Route-type classes that select the speed limit and the rail variants of the settings.
#include <cstdint>

#include "config/validator_config.hpp"

namespace gtfs_config {

// Rail: route_type 2, 12 or 100 to 117.
constexpr bool is_rail_route_type(std::uint32_t route_type) {
  return route_type == 2 || route_type == 12 || (route_type >= 100 && route_type <= 117);
}

// The plausible top speed in km/h for a route type: the tram, metro, rail,
// ferry or cable-car setting for its class, the bus setting for every other type.
double max_speed_kmh(std::uint32_t route_type, const ValidatorConfig& config);

}  // namespace gtfs_config
