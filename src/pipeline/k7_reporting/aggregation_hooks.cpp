/*
 * Lets aggregation attribute each member notice through the resolver's attribute_member; the
 * optional result is always filled.
 */
#include "pipeline/k7_reporting/aggregation_hooks.hpp"

namespace gtfs_pipeline::aggregation {

MemberAttribution::MemberAttribution(const agency_attribution::AgencyResolver& resolver)
    : resolver_(resolver) {}

std::optional<gtfs_core::agency::AgencyAttribution> MemberAttribution::attribute(
    const gtfs_core::Notice& n) const {
  return resolver_.attribute_member(n);
}

}  // namespace gtfs_pipeline::aggregation
