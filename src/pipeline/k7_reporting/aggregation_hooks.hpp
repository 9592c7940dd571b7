#pragma once
// What feed-level aggregation asks of agency attribution.
#include <optional>
#include <string_view>

#include "core/agency.hpp"
#include "core/notice.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k7_reporting/agency_resolver.hpp"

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

}  // namespace gtfs_pipeline::aggregation
