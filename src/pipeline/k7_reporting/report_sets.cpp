/*
 * Builds the list reports from the final notice list and the per-notice data of NoticeRules. Each
 * list holds one primary item per chosen notice, in notice order, with the notice's position and a
 * display label. R1 collects blocker positions and R2 takes every notice. R3 and R8 select notices
 * by rule class. R4 and R7 select notices whose rule's registry entry names the report, and R4
 * relabels two shape rules.
 */
#include "pipeline/k7_reporting/report_sets.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace gtfs_pipeline::k7_reporting {
namespace {

using gtfs_core::Notice;
using gtfs_core::ReportId;
using gtfs_core::RuleClass;
using gtfs_core::reports::ReportItemList;

// Geography findings that R4 lists under a label of their own.
std::string_view r4_label(std::string_view rule_id) {
  // Every other rule id passes through unchanged, so R4 labels match the rule ids except for these
  // two.
  if (rule_id == "SHP_014") return "GEO_010";
  if (rule_id == "SHP_016") return "GEO_011";
  return rule_id;
}

void add(ReportItemList& list, std::size_t position, ReportId report, std::string_view label) {
  // Positions are stored as 32-bit notice indices, the same form build_r1 uses for its blocker
  // list.
  list.items.push_back({.notice = static_cast<std::uint32_t>(position),
                        .report_id = report,
                        .display_label = label,
                        .is_primary = true});
}

// Per rule: whether the registry lists it in the report.
std::vector<bool> listed_in(const NoticeRules& rules, ReportId report) {
  std::vector<bool> listed;
  listed.reserve(rules.rules.size());
  // A rule without registry metadata is never listed. The result is indexed like rules.rules, so a
  // notice's rule_of value picks its flag.
  for (const auto& rule : rules.rules)
    listed.push_back(rule.meta &&
                     std::find(rule.meta->report_ids.begin(), rule.meta->report_ids.end(),
                               report) != rule.meta->report_ids.end());
  return listed;
}

ReportItemList of_class(std::span<const Notice> notices, const NoticeRules& rules, RuleClass c,
                        ReportId report) {
  ReportItemList list;
  // rule_class is read by notice position, so it must hold one entry per notice.
  for (std::size_t i = 0; i < notices.size(); ++i)
    if (rules.rule_class[i] == c) add(list, i, report, notices[i].rule_id);
  return list;
}

}  // namespace

gtfs_core::reports::PublishabilityReport build_r1(std::span<const Notice> notices,
                                                  const NoticeRules& rules,
                                                  bool coverage_complete) {
  gtfs_core::reports::PublishabilityReport r;
  for (std::size_t i = 0; i < notices.size(); ++i)
    if (rules.is_blocker(i)) r.blocker_notices.push_back(static_cast<std::uint32_t>(i));
  r.coverage_complete = coverage_complete;
  // An empty notice list with complete coverage is publishable, and incomplete coverage never is,
  // whatever the blockers.
  r.publishable = coverage_complete && r.blocker_notices.empty();
  return r;
}

ReportItemList build_r2(std::span<const Notice> notices) {
  ReportItemList list;
  list.items.reserve(notices.size());
  for (std::size_t i = 0; i < notices.size(); ++i)
    add(list, i, ReportId::R2, notices[i].rule_id);
  return list;
}

ReportItemList build_r3(std::span<const Notice> notices, const NoticeRules& rules) {
  return of_class(notices, rules, RuleClass::Analytics, ReportId::R3);
}

ReportItemList build_r4(std::span<const Notice> notices, const NoticeRules& rules) {
  const std::vector<bool> listed = listed_in(rules, ReportId::R4);
  ReportItemList list;
  for (std::size_t i = 0; i < notices.size(); ++i)
    if (listed[rules.rule_of[i]]) add(list, i, ReportId::R4, r4_label(notices[i].rule_id));
  return list;
}

ReportItemList build_r7(std::span<const Notice> notices, const NoticeRules& rules) {
  const std::vector<bool> listed = listed_in(rules, ReportId::R7);
  ReportItemList list;
  for (std::size_t i = 0; i < notices.size(); ++i)
    if (listed[rules.rule_of[i]]) add(list, i, ReportId::R7, notices[i].rule_id);
  return list;
}

ReportItemList build_r8(std::span<const Notice> notices, const NoticeRules& rules) {
  return of_class(notices, rules, RuleClass::Interop, ReportId::R8);
}

}  // namespace gtfs_pipeline::k7_reporting
