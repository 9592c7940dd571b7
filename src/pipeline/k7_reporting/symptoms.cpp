#include "pipeline/k7_reporting/symptoms.hpp"

#include <string>
#include <utility>

#include <absl/container/flat_hash_set.h>

namespace gtfs_pipeline::k7_reporting {

std::span<const std::uint32_t> SymptomResolution::reached(
    std::string_view rule, std::optional<std::string_view> scope) const {
  const auto it = index.find(rule);
  if (it == index.end()) return {};
  if (!scope) return it->second.all;
  const auto s = it->second.by_scope.find(*scope);
  if (s == it->second.by_scope.end()) return {};
  return s->second;
}

SymptomResolution resolve_symptoms(std::span<const gtfs_core::Notice> notices) {
  // Only rules that some notice blocks are ever looked up: the index holds
  // those alone, so findings of other rules cost one lookup each.
  absl::flat_hash_set<std::string_view> blocked_rules;
  for (const auto& n : notices) blocked_rules.insert(n.blocks.begin(), n.blocks.end());

  SymptomResolution r;
  r.symptom.assign(notices.size(), false);
  // Nothing blocks anything: no notice is a symptom.
  if (blocked_rules.empty()) return r;
  // Runs of one rule are common: the last answer is reused.
  const std::string_view* last_rule = nullptr;
  bool last_blocked = false;
  for (std::uint32_t i = 0; i < notices.size(); ++i) {
    const auto& n = notices[i];
    if (last_rule == nullptr || *last_rule != n.rule_id) {
      last_rule = &n.rule_id;
      last_blocked = blocked_rules.contains(n.rule_id);
    }
    if (!last_blocked) continue;
    RulePositions& p = r.index[n.rule_id];
    p.all.push_back(i);
    if (n.scope_key) p.by_scope[*n.scope_key].push_back(i);
  }
  // Flags only grow, so each (rule, scope) reach is flagged once however many
  // notices block it.
  absl::flat_hash_set<std::string_view> rule_done;
  absl::flat_hash_set<std::pair<std::string_view, std::string_view>> scope_done;
  for (const auto& n : notices) {
    for (const auto& blocked : n.blocks) {
      if (!r.has_rule(blocked) || rule_done.contains(blocked)) continue;
      if (n.scope_key ? !scope_done.emplace(blocked, *n.scope_key).second
                      : !rule_done.insert(blocked).second)
        continue;
      for (const std::uint32_t target :
           r.reached(blocked, gtfs_core::notice::text_view(n.scope_key)))
        r.symptom[target] = true;
    }
  }
  return r;
}

}  // namespace gtfs_pipeline::k7_reporting
