// Fares v2 rule tables read by the per-file stage: fare_leg_rules.txt
// (FLG_007), fare_leg_join_rules.txt (records only) and
// fare_transfer_rules.txt (FTR_001, FTR_005 to FTR_011).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/tables/fare_leg_join_rules.hpp"
#include "pipeline/k2/tables/fare_leg_rules.hpp"
#include "pipeline/k2/tables/fare_transfer_rules.hpp"

using gtfs_core::EntityType;
using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k2::fare_leg_join_rules::parse_fare_leg_join_rules;
using gtfs_pipeline::k2::fare_leg_rules::validate_fare_leg_rules;
using gtfs_pipeline::k2::fare_transfer_rules::validate_fare_transfer_rules;
using k2_small_file_support::messages;
using k2_small_file_support::raw_file_with_lines;
using k2_small_file_support::rule_ids;
using Strings = std::vector<std::string>;

namespace {

// Column order for fare_leg_rules.txt. Each row in RecordsAndRulePriority is matched to these
// names by position, so cell 7 is rule_priority and cells 2 and 3 are the area ids.
const Strings kLegHeader = {"leg_group_id",
                            "network_id",
                            "from_area_id",
                            "to_area_id",
                            "from_timeframe_group_id",
                            "to_timeframe_group_id",
                            "fare_product_id",
                            "rule_priority"};

// These seven columns are in the order transfer_row fills them. The default case is one row whose
// from and to leg groups are both "A".
const Strings kTransferHeader = {"from_leg_group_id",  "to_leg_group_id",     "fare_product_id",
                                 "fare_transfer_type", "duration_limit_type", "duration_limit",
                                 "transfer_count"};

// fare_product_id is fixed at "P". from and to default to the same group "A", and the
// transfer_count rules depend on that. FTR_009 needs a count when the groups match, and FTR_010
// reports a count when they differ.
Strings transfer_row(std::string type, std::string limit_type, std::string limit, std::string count,
                     std::string from = "A", std::string to = "A") {
  return {std::move(from),  std::move(to),   "P", std::move(type), std::move(limit_type),
          std::move(limit), std::move(count)};
}

// "RULE observed" of each notice.
Strings rules_and_observed(const std::vector<gtfs_core::Notice>& notices) {
  Strings out;
  for (const auto& n : notices) {
    out.push_back(std::string(n.rule_id) + " " + n.observed_value.value_or("<none>"));
  }
  return out;
}

}  // namespace

TEST(K2FareLegRules, RecordsAndRulePriority) {
  const auto result =
      validate_fare_leg_rules(raw_file_with_lines("fare_leg_rules.txt", kLegHeader,
                                                  {{" L1 ", "N", "", "  ", "TF", "", " P1 ", "-1"},
                                                   {"  ", "", "", "", "", "", "  ", ""},
                                                   {"L2", "", "", "", "", "", "P", " 5"},
                                                   {"L3", "", "", "", "", "", "P", "+7"}},
                                                  {2, 4, 5, 6}));
  ASSERT_EQ(rule_ids(result.notices), (Strings{"FLG_007", "FLG_007"}));
  const auto& negative = result.notices[0];
  // The "#1" suffix counts this validator's findings. The later " 5" finding is the second one.
  EXPECT_EQ(negative.id, "k2/FLG_007#1");
  EXPECT_EQ(negative.entity_type, EntityType::Row);
  // The entity id is the leg_group_id cell exactly as written, padding included.
  EXPECT_EQ(negative.entity_id, " L1 ");
  EXPECT_EQ(negative.line, 2u);
  EXPECT_EQ(negative.field, "rule_priority");
  EXPECT_EQ(negative.observed_value, "-1");
  EXPECT_EQ(negative.expected_value, ">= 0");
  EXPECT_EQ(negative.remediation, "rule_priority için negatif olmayan bir tam sayı girin.");
  // The parser sees the untrimmed cell.
  EXPECT_EQ(result.notices[1].message, "'rule_priority' için u32 bekleniyor, alınan:  5");
  // The observed value is trimmed to "5", while the message quotes the raw cell with its leading
  // space.
  EXPECT_EQ(result.notices[1].observed_value, "5");
  EXPECT_EQ(result.notices[1].line, 5u);

  // Ids that are present keep their padding (" L1 ", " P1 "). Empty or space-only optional ids
  // such as to_area_id "  " become nullopt. A rule_priority that failed its check is not stored.
  const auto& first = result.records.at(0);
  EXPECT_EQ(first.leg_group_id, " L1 ");
  EXPECT_EQ(first.network_id, "N");
  EXPECT_EQ(first.from_area_id, std::nullopt);
  EXPECT_EQ(first.to_area_id, std::nullopt);
  EXPECT_EQ(first.from_timeframe_group_id, "TF");
  EXPECT_EQ(first.fare_product_id, " P1 ");
  EXPECT_EQ(first.rule_priority, std::nullopt);
  // The blank row still yields a record. leg_group_id "  " reads as absent, but fare_product_id
  // keeps its two spaces.
  const auto& blank = result.records.at(1);
  EXPECT_EQ(blank.leg_group_id, std::nullopt);
  EXPECT_EQ(blank.fare_product_id, "  ");
  EXPECT_EQ(blank.line, 4u);
  EXPECT_EQ(result.records.at(3).rule_priority, 7u);
}

