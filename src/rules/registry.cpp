#include "rules/registry.hpp"

#include <mutex>
#include <optional>

#include "absl/container/flat_hash_map.h"

namespace gtfs_rules::registry {
namespace rule_index {

using RuleIndex = absl::flat_hash_map<std::string_view, const RuleMeta*>;

// The lookup index by code. The first lookup of the process builds it;
// concurrent first lookups wait for that one build. Afterwards it is only
// read. Nothing may iterate it: its order changes from process to process.
class LazyRuleIndex {
 public:
  const RuleIndex& get() {
    std::call_once(built_, [this] {
      RuleIndex index;
      index.reserve(kRuleCount);
      for (const RuleMeta& rule : all_rules()) index.emplace(rule.code, &rule);
      index_.emplace(std::move(index));
    });
    return *index_;
  }

 private:
  std::once_flag built_;
  std::optional<RuleIndex> index_;
};

constinit LazyRuleIndex IDX;

}  // namespace rule_index

const RuleMeta* get_rule(std::string_view code) {
  const rule_index::RuleIndex& index = rule_index::IDX.get();
  const auto it = index.find(code);
  return it == index.end() ? nullptr : it->second;
}

}  // namespace gtfs_rules::registry
