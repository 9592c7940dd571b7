#pragma once
// Drops findings recognised as consequences of identifiers padded with white space.
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k5_derived/derived_data.hpp"
#include "pipeline/common/whitespace_suppression.hpp"

namespace gtfs_pipeline::k7_reporting {

std::vector<gtfs_core::Notice> suppress_whitespace_derivatives(
    std::vector<gtfs_core::Notice> notices,
    whitespace_suppression::WhitespaceSuppressions suppressions, const k2::EntityRecords& records,
    const k5_derived::ServiceDates& active_dates);

}  // namespace gtfs_pipeline::k7_reporting