// This table yields only records, with no notices. Unlike fare_leg_rules, its ids are trimmed ("
// N1 " becomes "N1"), and absent or empty cells read as "" rather than nullopt.
TEST(K2FareLegJoinRules, RecordsWithoutFindings) {
  const auto records = parse_fare_leg_join_rules(raw_file_with_lines(
      "fare_leg_join_rules.txt", {"from_network_id", "to_network_id", "from_stop_id"},
      {{" N1 ", "", "S1"}, {}}, {3, 4}));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].from_network_id, "N1");
  EXPECT_EQ(records[0].to_network_id, "");
  EXPECT_EQ(records[0].from_stop_id, "S1");
  EXPECT_EQ(records[0].to_stop_id, "");  // column absent
  EXPECT_EQ(records[0].line, 3u);
  // An empty cell vector still makes a record, with every field set to "".
  EXPECT_EQ(records[1].from_network_id, "");
}

// Case results: "+2" and "02" parse, but " 1" and "3" do not. A duration_limit that does not parse
// counts as missing, so FTR_007 fires. Space-only counts count as empty. "-0" is observed as "0".
// 2147483648 is one past the largest signed 32-bit value. Groups are compared untrimmed, so "A"
// and " A" differ. An empty from group disables FTR_009 and FTR_010.
TEST(K2FareTransferRules, RowFindings) {
  struct Case {
    Strings cells;
    Strings findings;  // "RULE observed"
  };
  const Case cases[] = {
      {transfer_row("", "", "", "1"), {"FTR_001 <none>"}},
      {transfer_row("3", "", "", "1"), {"FTR_001 3"}},
      {transfer_row("+2", "", "", "1"), {}},
      {transfer_row("02", "", "", "1"), {}},
      {transfer_row(" 1", "", "", "1"), {"FTR_001 1"}},
      {transfer_row("0", "4", "", "1"), {"FTR_005 4", "FTR_007 <none>"}},
      {transfer_row("0", "", "0", "1"), {"FTR_006 0", "FTR_011 <none>"}},
      {transfer_row("0", "1", "abc", "1"), {"FTR_006 abc", "FTR_007 <none>"}},
      {transfer_row("0", "", "600", "", "A", "B"), {"FTR_011 <none>"}},
      {transfer_row("0", "", "600", ""), {"FTR_009 <none>", "FTR_011 <none>"}},
      {transfer_row("0", "1", "600", "-1"), {}},
      {transfer_row("0", "1", "600", " +3 "), {}},
      {transfer_row("0", "1", "600", "0"), {"FTR_008 0"}},
      {transfer_row("0", "1", "600", "-0"), {"FTR_008 0"}},
      {transfer_row("0", "1", "600", "-2"), {"FTR_008 -2"}},
      {transfer_row("0", "1", "600", "1.5"), {"FTR_008 1.5"}},
      {transfer_row("0", "1", "600", "-"), {"FTR_008 -"}},
      {transfer_row("0", "1", "600", "2147483648"), {"FTR_008 2147483648"}},
      {transfer_row("0", "1", "600", "  "), {"FTR_009 <none>"}},
      {transfer_row("0", "1", "600", "-1", "A", "B"), {"FTR_010 -1"}},
      {transfer_row("0", "1", "600", "abc", "A", "B"), {"FTR_008 abc", "FTR_010 abc"}},
      {transfer_row("0", "1", "600", "1", "A", " A"), {"FTR_010 1"}},
      {transfer_row("0", "1", "600", "", "", "A"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.cells));
    const auto result = validate_fare_transfer_rules(
        raw_file_from_cells("fare_transfer_rules.txt", kTransferHeader, {c.cells}));
    EXPECT_EQ(rules_and_observed(result.notices), c.findings);
    // A row with findings is still kept as one record.
    ASSERT_EQ(result.records.size(), 1u);
  }
}

