/*
 * Answers name lookups by binary search over a compiled-in table. A compile-time assertion rejects
 * a table that is not strictly ascending.
 */
#include "platform/tz_names.hpp"

#include <algorithm>

namespace gtfs_platform {

namespace {

constexpr std::string_view kTimeZoneNames[] = {
#include "platform/tz_names_table.inc"
};

// Binary search needs the generated table strictly ascending.
static_assert(std::ranges::adjacent_find(kTimeZoneNames, std::ranges::greater_equal{}) ==
              std::end(kTimeZoneNames));

}  // namespace

bool is_iana_time_zone_name(std::string_view name) {
  return std::binary_search(std::begin(kTimeZoneNames), std::end(kTimeZoneNames), name);
}

// The span views a static array, so it stays valid for the whole program.
std::span<const std::string_view> iana_time_zone_names() { return kTimeZoneNames; }

}  // namespace gtfs_platform
