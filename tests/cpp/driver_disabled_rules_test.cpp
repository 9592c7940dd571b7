/*
 * Tests the two steps for rule codes a caller asks to switch off: checking the general and GTFS-JP
 * lists against the rule registry, and dropping matching notices from a list. check_disabled_rules
 * returns nothing when each code is a known non-Spec rule, and otherwise an InvalidInput error
 * naming the first offending code. remove_disabled_rules filters the notices in place by rule_id
 * and keeps the survivors in their order. Test codes are taken from the registry by class, so no
 * real code is written into the tests.
 */
#include "pipeline/driver/disabled_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lasting_text.hpp"
#include "rules/registry.hpp"

using gtfs_pipeline::disabled_rules::check_disabled_rules;
using gtfs_pipeline::disabled_rules::remove_disabled_rules;
using Params = std::map<std::string, std::string>;

namespace {

// Returns the code of the (skip+1)-th registry rule of class c, in registry order; because &&
// short-circuits, skip is decremented only on rules of that class, so skip = 1 yields the second
// match. With no match the test is failed and an empty code returned.
std::string rule_of_class(gtfs_core::RuleClass c, std::size_t skip = 0) {
  for (const auto& r : gtfs_rules::registry::all_rules())
    if (r.rule_class == c && skip-- == 0) return std::string(r.code);
  ADD_FAILURE() << "no such rule";
  return {};
}

// Builds a notice carrying only a rule_id and an id, the two fields the removal test reads.
gtfs_core::Notice notice(std::string rule, std::string id) {
  gtfs_core::Notice n;
  n.rule_id = lasting_text(rule);
  n.id = std::move(id);
  return n;
}

}  // namespace

TEST(DisabledRules, CheckReportsTheFirstBadCodeOfEitherList) {
  const auto spec = rule_of_class(gtfs_core::RuleClass::Spec);
  const auto quality = rule_of_class(gtfs_core::RuleClass::Quality);
  const std::vector<std::string> none;

  EXPECT_FALSE(check_disabled_rules(std::vector<std::string>{quality}, none));
  EXPECT_FALSE(check_disabled_rules(none, none));

  // A valid code ahead of an unknown one does not hide it; the error names XYZ_999 with the
  // disabled_rule_unknown variant.
  auto e = check_disabled_rules(std::vector<std::string>{quality, "XYZ_999"}, none);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, gtfs_core::FatalCode::InvalidInput);
  EXPECT_EQ(e->message, "disabled_rule_ids: 'XYZ_999' bilinen bir kural kimliği değil.");
  EXPECT_EQ(e->params, (Params{{"rule_id", "XYZ_999"}, {"variant", "disabled_rule_unknown"}}));

  // A SPEC code of the GTFS-JP list is refused too, named as disabled_rule_ids.
  e = check_disabled_rules(none, std::vector<std::string>{spec});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "disabled_rule_ids: '" + spec +
                            "' bir Spec kuralı; yayın kararı bu kurallara dayandığı için "
                            "kapatılamaz.");
  EXPECT_EQ(e->params, (Params{{"rule_id", spec}, {"variant", "disabled_rule_spec"}}));

  // The general list is examined before the GTFS-JP list.
  e = check_disabled_rules(std::vector<std::string>{spec}, std::vector<std::string>{"AAA_000"});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->params.at("rule_id"), spec);
  // Here the general list is clean, so AAA_000, the first bad code of the GTFS-JP list, is
  // reported ahead of the Spec code behind it.
  e = check_disabled_rules(std::vector<std::string>{quality},
                           std::vector<std::string>{"AAA_000", spec});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->params.at("rule_id"), "AAA_000");
  // Codes match byte for byte.
  e = check_disabled_rules(std::vector<std::string>{" " + quality}, none);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->params.at("variant"), "disabled_rule_unknown");
}

TEST(DisabledRules, RemovalAppliesTheGtfsJpListOnlyToGtfsJpFeeds) {
  const std::vector<gtfs_core::Notice> joined = {notice("A", "1"), notice("B", "2"),
                                                 notice("A", "3"), notice("C", "4")};
  const std::vector<std::string> general = {"A"}, jp = {"C"}, none;
  struct Case {
    std::optional<bool> is_gtfs_jp;
    std::vector<std::string> kept;
  };
  // The general list always removes the A notices (ids 1 and 3); the GTFS-JP list removes C (id 4)
  // only when is_gtfs_jp is true, and nullopt behaves like false.
  for (const auto& c :
       {Case{std::nullopt, {"2", "4"}}, Case{false, {"2", "4"}}, Case{true, {"2"}}}) {
    auto notices = joined;
    remove_disabled_rules(notices, general, jp, c.is_gtfs_jp);
    std::vector<std::string> ids;
    for (const auto& n : notices) ids.push_back(n.id);
    EXPECT_EQ(ids, c.kept);
  }
  auto notices = joined;
  // Empty lists leave every notice in place.
  remove_disabled_rules(notices, none, none, true);
  EXPECT_EQ(notices.size(), joined.size());
}
