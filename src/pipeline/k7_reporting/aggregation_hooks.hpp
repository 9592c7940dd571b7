#pragma once
// What feed-level aggregation asks of agency attribution and of the map of
// identifiers padded with white space.
#include <optional>
#include <string_view>

#include "core/agency.hpp"
#include "core/notice.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k5_derived/derived_data.hpp"
#include "pipeline/k7_reporting/agency_resolver.hpp"
#include "pipeline/k7_reporting/padded_identifiers.hpp"

namespace gtfs_pipeline::aggregation {

// Attributes one member of an aggregated group to an agency, through the
// resolver the agency breakdown uses too.
class MemberAttribution {
 public:
  explicit MemberAttribution(const agency_attribution::AgencyResolver& resolver);

  // The member's attribution; always one.
  std::optional<gtfs_core::agency::AgencyAttribution> attribute(const gtfs_core::Notice& n) const;

 private:
  const agency_attribution::AgencyResolver& resolver_;
};

// Names the file whose padded identifier explains a failed join.
class JoinWhitespaceTags {
 public:
  JoinWhitespaceTags(const k2::EntityRecords& records,
                     const k5_derived::ServiceDates& active_dates);

  // The declaring file ("trips.txt", "stops.txt", ...) or nothing.
  std::optional<std::string_view> declaration_file(const gtfs_core::Notice& n) const;

 private:
  k7_reporting::JoinWhitespace map_;
};

}  // namespace gtfs_pipeline::aggregation
