/*
 * Turns an UnattributedReason into its name by indexing a table with the enumerator's numeric
 * value; a value past the thirteen entries gives an empty view.
 */
#include "core/agency.hpp"

#include <array>

namespace gtfs_core::agency {
namespace {

constexpr std::array<std::string_view, 13> kUnattributedReason{
    "MissingScopeKey",    "FeedLevelSummary",  "UnknownAgency",    "UnknownRoute", "UnknownTrip",
    "RouteWithoutAgency", "UnknownFare",       "UnknownStop",      "UnknownShape", "UnknownService",
    "UnusedEntity",       "FareWithoutAgency", "AmbiguousPaddedId"};

}  // namespace

std::string_view name(UnattributedReason r) {
  const auto i = static_cast<std::size_t>(r);
  return i < kUnattributedReason.size() ? kUnattributedReason[i] : std::string_view();
}

}  // namespace gtfs_core::agency
