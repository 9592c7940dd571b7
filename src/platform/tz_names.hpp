#pragma once
// The IANA time-zone names (zones and links), compiled in from a generated
// table (tools/gen_tz_names.py); the machine's tzdata is never read.
#include <span>
#include <string_view>

namespace gtfs_platform {

// True when `name` is exactly (case-sensitive, untrimmed) a zone or link name.
bool is_iana_time_zone_name(std::string_view name);

// All names, sorted in byte order.
std::span<const std::string_view> iana_time_zone_names();

}  // namespace gtfs_platform
