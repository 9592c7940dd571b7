#include "pipeline/k7_reporting/dedup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "lasting_text.hpp"
#include "rules/registry.hpp"

using gtfs_core::EntityType;
using gtfs_core::Notice;
using gtfs_pipeline::dedup::build_dedup_key;
using gtfs_pipeline::dedup::dedup_notices;
using namespace std::string_literals;

namespace {

// The code of the first registered rule with the given dedup mode.
std::string rule_with_mode(std::uint8_t mode) {
  for (const auto& r : gtfs_rules::registry::all_rules())
    if (r.dedup_mode == mode) return std::string(r.code);
  ADD_FAILURE() << "no rule with dedup mode " << int(mode);
  return {};
}

Notice make(std::string rule, std::string id, EntityType type = EntityType::Stop,
            std::optional<std::string> entity = std::nullopt,
            std::optional<std::string> file = std::nullopt,
            std::optional<std::uint64_t> line = std::nullopt,
            std::optional<std::string> field = std::nullopt) {
  Notice n;
  n.rule_id = lasting_text(rule);
  n.id = std::move(id);
  n.entity_type = type;
  n.entity_id = std::move(entity);
  n.file = std::move(file);
  n.line = line;
  n.field = std::move(field);
  return n;
}

std::vector<std::string> ids(const std::vector<Notice>& notices) {
  std::vector<std::string> out;
  for (const auto& n : notices) out.push_back(n.id);
  return out;
}

}  // namespace

TEST(Dedup, SortsByRuleEntityTypeNameEntityLineFileFieldScope) {
  const std::string rule = rule_with_mode(4);
  std::vector<Notice> in = {
      make(rule, "file", EntityType::File, "a", "x.txt", 1),
      make(rule, "feed", EntityType::Feed, "a", "x.txt", 2),
      make(rule, "fare", EntityType::Fare, "a", "x.txt", 3),
      make(rule, "trip-line10", EntityType::Trip, "t", "x.txt", 10),
      make(rule, "trip-line9", EntityType::Trip, "t", "x.txt", 9),
      make(rule, "trip-b", EntityType::Trip, "t", "b.txt", 9),
      make("AAA_000", "other-rule", EntityType::Trip, "t", "x.txt", 1),
  };
  EXPECT_EQ(ids(dedup_notices(std::move(in))),
            (std::vector<std::string>{"other-rule", "fare", "feed", "file", "trip-b", "trip-line9",
                                      "trip-line10"}));
}

TEST(Dedup, AMoreSignificantKeyPartOutranksEveryLessSignificantOne) {
  // Each pair differs in two adjacent parts of the sort key, in opposite
  // directions, and comes in the wrong order: the more significant part decides.
  const std::string rule = rule_with_mode(4);
  auto with_scope = [](Notice n, std::string scope) {
    n.scope_key = std::move(scope);
    return n;
  };
  const std::vector<std::pair<Notice, Notice>> cases = {
      {make(rule, "entity-b-line-1", EntityType::Trip, "b", "x.txt", 1),
       make(rule, "entity-a-line-9", EntityType::Trip, "a", "x.txt", 9)},
      {make(rule, "line-2-file-a", EntityType::Trip, "t", "a.txt", 2),
       make(rule, "line-1-file-z", EntityType::Trip, "t", "z.txt", 1)},
      {make(rule, "file-b-field-a", EntityType::Trip, "t", "b.txt", 1, "a"),
       make(rule, "file-a-field-z", EntityType::Trip, "t", "a.txt", 1, "z")},
      {with_scope(make(rule, "field-b-scope-a", EntityType::Trip, "t", "x.txt", 1, "b"), "a"),
       with_scope(make(rule, "field-a-scope-z", EntityType::Trip, "t", "x.txt", 1, "a"), "z")},
  };
  for (const auto& [later, earlier] : cases)
    EXPECT_EQ(ids(dedup_notices({later, earlier})), (std::vector<std::string>{earlier.id, later.id}));
}

