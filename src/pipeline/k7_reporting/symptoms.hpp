#pragma once
// Symptoms: notices whose rule is blocked by another notice's rule for the
// same scope.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/notice.hpp"

namespace gtfs_pipeline::k7_reporting {

// Positions (ascending) of the notices of one rule.
struct RulePositions {
  std::vector<std::uint32_t> all;
  absl::flat_hash_map<std::string_view, std::vector<std::uint32_t>> by_scope;
};

// Rule code -> its notices' positions, and one symptom flag per position.
// Views point into the notice list, which must outlive it.
struct SymptomResolution {
  absl::flat_hash_map<std::string_view, RulePositions> index;
  std::vector<bool> symptom;

  // The notices of `rule` that a blocking notice with this scope key reaches:
  // with a scope key, those of the same key; without one, all of them.
  std::span<const std::uint32_t> reached(std::string_view rule,
                                         std::optional<std::string_view> scope) const;
  bool has_rule(std::string_view rule) const { return index.contains(rule); }
};

SymptomResolution resolve_symptoms(std::span<const gtfs_core::Notice> notices);

}  // namespace gtfs_pipeline::k7_reporting
