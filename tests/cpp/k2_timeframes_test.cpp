// timeframes.txt: records, row findings TFR_001, TFR_003, TFR_004, TFR_006,
// TFR_007 and the overlap check TFR_005.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/tables/timeframes.hpp"

using gtfs_core::EntityType;
using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k2::timeframes::validate_timeframes;
using k2_small_file_support::messages;
using k2_small_file_support::raw_file_with_lines;
using k2_small_file_support::rule_ids;
using Strings = std::vector<std::string>;

namespace {

// Each case's cells follow this column order: group, start, end, service.
const Strings kHeader = {"timeframe_group_id", "start_time", "end_time", "service_id"};

// "RULE field" of each notice.
Strings rules_and_fields(const std::vector<gtfs_core::Notice>& notices) {
  Strings out;
  // A notice without a field shows "-", so a missing field can still be compared as text.
  for (const auto& n : notices) out.push_back(std::string(n.rule_id) + " " + n.field.value_or("-"));
  return out;
}

}  // namespace

TEST(K2Timeframes, RowFindings) {
  struct Case {
    Strings cells;
    Strings findings;
  };
  // Findings are listed in the order they are raised. For a reversed pair such as 26:00:00 to
  // 25:00:00, both TFR_006 range findings come before the TFR_004 order finding. An end of exactly
  // 24:00:00 is accepted, while 24:00:01 is not.
  const Case cases[] = {
      {{"G", "08:00:00", "", "S"}, {"TFR_007 end_time"}},
      {{"G", "", " ", "S"}, {}},
      {{"G", "10:00:00", "10:00:00", "S"}, {"TFR_004 end_time"}},
      {{"G", "23:00:00", "24:00:00", "S"}, {}},
      {{"G", "23:00:00", "24:00:01", "S"}, {"TFR_006 end_time"}},
      {{"G", "25:00:00", "26:00:00", "S"}, {"TFR_006 start_time", "TFR_006 end_time"}},
      {{"G", "26:00:00", "25:00:00", "S"},
       {"TFR_006 start_time", "TFR_006 end_time", "TFR_004 end_time"}},
      {{"G", " 08:00:00", "09:00:00", "S"}, {"TFR_003 start_time"}},
      // Completeness looks at blankness only.
      {{"G", "8h", "", "S"}, {"TFR_003 start_time", "TFR_007 end_time"}},
      {{"", "", "09:00:00", "S"}, {"TFR_001 timeframe_group_id", "TFR_007 start_time"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cells[0] + "/" + c.cells[1] + "-" + c.cells[2]);
    // Each case is checked as its own one-row file, so the TFR_005 overlap check never has two
    // rows to compare here.
    const auto result =
        validate_timeframes(raw_file_from_cells("timeframes.txt", kHeader, {c.cells}));
    EXPECT_EQ(rules_and_fields(result.notices), c.findings);
    // A row with findings still yields its record.
    ASSERT_EQ(result.records.size(), 1u);
  }
}

TEST(K2Timeframes, FindingTexts) {
  const auto result = validate_timeframes(raw_file_with_lines(
      "timeframes.txt", kHeader, {{"  ", "08:00:00", "", "S"}, {"G", " 8:00:00", "25:00:00", "S"}},
      {3, 5}));
  ASSERT_EQ(rule_ids(result.notices), (Strings{"TFR_001", "TFR_007", "TFR_003", "TFR_006"}));
  for (const auto& n : result.notices) EXPECT_EQ(n.entity_type, EntityType::Row);
  EXPECT_EQ(messages(result.notices),
            (Strings{"timeframe_group_id zorunludur.",
                     "start_time tanımlıyken end_time da tanımlanmalıdır.",
                     "'start_time' için [H]H:MM:SS bekleniyor (dakika/saniye iki basamaklı), "
                     "alınan:  8:00:00",
                     "end_time değeri 24:00:00'dan büyük olamaz."}));
  const auto& missing_group = result.notices[0];
  EXPECT_EQ(missing_group.entity_id, std::nullopt);
  EXPECT_EQ(missing_group.observed_value, std::nullopt);
  EXPECT_EQ(missing_group.expected_value, "dolu");
  EXPECT_EQ(missing_group.line, 3u);
  // A group id of spaces is still the row's entity for its other findings.
  EXPECT_EQ(result.notices[1].entity_id, "  ");
  EXPECT_EQ(result.notices[1].observed_value, "");

  // The observed value drops the leading space, while the message above quotes the value as given.
  const auto& bad_start = result.notices[2];
  EXPECT_EQ(bad_start.line, 5u);
  EXPECT_EQ(bad_start.observed_value, "8:00:00");
  EXPECT_EQ(bad_start.expected_value, "HH:MM:SS");
  EXPECT_EQ(result.notices[3].expected_value, "<= 24:00:00");

  // A start_time that fails the format becomes nullopt, while an end_time past 24:00:00 is still
  // parsed as 25:00:00.
  const auto& r = result.records.at(1);
  EXPECT_EQ(r.start_time, std::nullopt);
  EXPECT_EQ(r.end_time, (gtfs_pipeline::k2::common::GtfsTime{25, 0, 0}));
  EXPECT_EQ(r.service_id, "S");
  EXPECT_EQ(r.line, 5u);
}

TEST(K2Timeframes, OverlapsBetweenStartNeighbours) {
  const auto result = validate_timeframes(raw_file_with_lines(
      "timeframes.txt", kHeader,
      {{"G", "09:00:00", "11:00:00", "S"},
       {"G", "08:00:00", "10:00:00", "S"},
       {"G", "10:00:00", "12:00:00", "T"},  // other service
       {"G", "11:00:00", "12:00:00", "S"},  // starts where 09-11 ends
       {"", "00:00:00", "00:01:40", "S"},   // 0-100 s
       {"", "00:00:30", "00:00:40", "S"},   // 30-40 s, inside 0-100 but not a neighbour
       {"", "00:00:10", "00:00:20", "S"},   // 10-20 s
       {"H", "12:00:00", "09:00:00", "S"},  // reversed, still takes part
       {"H", "11:00:00", "13:00:00", "S"}},
      {2, 3, 4, 5, 6, 7, 8, 9, 10}));
  std::vector<const gtfs_core::Notice*> overlaps;
  for (const auto& n : result.notices)
    if (n.rule_id == "TFR_005") overlaps.push_back(&n);
  ASSERT_EQ(overlaps.size(), 3u);

  const auto& first = *overlaps[0];
  EXPECT_EQ(first.observed_value, "2 / 3");
  EXPECT_EQ(first.line, 2u);
  EXPECT_EQ(first.entity_id, "G");
  EXPECT_EQ(first.field, "start_time");
  EXPECT_EQ(first.expected_value, std::nullopt);
  EXPECT_EQ(first.message,
            "timeframe_group_id 'G' service_id 'S': 28800–36000s ile 32400s aralıkları örtüşüyor.");

  EXPECT_EQ(overlaps[1]->entity_id, "");  // the empty group is a group
  EXPECT_EQ(overlaps[1]->observed_value, "8 / 6");
  // The reversed H row 12:00-09:00 sorts after 11:00-13:00 by its start. 43200 s (12:00) falls
  // before 46800 s (13:00), so the pair overlaps.
  EXPECT_EQ(overlaps[2]->observed_value, "9 / 10");
  EXPECT_EQ(overlaps[2]->message,
            "timeframe_group_id 'H' service_id 'S': 39600–46800s ile 43200s aralıkları örtüşüyor.");
}

// A file holding only its header yields neither records nor notices.
TEST(K2Timeframes, HeaderOnly) {
  const auto result = validate_timeframes(raw_file_from_cells("timeframes.txt", kHeader, {}));
  EXPECT_TRUE(result.records.empty());
  EXPECT_TRUE(result.notices.empty());
}