TEST(Dedup, EntityIdsSortByTheirBytesWhateverTheirLength) {
  // Short ids (at most 8 bytes), long ids sharing their first 8 bytes,
  // trailing NULs, empty and absent ids: byte order, absent as empty, ties in
  // stage order. Each notice has its own line, so none is dropped.
  const std::string rule = rule_with_mode(4);
  const std::vector<std::optional<std::string>> entities = {
      "stop_10_long", "a\0"s,  "stop_1_long", std::nullopt, "b", "a", "",
      "stop_10_lon",  "\xff"s, "stop_10_"};
  for (const bool with_long : {true, false}) {
    std::vector<Notice> in;
    for (std::size_t i = 0; i < entities.size(); ++i) {
      if (!with_long && entities[i] && entities[i]->size() > 8) continue;
      in.push_back(make(rule, "n" + std::to_string(i), EntityType::Stop, entities[i], "a.txt",
                        static_cast<std::uint64_t>(i + 2)));
    }
    const std::vector<std::string> expected =
        with_long
            ? std::vector<std::string>{"n3", "n6", "n5", "n1", "n4", "n9", "n7", "n0", "n2", "n8"}
            : std::vector<std::string>{"n3", "n6", "n5", "n1", "n4", "n9", "n8"};
    EXPECT_EQ(ids(dedup_notices(std::move(in))), expected) << with_long;
  }
}

