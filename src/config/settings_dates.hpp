#pragma once
// Dates accepted in the settings.
#include <cstdint>

namespace gtfs_config {

// True when d read as YYYYMMDD is a real calendar date of the years 2000 to 2099.
bool valid_yyyymmdd(std::uint32_t d);

}  // namespace gtfs_config
