/*
 * Declares the builders of the list reports. Each takes the final notices and, except R2, the
 * NoticeRules built from that same list, whose per-notice vectors are indexed by notice position.
 * Items are added in notice order.
 */
#pragma once
// The list reports: publishability (R1), all findings (R2), analytics (R3),
// geography (R4), the registry's R7 list and interoperability (R8).
#include <span>

#include "core/notice.hpp"
#include "core/reports.hpp"
#include "pipeline/k7_reporting/notice_rules.hpp"

namespace gtfs_pipeline::k7_reporting {

// The publishable flag needs coverage_complete to be true as well as an empty blocker list.
gtfs_core::reports::PublishabilityReport build_r1(std::span<const gtfs_core::Notice> notices,
                                                  const NoticeRules& rules, bool coverage_complete);
gtfs_core::reports::ReportItemList build_r2(std::span<const gtfs_core::Notice> notices);
gtfs_core::reports::ReportItemList build_r3(std::span<const gtfs_core::Notice> notices,
                                            const NoticeRules& rules);
gtfs_core::reports::ReportItemList build_r4(std::span<const gtfs_core::Notice> notices,
                                            const NoticeRules& rules);
gtfs_core::reports::ReportItemList build_r7(std::span<const gtfs_core::Notice> notices,
                                            const NoticeRules& rules);
gtfs_core::reports::ReportItemList build_r8(std::span<const gtfs_core::Notice> notices,
                                            const NoticeRules& rules);

}  // namespace gtfs_pipeline::k7_reporting
