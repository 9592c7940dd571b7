#include "pipeline/k7_reporting/report_sets.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "pipeline/k7_reporting/scores.hpp"
#include "rules/registry.hpp"

namespace gtfs_pipeline::k7_reporting {
namespace {

using gtfs_core::Notice;
using gtfs_core::ReportId;
using gtfs_core::RuleClass;
using gtfs_core::reports::ReportItemList;

// Geography findings that R4 lists under a label of their own.
std::string_view r4_label(std::string_view rule_id) {
  if (rule_id == "SHP_014") return "GEO_010";
  if (rule_id == "SHP_016") return "GEO_011";
  return rule_id;
}

void add(ReportItemList& list, const Notice& n, ReportId report, std::string_view label) {
  list.items.push_back({.notice_id = n.id,
                        .report_id = report,
                        .display_label = std::string(label),
                        .is_primary = true});
}

bool registry_lists(const Notice& n, ReportId report) {
  const auto* rule = gtfs_rules::registry::get_rule(n.rule_id);
  return rule && std::find(rule->report_ids.begin(), rule->report_ids.end(), report) !=
                     rule->report_ids.end();
}

ReportItemList of_class(std::span<const Notice> notices, RuleClass c, ReportId report) {
  ReportItemList list;
  for (const auto& n : notices)
    if (n.rule_class == c) add(list, n, report, n.rule_id);
  return list;
}

}  // namespace

gtfs_core::reports::PublishabilityReport build_r1(std::span<const Notice> notices,
                                                  bool coverage_complete) {
  gtfs_core::reports::PublishabilityReport r;
  for (const auto& n : notices)
    if (is_blocker(n)) r.blocker_notice_ids.push_back(n.id);
  r.coverage_complete = coverage_complete;
  r.publishable = coverage_complete && r.blocker_notice_ids.empty();
  return r;
}

ReportItemList build_r2(std::span<const Notice> notices) {
  ReportItemList list;
  list.items.reserve(notices.size());
  for (const auto& n : notices) add(list, n, ReportId::R2, n.rule_id);
  return list;
}

ReportItemList build_r3(std::span<const Notice> notices) {
  return of_class(notices, RuleClass::Analytics, ReportId::R3);
}

ReportItemList build_r4(std::span<const Notice> notices) {
  ReportItemList list;
  for (const auto& n : notices)
    if (registry_lists(n, ReportId::R4)) add(list, n, ReportId::R4, r4_label(n.rule_id));
  return list;
}

ReportItemList build_r7(std::span<const Notice> notices) {
  ReportItemList list;
  for (const auto& n : notices)
    if (registry_lists(n, ReportId::R7)) add(list, n, ReportId::R7, n.rule_id);
  return list;
}

ReportItemList build_r8(std::span<const Notice> notices) {
  return of_class(notices, RuleClass::Interop, ReportId::R8);
}

}  // namespace gtfs_pipeline::k7_reporting
