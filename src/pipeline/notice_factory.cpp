/*
 * Builds notices: each gets an id from a tag, its rule code and a running counter, and takes
 * severity, class, title, blocked rules and base effort from the registered rule for its code.
 */
#include "pipeline/notice_factory.hpp"

#include <charconv>

#include "core/internal_error.hpp"
#include "rules/registry.hpp"

namespace gtfs_pipeline::notice_factory {
namespace {

// Enough for the largest u32, 4294967295, which has ten digits.
constexpr std::size_t kCounterDigits = 10;  // u32 in decimal

std::string make_id(std::string_view tag, std::string_view code, std::uint32_t n) {
  char digits[kCounterDigits];
  const auto r = std::to_chars(digits, digits + kCounterDigits, n);
  std::string id;
  // The 2 extra bytes are the '/' and '#' separators; tag "k3", code "R1" and n 7 give "k3/R1#7".
  id.reserve(tag.size() + code.size() + 2 + static_cast<std::size_t>(r.ptr - digits));
  id.append(tag).append("/").append(code).append("#").append(digits, r.ptr);
  return id;
}

}  // namespace

gtfs_core::Notice build(std::string_view stage, std::string_view tag, std::uint32_t& counter,
                        std::string_view code, gtfs_core::EntityType entity_type,
                        OptText entity_id, OptText scope_key, OptText file,
                        std::optional<std::uint64_t> line, OptText field,
                        OptText observed_value, OptText expected_value, std::string message,
                        std::string_view remediation) {
  // With a counter starting at 0, the first notice is numbered 1.
  ++counter;
  const auto* rule = gtfs_rules::registry::get_rule(code);
  if (rule == nullptr) {
    std::string what;
    what.append(stage).append(": bilinmeyen rule_id ").append(code);
    throw gtfs_core::InternalError(what);
  }
  gtfs_core::Notice n;
  n.id = make_id(tag, code, counter);
  n.rule_id = std::string(code);
  n.severity = rule->severity;
  n.rule_class = rule->rule_class;
  n.entity_type = entity_type;
  n.entity_id = std::move(entity_id);
  n.scope_key = std::move(scope_key);
  n.file = std::move(file);
  n.line = line;
  n.field = std::move(field);
  n.observed_value = std::move(observed_value);
  n.expected_value = std::move(expected_value);
  n.title = std::string(rule->title);
  n.message = std::move(message);
  n.remediation = std::string(remediation);
  // blocks comes from the rule, not from the caller, so every notice of one code blocks the same
  // rules.
  n.blocks.assign(rule->blocks.begin(), rule->blocks.end());
  n.base_effort = rule->base_effort;
  return n;
}

}  // namespace gtfs_pipeline::notice_factory
