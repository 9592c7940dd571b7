#pragma once
// Which continuous_pickup / continuous_drop_off values mean stopping
// continuously.
#include <cstdint>
#include <optional>

namespace gtfs_pipeline::k4_cross_ref {

// 0, 2 and 3 stop continuously; 1, empty and values above 3 do not.
constexpr bool stops_continuously(std::optional<std::uint32_t> value) {
  return value && (*value == 0 || *value == 2 || *value == 3);
}

}  // namespace gtfs_pipeline::k4_cross_ref
