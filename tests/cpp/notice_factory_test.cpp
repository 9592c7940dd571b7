/*
 * Checks the notice factory. make_notice takes a stage (a name and a tag), a counter the caller
 * owns and a draft of the notice's fields. It advances the counter and fills the rule's data from
 * the registry by the draft's code. The id joins the stage tag, the code and the new count, and
 * texts taken from the feed are cut to a bounded head. fold_into merges repeats into one notice,
 * and shift_numbers renumbers notices made in a separate part so that their ids read as one run.
 */
#include "pipeline/common/notice_factory.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/internal_error.hpp"
#include "rules/registry.hpp"

using gtfs_core::EntityType;
using gtfs_pipeline::notice_factory::make_notice;

namespace {

// Sets every draft field, so the checks below can see each one carried over. Calls that share one
// counter number their notices 1, 2, 3 in turn.
gtfs_core::Notice build_arc001(std::uint32_t& counter, std::string_view tag = "k1") {
  return make_notice({.name = "K1", .tag = tag}, counter,
                     {.code = "ARC_001",
                      .entity_type = EntityType::File,
                      .entity_id = "feed.zip",
                      .file = "feed.zip",
                      .line = 3,
                      .field = "f",
                      .observed = "obs",
                      .expected = "exp",
                      .message = "mesaj",
                      .remediation = "çözüm"});
}

}  // namespace

TEST(NoticeFactory, NumbersFromTheCounterAndCopiesTheRule) {
  std::uint32_t counter = 0;
  const auto first = build_arc001(counter);
  const auto second = build_arc001(counter, "k2");
  EXPECT_EQ(counter, 2u);
  // The counter is raised before its value is used. For example, 0 becomes 1, which gives
  // "k1/ARC_001#1", and the second call, with tag k2, gets 2.
  EXPECT_EQ(first.id, "k1/ARC_001#1");
  EXPECT_EQ(second.id, "k2/ARC_001#2");

  const auto* rule = gtfs_rules::registry::get_rule("ARC_001");
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(first.rule_id, "ARC_001");
  // Title, severity, class, effort and blocks are not in the draft at all, so they can only come
  // from the registry's entry for ARC_001.
  EXPECT_EQ(first.title, "ZIP arşivi açılamadı");
  EXPECT_EQ(first.severity, gtfs_core::Severity::Critical);
  EXPECT_EQ(first.rule_class, gtfs_core::RuleClass::Spec);
  EXPECT_EQ(first.base_effort, rule->base_effort);
  EXPECT_TRUE(std::ranges::equal(first.blocks, rule->blocks));

  EXPECT_EQ(first.entity_type, EntityType::File);
  EXPECT_EQ(first.entity_id, "feed.zip");
  // Optional fields that the draft leaves out stay empty rather than taking a default value.
  EXPECT_EQ(first.scope_key, std::nullopt);
  EXPECT_EQ(first.line, 3u);
  EXPECT_EQ(first.field, "f");
  EXPECT_EQ(first.observed_value, "obs");
  EXPECT_EQ(first.expected_value, "exp");
  EXPECT_EQ(first.message, "mesaj");
  EXPECT_EQ(first.remediation, "çözüm");
  EXPECT_EQ(first.details, std::nullopt);
  EXPECT_EQ(first.service_id, std::nullopt);
  EXPECT_FALSE(first.agency_counts.has_value());
  EXPECT_FALSE(first.whitespace_derived || first.whitespace_candidate);
}

// The rule's texts are views of the registry: a code in a buffer of the
// caller's that is gone once the notice is made leaves the notice whole.
TEST(NoticeFactory, RuleTextsViewTheRegistry) {
  const auto rules = gtfs_rules::registry::all_rules();
  // A rule with blocks is chosen so that comparing the blocks' data pointers below tests
  // something; an empty list would give no storage to compare.
  const auto rule = std::ranges::find_if(rules, [](const auto& r) { return !r.blocks.empty(); });
  ASSERT_NE(rule, rules.end());
  std::uint32_t counter = 0;
  gtfs_core::Notice n;
  {
    std::string code(rule->code);
    n = make_notice({.name = "K6", .tag = "k6"}, counter, {.code = code});
    code.assign(code.size(), 'x');
  }
  EXPECT_EQ(n.rule_id, rule->code);
  // Equal pointers, not just equal text, show that the notice holds the registry's own storage.
  // That is why it stays whole after the caller's code string is overwritten and destroyed.
  EXPECT_EQ(n.rule_id.data(), rule->code.data());
  EXPECT_EQ(n.blocks.data(), rule->blocks.data());
  EXPECT_EQ(n.blocks.size(), rule->blocks.size());
}

