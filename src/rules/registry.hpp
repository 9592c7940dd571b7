#pragma once
// The registry of the 616 rules: fixed attributes of every rule code.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/enums.hpp"

namespace gtfs_rules::registry {

using gtfs_core::ReportId;
using gtfs_core::RuleClass;
using gtfs_core::Severity;

// Number of registered rules.
inline constexpr std::size_t kRuleCount = 616;

struct RuleMeta {
  std::optional<std::string_view> attribution_field;
  std::string_view code;
  std::span<const std::string_view> blocks;
  std::span<const ReportId> report_ids;
  std::string_view title;
  double weight = 1.0;
  std::uint8_t base_effort = 1;
  Severity severity = Severity::Info;
  std::uint8_t dedup_mode = 0;
  RuleClass rule_class = RuleClass::Spec;
};

// All rules in table order.
std::span<const RuleMeta> all_rules();

// The rule registered under exactly this code (byte for byte: no case folding,
// no trimming), or nullptr. Safe to call from any thread.
const RuleMeta* get_rule(std::string_view code);

}  // namespace gtfs_rules::registry