TEST(Dedup, FieldThenScopeKeyBreakTiesAndLineZeroSortsAsNoLine) {
  // Mode 0 keeps only the first in sort order, so the survivor shows the order.
  const std::string rule = rule_with_mode(0);
  struct Case {
    Notice first_in_stage, second_in_stage;
    std::string kept;
  };
  auto scoped = [&](std::string id, std::string scope) {
    Notice n = make(rule, std::move(id), EntityType::Row, "e", "a.txt", 5, "f");
    n.scope_key = std::move(scope);
    return n;
  };
  const std::vector<Case> cases = {
      {make(rule, "field-b", EntityType::Row, "e", "a.txt", 5, "b"),
       make(rule, "field-a", EntityType::Row, "e", "a.txt", 5, "a"), "field-a"},
      {make(rule, "no-field", EntityType::Row, "e", "a.txt", 5),
       make(rule, "field-a", EntityType::Row, "e", "a.txt", 5, "a"), "no-field"},
      {scoped("scope-b", "b"), scoped("scope-a", "a"), "scope-a"},
      // Line 0 and no line are equal sort keys: stage order decides.
      {make(rule, "line0", EntityType::Row, "e", "a.txt", 0),
       make(rule, "no-line", EntityType::Row, "e", "a.txt"), "line0"},
      {make(rule, "no-line", EntityType::Row, "e", "a.txt"),
       make(rule, "line0", EntityType::Row, "e", "a.txt", 0), "no-line"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ids(dedup_notices({c.first_in_stage, c.second_in_stage})),
              std::vector<std::string>{c.kept});
}

TEST(Dedup, KeysFollowTheRuleMode) {
  struct Case {
    std::uint8_t mode;
    Notice a, b;
    bool both_kept;
  };
  const auto r0 = rule_with_mode(0), r1 = rule_with_mode(1), r2 = rule_with_mode(2),
             r3 = rule_with_mode(3), r4 = rule_with_mode(4);
  const std::vector<Case> cases = {
      {0, make(r0, "1", EntityType::Stop, "s1", "a.txt"),
       make(r0, "2", EntityType::Route, "r9", "b.txt"), false},
      {1, make(r1, "1", EntityType::Stop, "s1", "a.txt", 2),
       make(r1, "2", EntityType::Stop, "s2", "a.txt", 3), false},
      {1, make(r1, "1", EntityType::Stop, "s1", "a.txt"),
       make(r1, "2", EntityType::Stop, "s1", "b.txt"), true},
      {2, make(r2, "1", EntityType::Stop, "s1", "a.txt", 2),
       make(r2, "2", EntityType::Stop, "s1", "b.txt", 3), false},
      {2, make(r2, "1", EntityType::Stop, "s1"), make(r2, "2", EntityType::Route, "s1"), true},
      {3, make(r3, "1", EntityType::Row, "x", "a.txt", 7),
       make(r3, "2", EntityType::Row, "y", "a.txt", 70), true},
      {3, make(r3, "1", EntityType::Row, "x", "a.txt", 7),
       make(r3, "2", EntityType::Row, "y", "a.txt", 7), false},
      {3, make(r3, "1", EntityType::Feed), make(r3, "2", EntityType::Feed), true},
      {3, make(r3, "1", EntityType::Feed), make(r3, "1", EntityType::Feed), false},
      // A file without a line is keyed by id, like a notice without a file.
      {3, make(r3, "1", EntityType::Trip, "t1", "a.txt"),
       make(r3, "2", EntityType::Trip, "t2", "a.txt"), true},
      {3, make(r3, "1", EntityType::Trip, "t1", "a.txt", 0),
       make(r3, "2", EntityType::Trip, "t2", "a.txt"), true},
      {3, make(r3, "1", EntityType::Trip, "t1", "a.txt"),
       make(r3, "1", EntityType::Trip, "t2", "a.txt"), false},
      {4, make(r4, "1", EntityType::Row, "x", "a.txt", 5, "f1"),
       make(r4, "2", EntityType::Row, "x", "a.txt", 5, "f2"), true},
      {4, make(r4, "1", EntityType::Row, "x", "a.txt", 5, "f1"),
       make(r4, "2", EntityType::Row, "y", "a.txt", 5, "f1"), false},
      {4, make(r4, "1", EntityType::Row, "x", "a.txt", std::nullopt, "f1"),
       make(r4, "2", EntityType::Row, "y", "a.txt", std::nullopt, "f1"), true},
      // Unregistered codes dedup as mode 3.
      {3, make("ZZZ_999", "1", EntityType::Row, "x", "a.txt", 7),
       make("ZZZ_999", "2", EntityType::Row, "y", "a.txt", 7), false},
      {3, make("ZZZ_999", "1", EntityType::Row, "x", "a.txt", 7),
       make("ZZZ_999", "2", EntityType::Row, "y", "a.txt", 8), true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const auto kept = dedup_notices({c.a, c.b});
    EXPECT_EQ(kept.size(), c.both_kept ? 2u : 1u)
        << "case " << i << " (mode " << int(c.mode) << ")";
  }
}

TEST(Dedup, KeyTexts) {
  const auto r3 = rule_with_mode(3), r4 = rule_with_mode(4), r2 = rule_with_mode(2);
  std::string key;
  build_dedup_key(make(r3, "k4/X#2", EntityType::Feed), key);
  EXPECT_EQ(key, r3 + "\0id:k4/X#2"s);
  build_dedup_key(make(r4, "i", EntityType::Row, "e", "a.txt", 12, "col"), key);
  EXPECT_EQ(key, r4 + "\0a.txt\00012\0col"s);
  build_dedup_key(make(r2, "i", EntityType::Attribution), key);
  EXPECT_EQ(key, r2 + "\0attribution\0"s);
}

TEST(Dedup, FirstInSortOrderSurvivesAndTiesKeepStageOrder) {
  const auto r0 = rule_with_mode(0);
  // Equal in all sort keys: the earlier one (stage order) is kept.
  auto kept = dedup_notices(
      {make(r0, "k1-first", EntityType::Stop, "s"), make(r0, "k4-second", EntityType::Stop, "s")});
  EXPECT_EQ(ids(kept), std::vector<std::string>{"k1-first"});
  // Otherwise the smallest entity_id wins.
  kept = dedup_notices(
      {make(r0, "big", EntityType::Stop, "s9"), make(r0, "small", EntityType::Stop, "s1")});
  EXPECT_EQ(ids(kept), std::vector<std::string>{"small"});
}

TEST(Dedup, AggregatedNoticesAreNeverDropped) {
  const auto r0 = rule_with_mode(0);
  Notice plain = make(r0, "plain", EntityType::Feed);
  Notice aggregate_a = make(r0, "agg-a", EntityType::Feed);
  aggregate_a.agency_counts.emplace();
  Notice aggregate_b = make(r0, "agg-b", EntityType::Feed);
  aggregate_b.agency_counts.emplace();
  Notice later_plain = make(r0, "later", EntityType::Feed);
  const auto kept = dedup_notices({plain, aggregate_a, aggregate_b, later_plain});
  EXPECT_EQ(ids(kept), (std::vector<std::string>{"plain", "agg-a", "agg-b"}));
}

TEST(Dedup, EmptyAndSingleLists) {
  EXPECT_TRUE(dedup_notices({}).empty());
  EXPECT_EQ(dedup_notices({make("ZZZ_999", "only")}).size(), 1u);
}

TEST(Dedup, KeysCompareAsWholeTextsHoweverTheirPartsAreCut) {
  // Keys are compared as the texts of their parts joined by NUL, so parts that
  // hold NUL bytes can make two different notices share one key.
  const auto r4 = rule_with_mode(4);
  struct Case {
    Notice a, b;
    bool both_kept;
  };
  const std::vector<Case> cases = {
      // "a" 1 "b\02\0c" and "a\01\0b" 2 "c" both join to a\01\0b\02\0c.
      {make(r4, "1", EntityType::Row, "x", "a", 1,
            "b\0"s
            "2\0c"s),
       make(r4, "2", EntityType::Row, "x",
            "a\0"s
            "1\0b"s,
            2, "c"),
       false},
      // Same bytes cut elsewhere between file and field, but the line sits
      // between them: the texts differ.
      {make(r4, "1", EntityType::Row, "x", "ab", 5, "c"),
       make(r4, "2", EntityType::Row, "x", "a", 5, "bc"), true},
      {make(r4, "1", EntityType::Row, "x", "a.txt", 5, "f"),
       make(r4, "2", EntityType::Row, "x", "a.txt", 5, "f\0"s), true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto kept = dedup_notices({cases[i].a, cases[i].b});
    EXPECT_EQ(kept.size(), cases[i].both_kept ? 2u : 1u) << "case " << i;
  }
}

TEST(Dedup, ManyNoticesKeepOnePerKeyInSortOrder) {
  // 210,000 notices over 70,000 keys of a mode-3 rule (enough for the keys to
  // be split over several sets), each key met three times in reverse entity
  // order: the survivor of each key is its smallest entity_id.
  constexpr int kKeys = 70000;
  const auto r3 = rule_with_mode(3);
  std::vector<Notice> in;
  for (int copy = 2; copy >= 0; --copy)
    for (int k = 0; k < kKeys; ++k)
      in.push_back(make(r3, "n" + std::to_string(k) + "-" + std::to_string(copy), EntityType::Row,
                        "e" + std::to_string(copy), "f.txt", static_cast<std::uint64_t>(k + 2)));
  const auto kept = dedup_notices(std::move(in));
  ASSERT_EQ(kept.size(), std::size_t{kKeys});
  for (const auto& n : kept) ASSERT_EQ(n.entity_id, "e0") << n.id;
}

TEST(Dedup, WidestKeysSortAsAStableSortOfTheWholeKeyWould) {
  // Every key part as wide as it gets: more distinct long texts than a
  // dictionary takes, prefixes over every byte value, lines over 64 bits.
  // A quarter of the notices tie on rule, type, entity and (no) line and take their
  // file and field from a few texts, so that every part decides somewhere;
  // without a line each is keyed by its id and kept. The order must be that
  // of a stable sort by the whole key.
  const std::vector<std::string> rules = {rule_with_mode(3), "AAA_000", "ZZZ_999"};
  const EntityType types[] = {EntityType::Stop, EntityType::Trip, EntityType::Feed,
                              EntityType::Row};
  std::uint64_t state = 88172645463325252ULL;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  auto text = [&](std::size_t length) {
    std::string s;
    for (std::size_t i = 0; i < length; ++i) s += static_cast<char>(next() % 4 == 0 ? 0 : next());
    return s;
  };
  const std::vector<std::string> few = {"shared-prefix-a", "shared-prefix-b", "shared-pre"};
  std::vector<Notice> in;
  const std::size_t count = 100'000;
  for (std::size_t i = 0; i < count; ++i) {
    Notice n = i % 4 != 0 ? make(rules[next() % rules.size()], std::to_string(i),
                                 types[next() % 4], text(9 + next() % 4), text(9 + next() % 4),
                                 next(), text(9 + next() % 4))
                          : make(rules[0], std::to_string(i), EntityType::Trip, "tied-entity-id",
                                 few[next() % 2], std::nullopt, few[next() % few.size()]);
    n.scope_key = text(next() % 12);
    in.push_back(std::move(n));
  }
  auto key = [](const Notice& n) {
    return std::make_tuple(n.rule_id, gtfs_pipeline::dedup::entity_type_key(n.entity_type),
                           *n.entity_id, n.line.value_or(0), *n.file, *n.field, *n.scope_key);
  };
  std::vector<const Notice*> expected;
  for (const auto& n : in) expected.push_back(&n);
  std::stable_sort(expected.begin(), expected.end(),
                   [&](const Notice* a, const Notice* b) { return key(*a) < key(*b); });
  std::vector<std::string> want;
  for (const auto* n : expected) want.push_back(n->id);
  EXPECT_EQ(ids(dedup_notices(in)), want);
}
