#pragma once
// The prioritised fix list: one item per rule with notices that are not symptoms.
#include <span>

#include "core/notice.hpp"
#include "core/reports.hpp"
#include "pipeline/k7_reporting/notice_rules.hpp"
#include "pipeline/k7_reporting/symptoms.hpp"

namespace gtfs_pipeline::k7_reporting {

gtfs_core::reports::FixPriorityReport build_r9(std::span<const gtfs_core::Notice> notices,
                                               const NoticeRules& rules,
                                               const SymptomResolution& symptoms);

}  // namespace gtfs_pipeline::k7_reporting
