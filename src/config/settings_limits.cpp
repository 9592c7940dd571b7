/*
 * Enforces size limits on the merged settings record and returns the first limit exceeded as its
 * message. Because counts are tested before bytes, a list of 100001 short ids is reported by its
 * item count, even if its bytes would also overflow. The byte total spans the strings of all
 * lists, including every rule's route id and service ids.
 */
#include "config/settings_limits.hpp"

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "config/settings_fields.hpp"

namespace gtfs_config {
namespace {

// Sums string sizes as 64-bit, the type of kSettingsTextByteLimit.
std::uint64_t text_bytes(const std::vector<std::string>& texts) {
  std::uint64_t sum = 0;
  for (const std::string& t : texts) sum += t.size();
  return sum;
}

}  // namespace

std::optional<std::string> check_settings_limits(const ValidatorConfig& config) {
  const auto too_many = [](std::size_t count) { return count > kSettingsListItemLimit; };
  const auto item_limit = [](std::string_view key) {
    return fmt::format("'{}' {} öğelik güvenlik sınırını aşıyor", key, kSettingsListItemLimit);
  };
  if (too_many(config.rural_route_ids.size())) return item_limit(kRuralRouteIdsKey);
  if (too_many(config.calendar_override_rules.size())) return item_limit(kCalendarOverrideRulesKey);
  if (too_many(config.disabled_rule_ids.size())) return item_limit(kDisabledRuleIdsKey);
  if (too_many(config.disabled_rule_ids_gtfs_jp.size()))
    return item_limit(kDisabledRuleIdsGtfsJpKey);

  std::uint64_t bytes = text_bytes(config.rural_route_ids) + text_bytes(config.disabled_rule_ids) +
                        text_bytes(config.disabled_rule_ids_gtfs_jp);
  for (const CalendarOverrideRule& rule : config.calendar_override_rules)
    bytes += rule.route_id.size() + text_bytes(rule.base_service_ids) +
             text_bytes(rule.override_service_ids);
  if (bytes > kSettingsTextByteLimit)
    return fmt::format("config string alanları {} baytlık güvenlik sınırını aşıyor",
                       kSettingsTextByteLimit);

  for (std::size_t i = 0; i < config.calendar_override_rules.size(); ++i) {
    const CalendarOverrideRule& rule = config.calendar_override_rules[i];
    if (too_many(rule.base_service_ids.size()) || too_many(rule.override_service_ids.size()))
      return fmt::format(
          "calendar_override_rules[{}] servis listesi {} öğelik güvenlik sınırını aşıyor", i,
          kSettingsListItemLimit);
  }
  return std::nullopt;
}

}  // namespace gtfs_config
