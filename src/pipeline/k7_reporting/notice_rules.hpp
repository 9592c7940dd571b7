#pragma once
// The rule, severity and class of every notice of the final list, the rule
// looked up in the registry once per distinct code, so that report passes read
// small arrays instead of hashing texts.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/notice.hpp"
#include "rules/registry.hpp"

namespace gtfs_pipeline::k7_reporting {

struct NoticeRules {
  struct Rule {
    std::string_view code;
    const gtfs_rules::registry::RuleMeta* meta = nullptr;  // nullptr: not registered
  };
  std::vector<Rule> rules;  // distinct rule codes, first-seen order
  // Per notice, copied out of the notices so that passes over them stay small.
  std::vector<std::uint32_t> rule_of;  // index in `rules`
  std::vector<gtfs_core::Severity> severity;
  std::vector<gtfs_core::RuleClass> rule_class;

  bool is_blocker(std::size_t i) const {
    return severity[i] == gtfs_core::Severity::Critical &&
           rule_class[i] == gtfs_core::RuleClass::Spec;
  }

  // Views point into the notices, which must outlive this.
  static NoticeRules of(std::span<const gtfs_core::Notice> notices);

  // The first rule with this code, or nothing.
  const Rule* find(std::string_view code) const;
};

}  // namespace gtfs_pipeline::k7_reporting
