#pragma once
// Drops findings that only follow from identifiers padded with white space in
// a file that has a DQ_016 finding, and counts them on that finding.
#include <vector>

#include "core/notice.hpp"
#include "pipeline/common/whitespace_suppression.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k7_reporting/agency_resolver.hpp"
#include "pipeline/k7_reporting/padded_identifiers.hpp"

namespace gtfs_pipeline::k7_reporting {

struct SuppressionInput {
  std::vector<gtfs_core::Notice> notices;
  // Findings the validators already left out, per file and rule code.
  whitespace_suppression::WhitespaceSuppressions suppressions;
  const k2::EntityRecords& records;
  // Over the same records; aggregation tags join findings with it too.
  const JoinWhitespace& joins;
  // Over the same records; its stop owners serve as the declared stop ids.
  const agency_attribution::AgencyResolver& resolver;
};

struct SuppressionOutput {
  // The kept notices in their order; DQ_016 notices of a file with suppressed
  // findings carry "suppressed_derivative_count" and "suppressed_derivative_rules".
  std::vector<gtfs_core::Notice> notices;
};

SuppressionOutput suppress_whitespace_derivatives(SuppressionInput input);

}  // namespace gtfs_pipeline::k7_reporting
