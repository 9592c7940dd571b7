#include "pipeline/k7_reporting/aggregation_hooks.hpp"

namespace gtfs_pipeline::aggregation {

MemberAttribution::MemberAttribution(const k2::EntityRecords& records) : records_(records) {}

std::optional<gtfs_core::agency::AgencyAttribution> MemberAttribution::attribute(
    const gtfs_core::Notice& /*n*/) const {
  static_cast<void>(records_);
  return std::nullopt;
}

JoinWhitespaceTags::JoinWhitespaceTags(const k2::EntityRecords& records,
                                       const k5_derived::ServiceDates& active_dates)
    : records_(records), active_dates_(active_dates) {}

std::optional<std::string_view> JoinWhitespaceTags::declaration_file(
    const gtfs_core::Notice& /*n*/) const {
  static_cast<void>(records_);
  static_cast<void>(active_dates_);
  return std::nullopt;
}

}  // namespace gtfs_pipeline::aggregation