TEST(NoticeFactory, UnknownCodeThrowsAfterAdvancingTheCounter) {
  // The counter goes from 41 to 42 even though the lookup fails, so the number is taken before the
  // code is looked up. A code that differs from a registered one only in case is unknown, and the
  // error text starts with the stage name.
  std::uint32_t counter = 41;
  try {
    make_notice({.name = "K4", .tag = "k4"}, counter, {.code = "arc_001"});
    FAIL() << "expected InternalError";
  } catch (const gtfs_core::InternalError& e) {
    EXPECT_STREQ(e.what(), "K4: bilinmeyen rule_id arc_001");
  }
  EXPECT_EQ(counter, 42u);
}

TEST(NoticeFactory, FoldKeepsTheCountAndTheSmallestDistinctLines) {
  std::uint32_t counter = 0;
  auto first = build_arc001(counter);
  for (const std::uint64_t line : {100, 2, 30, 2, 11, 4, 8})
    gtfs_pipeline::notice_factory::fold_into(first, line);
  gtfs_pipeline::notice_factory::fold_into(first, std::nullopt);
  ASSERT_TRUE(first.folded);
  EXPECT_EQ(first.folded->count, 8u);
  EXPECT_EQ(first.folded->smallest_lines, (std::vector<std::uint64_t>{2, 4, 8, 11, 30}));
}

// Feed texts keep their first 8192 characters (whole UTF-8 characters); a
// message quoting one of them whole quotes the kept part.
TEST(NoticeFactory, FeedTextsKeepTheirHead) {
  const std::string head(8191, 'a');
  // 8191 one-byte characters plus the two-byte é make 8192 characters in 8193 bytes. The cut
  // counts characters, so é is kept whole and only the b's are dropped.
  const std::string cell = head + "é" + std::string(5000, 'b');  // é is the 8192nd character
  std::uint32_t counter = 0;
  const auto n = make_notice({.name = "K1", .tag = "k1"}, counter,
                             {.code = "ARC_017",
                              .entity_type = EntityType::File,
                              .entity_id = cell,
                              .scope_key = cell,
                              .file = "stops.txt",
                              .line = 1,
                              .field = cell,
                              .observed = cell,
                              .expected = "kurz",
                              .message = "'stops.txt' '" + cell + "' / '" + cell + "'"});
  const std::string kept = head + "é";
  EXPECT_EQ(n.entity_id, kept);
  EXPECT_EQ(n.scope_key, kept);
  EXPECT_EQ(n.field, kept);
  EXPECT_EQ(n.observed_value, kept);
  // A short text passes through unchanged.
  EXPECT_EQ(n.expected_value, "kurz");
  EXPECT_EQ(n.message, "'stops.txt' '" + kept + "' / '" + kept + "'");
  // A text of exactly 8192 characters is not cut.
  const auto exact = make_notice({.name = "K1", .tag = "k1"}, counter,
                                 {.code = "ARC_017",
                                  .entity_type = EntityType::File,
                                  .file = "stops.txt",
                                  .line = 1,
                                  .field = kept,
                                  .message = kept});
  EXPECT_EQ(exact.field, kept);
  EXPECT_EQ(exact.message, kept);
}

TEST(NoticeFactory, ShiftedNumbersReadAsIfThePartsHadRunInTurn) {
  using gtfs_pipeline::notice_factory::shift_numbers;
  const gtfs_pipeline::notice_factory::Stage k1{.name = "K1", .tag = "k1"};
  std::uint32_t counter = 0;
  std::vector<gtfs_core::Notice> part = {build_arc001(counter), build_arc001(counter)};
  // Shifting by 0 leaves the numbers as they were counted, 1 and 2.
  shift_numbers(k1, part, 0);
  EXPECT_EQ(part[1].id, "k1/ARC_001#2");
  // The offset is added to each notice's number: 1 + 4294967000 = 4294967001, which still fits in
  // 32 bits.
  shift_numbers(k1, part, 4'294'967'000u);
  EXPECT_EQ(part[0].id, "k1/ARC_001#4294967001");
  EXPECT_EQ(part[1].id, "k1/ARC_001#4294967002");

  part[0].id = "k1/ARC_001#x";
  // An id whose part after '#' is not digits cannot be shifted and raises InternalError.
  EXPECT_THROW(shift_numbers(k1, part, 1), gtfs_core::InternalError);
}