TEST(K2FareTransferRules, FindingTextsAndRecords) {
  const auto result = validate_fare_transfer_rules(raw_file_with_lines(
      "fare_transfer_rules.txt", kTransferHeader,
      {transfer_row(" 1", "7", "0", "0"), transfer_row("5", "", "x", "2", "", "B")}, {3, 9}));
  ASSERT_EQ(rule_ids(result.notices),
            (Strings{"FTR_001", "FTR_005", "FTR_006", "FTR_008", "FTR_001", "FTR_006"}));
  // A cell that fails to parse gets the "u32 expected" text quoting the raw cell. A number outside
  // the enum range gets the enum text instead.
  EXPECT_EQ(messages(result.notices),
            (Strings{"'fare_transfer_type' için u32 bekleniyor, alınan:  1",
                     "duration_limit_type geçerli bir enum değeri değil.",
                     "duration_limit pozitif olmalıdır.",
                     "transfer_count -1 veya pozitif bir tam sayı olmalıdır.",
                     "fare_transfer_type geçerli bir enum değeri değil.",
                     "'duration_limit' için u32 bekleniyor, alınan: x"}));
  for (const auto& n : result.notices) EXPECT_EQ(n.entity_type, EntityType::Row);
  // The entity id is from_leg_group_id. It is nullopt for the second row, whose from group is
  // empty.
  EXPECT_EQ(result.notices[0].entity_id, "A");
  EXPECT_EQ(result.notices[0].expected_value, "0–2");
  EXPECT_EQ(result.notices[0].remediation, "Geçerli bir fare_transfer_type değeri girin.");
  EXPECT_EQ(result.notices[1].expected_value, "0–3");
  EXPECT_EQ(result.notices[3].expected_value, "-1 or > 0");
  EXPECT_EQ(result.notices[4].entity_id, std::nullopt);
  EXPECT_EQ(result.notices[4].line, 9u);

  const auto& r = result.records.at(0);
  // Unparsed values become nullopt. Out-of-range duration_limit_type 7 and non-positive
  // duration_limit 0 are still stored. The rejected transfer_count 0 is not stored.
  EXPECT_EQ(r.fare_transfer_type, std::nullopt);
  EXPECT_EQ(r.duration_limit_type, 7u);
  EXPECT_EQ(r.duration_limit, 0u);
  EXPECT_EQ(r.transfer_count, std::nullopt);
  EXPECT_EQ(r.fare_product_id, "P");
  EXPECT_EQ(result.records.at(1).fare_transfer_type, 5u);
  EXPECT_EQ(result.records.at(1).from_leg_group_id, std::nullopt);

  // Without the column fare_transfer_type is not required.
  const auto no_type = validate_fare_transfer_rules(
      raw_file_from_cells("fare_transfer_rules.txt", {"from_leg_group_id"}, {{"A"}}));
  EXPECT_TRUE(no_type.notices.empty());
}
