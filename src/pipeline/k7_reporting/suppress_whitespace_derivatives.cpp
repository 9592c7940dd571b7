#include "pipeline/k7_reporting/suppress_whitespace_derivatives.hpp"

namespace gtfs_pipeline::k7_reporting {

std::vector<gtfs_core::Notice> suppress_whitespace_derivatives(
    std::vector<gtfs_core::Notice> notices,
    whitespace_suppression::WhitespaceSuppressions /*suppressions*/,
    const k2::EntityRecords& /*records*/, const k5_derived::ServiceDates& /*active_dates*/) {
  return notices;
}

}  // namespace gtfs_pipeline::k7_reporting
