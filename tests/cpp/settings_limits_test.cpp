// Size limits of the settings lists: item counts, total text bytes and the
// service lists of override rules, at their edges and in their order.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "config/merge_delta.hpp"

namespace {

using gtfs_config::ValidatorConfig;

constexpr std::size_t kItems = 100000;
constexpr std::size_t kBytes = 4194304;

// A JSON array of `count` copies of `item` (already JSON text).
std::string array_of(std::size_t count, std::string_view item) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += item;
  }
  return out + "]";
}

// A JSON array of `count` distinct short strings.
std::string distinct_strings(std::size_t count) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += "\"R" + std::to_string(i) + "\"";
  }
  return out + "]";
}

std::string quoted(std::size_t bytes) { return "\"" + std::string(bytes, 'x') + "\""; }

std::string rule(std::string_view base_ids) {
  return std::string(R"(["R",)") + std::string(base_ids) + R"(,["b"],20240101,20240101])";
}

std::string outcome(const std::string& json) {
  const auto r = gtfs_config::merge_delta(ValidatorConfig{}, json);
  if (const auto* e = std::get_if<std::string>(&r)) return *e;
  return "<accepted>";
}

TEST(SettingsLimits, ItemCounts) {
  EXPECT_EQ(outcome("{\"rural_route_ids\":" + array_of(kItems, "\"r\"") + "}"), "<accepted>");
  EXPECT_EQ(outcome("{\"rural_route_ids\":" + array_of(kItems + 1, "\"r\"") + "}"),
            "'rural_route_ids' 100000 öğelik güvenlik sınırını aşıyor");
  EXPECT_EQ(outcome("{\"calendar_override_rules\":" + array_of(kItems + 1, rule("[\"a\"]")) + "}"),
            "'calendar_override_rules' 100000 öğelik güvenlik sınırını aşıyor");
  EXPECT_EQ(outcome("{\"disabled_rule_ids\":" + distinct_strings(kItems + 1) + "}"),
            "'disabled_rule_ids' 100000 öğelik güvenlik sınırını aşıyor");
  EXPECT_EQ(outcome("{\"disabled_rule_ids_gtfs_jp\":" + distinct_strings(kItems + 1) + "}"),
            "'disabled_rule_ids_gtfs_jp' 100000 öğelik güvenlik sınırını aşıyor");
  // Disabled lists are counted after duplicates are removed.
  EXPECT_EQ(outcome("{\"disabled_rule_ids\":" + array_of(kItems + 1, "\" ARC_001\"") + "}"),
            "<accepted>");
}

TEST(SettingsLimits, TextBytes) {
  const std::string quarter = quoted(kBytes / 4);
  const std::string four = "[" + quarter + "," + quarter + "," + quarter + "," + quarter + "]";
  EXPECT_EQ(outcome("{\"rural_route_ids\":" + four + "}"), "<accepted>");
  const std::string too_much = "config string alanları 4194304 baytlık güvenlik sınırını aşıyor";
  EXPECT_EQ(outcome("{\"rural_route_ids\":" + four + ",\"disabled_rule_ids\":[\"A\"]}"), too_much);
  // Disabled items count after trimming; route ids and service ids of rules count too.
  EXPECT_EQ(outcome("{\"rural_route_ids\":" + four + ",\"disabled_rule_ids\":[\"  \"]}"),
            "disabled_rule_ids[0] boş olamaz");
  const std::string three = "[" + quarter + "," + quarter + "," + quarter + "]";
  const std::string rest = quoted(kBytes / 4 - 3);  // route_id "R", one base and one override id
  EXPECT_EQ(outcome("{\"rural_route_ids\":" + three + ",\"disabled_rule_ids\":[\" " +
                    std::string(kBytes / 4 - 3, 'x') +
                    " \"],\"calendar_override_rules\":" + array_of(1, rule("[\"a\"]")) + "}"),
            "<accepted>");
  EXPECT_EQ(outcome("{\"rural_route_ids\":" + three + ",\"disabled_rule_ids\":[" + rest +
                    "],\"calendar_override_rules\":" + array_of(1, rule("[\"aa\"]")) + "}"),
            too_much);
  // source_url is not counted.
  EXPECT_EQ(outcome("{\"source_url\":" + quoted(kBytes + 1) + "}"), "<accepted>");
}

TEST(SettingsLimits, ServiceListsOfRules) {
  const std::string many = array_of(kItems + 1, "\"s\"");
  EXPECT_EQ(outcome("{\"calendar_override_rules\":[" + rule("[\"a\"]") + "," + rule(many) + "]}"),
            "calendar_override_rules[1] servis listesi 100000 öğelik güvenlik sınırını aşıyor");
  EXPECT_EQ(outcome("{\"calendar_override_rules\":[" + rule(array_of(kItems, "\"s\"")) + "]}"),
            "<accepted>");
}

TEST(SettingsLimits, OrderOfLimitChecks) {
  // Item limit before byte volume; byte volume before service lists; all before ranges.
  const std::string long_item = quoted(64);
  EXPECT_EQ(outcome("{\"rural_route_ids\":" + array_of(kItems + 1, long_item) + "}"),
            "'rural_route_ids' 100000 öğelik güvenlik sınırını aşıyor");
  EXPECT_EQ(
      outcome("{\"calendar_override_rules\":[" + rule(array_of(kItems + 1, long_item)) + "]}"),
      "config string alanları 4194304 baytlık güvenlik sınırını aşıyor");
  EXPECT_EQ(outcome("{\"max_speed_bus_kmh\":1,\"calendar_override_rules\":[" +
                    rule(array_of(kItems + 1, "\"s\"")) + "]}"),
            "calendar_override_rules[0] servis listesi 100000 öğelik güvenlik sınırını aşıyor");
}

}  // namespace
