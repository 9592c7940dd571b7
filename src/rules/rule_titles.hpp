#pragma once
// The Turkish rule titles, kept apart from the rest of the rule table.
#include <span>
#include <string_view>

namespace gtfs_rules::registry {

struct RuleTitle {
  std::string_view code;
  std::string_view title;
};

// Every rule code with its title, sorted by code in byte order.
std::span<const RuleTitle> rule_titles();

// The title of this exact code; empty when the code has no title (yet).
std::string_view rule_title(std::string_view code);

}  // namespace gtfs_rules::registry
