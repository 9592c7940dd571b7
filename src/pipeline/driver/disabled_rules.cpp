/*
 * Checks the settings' disabled rule codes against the rule registry, and later strips those
 * rules' notices from the feed's list. check_disabled_rules stops at the first bad code, so one
 * error names one code. remove_disabled_rules builds a set of codes, finds the positions of the
 * notices to keep with notice_order, and rebuilds the list in its old order.
 */
#include "pipeline/driver/disabled_rules.hpp"

#include <string_view>
#include <utility>

#include <absl/container/flat_hash_set.h>
#include <fmt/core.h>

#include "pipeline/k7_reporting/notice_order.hpp"
#include "rules/registry.hpp"

namespace gtfs_pipeline::disabled_rules {
namespace {

using gtfs_core::result::FatalError;

constexpr std::string_view kVariantUnknown = "disabled_rule_unknown";
constexpr std::string_view kVariantSpec = "disabled_rule_spec";
constexpr std::string_view kRuleIdParam = "rule_id";

// An unknown code is reported before its class is looked at. The variant tells the unknown case
// from the Spec case, and the rule_id parameter carries the code.
std::optional<FatalError> check_code(const std::string& code) {
  const auto* rule = gtfs_rules::registry::get_rule(code);
  if (!rule) {
    FatalError e(gtfs_core::FatalCode::InvalidInput,
                 fmt::format("disabled_rule_ids: '{}' bilinen bir kural kimliği değil.", code));
    return param(variant(std::move(e), kVariantUnknown), kRuleIdParam, std::string_view(code));
  }
  if (rule->rule_class == gtfs_core::RuleClass::Spec) {
    FatalError e(gtfs_core::FatalCode::InvalidInput,
                 fmt::format("disabled_rule_ids: '{}' bir Spec kuralı; yayın kararı bu kurallara "
                             "dayandığı için kapatılamaz.",
                             code));
    return param(variant(std::move(e), kVariantSpec), kRuleIdParam, std::string_view(code));
  }
  return std::nullopt;
}

}  // namespace

std::optional<FatalError> check_disabled_rules(std::span<const std::string> disabled,
                                               std::span<const std::string> disabled_gtfs_jp) {
  // The whole of `disabled` is checked before the GTFS-JP list. With disabled = {"A"} valid and
  // disabled_gtfs_jp = {"Z"} unknown, the error names Z.
  for (const auto& code : disabled)
    if (auto e = check_code(code)) return e;
  for (const auto& code : disabled_gtfs_jp)
    if (auto e = check_code(code)) return e;
  return std::nullopt;
}

void remove_disabled_rules(std::vector<gtfs_core::Notice>& notices,
                           std::span<const std::string> disabled,
                           std::span<const std::string> disabled_gtfs_jp,
                           std::optional<bool> is_gtfs_jp) {
  // The set holds views into the two spans and is used only inside this call. Duplicate codes
  // collapse into one entry.
  absl::flat_hash_set<std::string_view> codes(disabled.begin(), disabled.end());
  if (is_gtfs_jp.value_or(false)) codes.insert(disabled_gtfs_jp.begin(), disabled_gtfs_jp.end());
  // Nothing disabled, or nothing to filter, leaves the list untouched.
  if (codes.empty() || notices.empty()) return;
  auto kept = notice_order::positions_where(
      notices, [&](const gtfs_core::Notice& n) { return !codes.contains(n.rule_id); });
  // When no notice matched, the list is not rebuilt.
  if (kept.size() != notices.size())
    notices = notice_order::apply_order(std::move(notices), std::move(kept));
}

}  // namespace gtfs_pipeline::disabled_rules
