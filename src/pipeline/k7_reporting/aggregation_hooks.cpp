#include "pipeline/k7_reporting/aggregation_hooks.hpp"

namespace gtfs_pipeline::aggregation {

MemberAttribution::MemberAttribution(const agency_attribution::AgencyResolver& resolver)
    : resolver_(resolver) {}

std::optional<gtfs_core::agency::AgencyAttribution> MemberAttribution::attribute(
    const gtfs_core::Notice& n) const {
  return resolver_.attribute_member(n);
}

JoinWhitespaceTags::JoinWhitespaceTags(const k2::EntityRecords& records,
                                       const k5_derived::ServiceDates& active_dates)
    : map_(k7_reporting::JoinWhitespace::from_records(records, active_dates)) {}

std::optional<std::string_view> JoinWhitespaceTags::declaration_file(
    const gtfs_core::Notice& n) const {
  return map_.declaration_file(n);
}

}  // namespace gtfs_pipeline::aggregation
