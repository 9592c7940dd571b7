#pragma once
// What feed-level aggregation asks of agency attribution and of the map of
// identifiers padded with white space. Both answer nothing until those are
// built: `attribute` is then the agency resolver's attribution of one member,
// `declaration_file` the join map's answer for one notice; aggregation itself
// needs no change (an aggregate carries agency_counts either way, empty today).
#include <optional>
#include <string_view>

#include "core/agency.hpp"
#include "core/notice.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k5_derived/derived_data.hpp"

namespace gtfs_pipeline::aggregation {

// Attributes one member of an aggregated group to an agency.
class MemberAttribution {
 public:
  explicit MemberAttribution(const k2::EntityRecords& records);

  // The member's attribution; nothing while no resolver is wired in, in which
  // case the member is not counted under any attribution.
  std::optional<gtfs_core::agency::AgencyAttribution> attribute(const gtfs_core::Notice& n) const;

 private:
  const k2::EntityRecords& records_;
};

// Names the file whose padded identifier explains a failed join.
class JoinWhitespaceTags {
 public:
  JoinWhitespaceTags(const k2::EntityRecords& records, const k5_derived::ServiceDates& active_dates);

  // The declaring file ("trips.txt", "stops.txt", ...) or nothing.
  std::optional<std::string_view> declaration_file(const gtfs_core::Notice& n) const;

 private:
  const k2::EntityRecords& records_;
  const k5_derived::ServiceDates& active_dates_;
};

}  // namespace gtfs_pipeline::aggregation
