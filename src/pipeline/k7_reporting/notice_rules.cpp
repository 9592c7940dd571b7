/*
 * Copies each notice's severity and class into parallel arrays and maps its rule code to an index
 * into `rules`, which lists each distinct code once, in first-seen order, with its registry entry;
 * `find` scans those distinct rules one by one.
 */
#include "pipeline/k7_reporting/notice_rules.hpp"

#include <absl/container/flat_hash_map.h>

namespace gtfs_pipeline::k7_reporting {

NoticeRules NoticeRules::of(std::span<const gtfs_core::Notice> notices) {
  NoticeRules r;
  r.rule_of.reserve(notices.size());
  r.severity.reserve(notices.size());
  r.rule_class.reserve(notices.size());
  absl::flat_hash_map<std::string_view, std::uint32_t> index;
  std::string_view last;  // runs of one rule are common: skip the lookup
  std::uint32_t last_index = 0;
  for (const auto& n : notices) {
    // The empty check covers the first notice, where `last` holds no code yet; codes A,A,B,A give
    // indices 0,0,1,0 and only three map probes.
    if (r.rule_of.empty() || n.rule_id != last) {
      const auto [it, fresh] =
          index.try_emplace(n.rule_id, static_cast<std::uint32_t>(r.rules.size()));
      if (fresh) r.rules.push_back({n.rule_id, gtfs_rules::registry::get_rule(n.rule_id)});
      last = n.rule_id;
      last_index = it->second;
    }
    r.rule_of.push_back(last_index);
    r.severity.push_back(n.severity);
    r.rule_class.push_back(n.rule_class);
  }
  return r;
}

const NoticeRules::Rule* NoticeRules::find(std::string_view code) const {
  for (const auto& rule : rules)
    if (rule.code == code) return &rule;
  return nullptr;
}

}  // namespace gtfs_pipeline::k7_reporting
