// calendar.txt: records and the row findings CAL_022, CAL_002, CAL_006,
// CAL_003, CAL_004, CAL_005.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/small_files/calendar.hpp"

using gtfs_core::EntityType;
using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k2::calendar::validate_calendar;
using gtfs_pipeline::k2::common::ServiceDate;
using k2_small_file_support::raw_file_with_lines;
using k2_small_file_support::rule_ids;
using Strings = std::vector<std::string>;

namespace {

// Column 0 is service_id, 1 to 7 are the weekdays, 8 is start_date and 9 is end_date; row_with and
// DateCells pick cells by these positions.
const Strings kHeader = {"service_id", "monday",   "tuesday", "wednesday",  "thursday",
                         "friday",     "saturday", "sunday",  "start_date", "end_date"};

// A valid row with one cell replaced.
Strings row_with(std::size_t column, std::string cell) {
  // A row that raises no notice, running Monday to Friday for all of 2024; at() throws on a column
  // past the end.
  Strings row = {"S1", "1", "1", "1", "1", "1", "0", "0", "20240101", "20241231"};
  row.at(column) = std::move(cell);
  return row;
}

}  // namespace

// One row yields three findings in this order: monday 2 is out of range, no day equals 1 so there
// is no weekly day, and end_date 20240229 is before start_date 20240301.
TEST(K2Calendar, FindingsOfOneRowInOrderWithRecordNumbersFromK1) {
  // Record 7: K1 dropped records before it.
  const auto file =
      raw_file_with_lines("calendar.txt", kHeader,
                          {{"S1", "2", "0", "0", "0", "0", "0", "0", "20240301", "20240229"}}, {7});
  const auto result = validate_calendar(file);
  ASSERT_EQ(rule_ids(result.notices), (Strings{"CAL_002", "CAL_006", "CAL_005"}));
  for (const auto& n : result.notices) {
    EXPECT_EQ(n.entity_type, EntityType::Service);
    EXPECT_EQ(n.entity_id, "S1");
    EXPECT_EQ(n.scope_key, "S1");
    EXPECT_EQ(n.file, "calendar.txt");
    // Each notice takes record number 7 from the input, not the row's position.
    EXPECT_EQ(n.line, 7u);
  }
  // The #N suffix is the notice's 1-based place in the list.
  EXPECT_EQ(result.notices[0].id, "k2/CAL_002#1");
  EXPECT_EQ(result.notices[2].id, "k2/CAL_005#3");

  const auto& cal006 = result.notices[1];
  EXPECT_EQ(cal006.field, "monday|tuesday|wednesday|thursday|friday|saturday|sunday");
  EXPECT_EQ(cal006.observed_value, std::nullopt);
  EXPECT_EQ(cal006.expected_value, std::nullopt);
  EXPECT_EQ(cal006.message,
            "'S1' takviminde haftalık gün alanlarının tümü 0 — haftalık tekrar yok; servis "
            "yalnızca calendar_dates.txt istisnalarıyla aktif olabilir.");
  EXPECT_EQ(cal006.remediation,
            "Bilinçli bir dates-only servisse işlem gerekmez; değilse en az bir gün alanını 1 "
            "yapın.");

  const auto& cal005 = result.notices[2];
  EXPECT_EQ(cal005.field, "end_date");
  EXPECT_EQ(cal005.observed_value, "20240229");
  // The expected value is built from the start_date cell.
  EXPECT_EQ(cal005.expected_value, ">= 20240301");
  EXPECT_EQ(cal005.message, "end_date (20240229), start_date (20240301) tarihinden önce.");

  ASSERT_EQ(result.records.size(), 1u);
  const auto& r = result.records[0];
  EXPECT_EQ(r.line, 7u);
  // monday keeps 2 although it was reported.
  EXPECT_EQ(r.monday, 2u);
  EXPECT_EQ(r.sunday, 0u);
  EXPECT_EQ(r.start_date, (ServiceDate{2024, 3, 1}));
  // Both dates are real days, 20240229 because 2024 is a leap year, so both are kept even though
  // their order is wrong.
  EXPECT_EQ(r.end_date, (ServiceDate{2024, 2, 29}));
  EXPECT_EQ(r.row_map.at("monday"), "2");
}

TEST(K2Calendar, DayCells) {
  struct Case {
    std::string cell;
    std::optional<std::uint32_t> value;
    std::optional<std::string> observed;  // of CAL_002, when reported
    std::string message;
  };
  // +2 and 02 parse to 2 and are reported with that number; 1.0 fails the unsigned parse and is
  // reported as read; " -1 " is reported trimmed while the message quotes the padded cell, and
  // since trimming does not make it valid, whitespace_derived stays false.
  const Case cases[] = {
      {" 1", 1, std::nullopt, ""},  // padding is the row checks' concern
      {"01", 1, std::nullopt, ""},
      {"+1", 1, std::nullopt, ""},
      {"", std::nullopt, std::nullopt, ""},
      {"+2", 2, "2", "monday alanı 0 veya 1 olmalıdır."},
      {"02", 2, "2", "monday alanı 0 veya 1 olmalıdır."},
      {"1.0", std::nullopt, "1.0", "'monday' için u32 bekleniyor, alınan: 1.0"},
      {" -1 ", std::nullopt, "-1", "'monday' için u32 bekleniyor, alınan:  -1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    const auto result =
        validate_calendar(raw_file_from_cells("calendar.txt", kHeader, {row_with(1, c.cell)}));
    EXPECT_EQ(result.records.at(0).monday, c.value);
    // Cases without an observed value must give no notice at all; the other weekdays are 1, so a
    // blank monday does not trigger CAL_006.
    if (!c.observed) {
      EXPECT_TRUE(result.notices.empty());
      continue;
    }
    ASSERT_EQ(rule_ids(result.notices), Strings{"CAL_002"});
    const auto& n = result.notices[0];
    EXPECT_EQ(n.field, "monday");
    EXPECT_EQ(n.observed_value, c.observed);
    // Every CAL_002 expects the same text, whether the cell was out of range or unparseable.
    EXPECT_EQ(n.expected_value, "0 or 1");
    EXPECT_EQ(n.message, c.message);
    EXPECT_EQ(n.remediation, "Her gün alanını 0 veya 1 olarak ayarlayın.");
    EXPECT_FALSE(n.whitespace_derived);
  }
}

TEST(K2Calendar, NoWeeklyDay) {
  const Strings zeros = {"S1", "0", "0", "0", "0", "0", "0", "0", "20240101", "20240101"};
  const Strings blanks = {"S2", "", "", " ", "", "", "", "", "20240101", "20240101"};
  Strings unparsable_and_zero = blanks;
  unparsable_and_zero[1] = "x";
  unparsable_and_zero[2] = "0";
  // zeros has every day 0, blanks has no day set, and the third row has an unparseable monday, a
  // tuesday of 0 and the rest blank.
  const auto result = validate_calendar(
      raw_file_from_cells("calendar.txt", kHeader, {zeros, blanks, unparsable_and_zero}));
  // Equal dates are valid; all days blank gives nothing.
  EXPECT_EQ(rule_ids(result.notices), (Strings{"CAL_006", "CAL_002", "CAL_006"}));
  EXPECT_EQ(result.notices[0].line, 2u);
  EXPECT_EQ(result.notices[2].line, 4u);
}

TEST(K2Calendar, ServiceIdBlankOrMissing) {
  const auto spaces = validate_calendar(
      raw_file_from_cells("calendar.txt", kHeader,
                          {{"  ", "0", "0", "0", "0", "0", "0", "0", "20240101", "20240101"}}));
  // A service_id of spaces counts as missing, and CAL_006 still follows because all days are 0.
  ASSERT_EQ(rule_ids(spaces.notices), (Strings{"CAL_022", "CAL_006"}));
  const auto& cal022 = spaces.notices[0];
  EXPECT_EQ(cal022.entity_id, std::nullopt);
  EXPECT_EQ(cal022.scope_key, std::nullopt);
  EXPECT_EQ(cal022.field, "service_id");
  // CAL_022 has no entity or scope and reports the trimmed cell.
  EXPECT_EQ(cal022.observed_value, "");
  EXPECT_EQ(cal022.expected_value, std::nullopt);
  EXPECT_EQ(cal022.message, "service_id zorunludur.");
  EXPECT_EQ(cal022.remediation, "service_id alanını doldurun.");
  EXPECT_EQ(spaces.notices[1].entity_id, "  ");  // the other findings carry it as read
  // The record keeps the untrimmed identifier.
  EXPECT_EQ(spaces.records[0].service_id, "  ");

  // Without the column: no CAL_022, no entity_id, an empty id in the message.
  const Strings header(kHeader.begin() + 1, kHeader.end());
  const auto missing = validate_calendar(raw_file_from_cells(
      "calendar.txt", header, {{"0", "0", "0", "0", "0", "0", "0", "20240101", "20240101"}}));
  ASSERT_EQ(rule_ids(missing.notices), Strings{"CAL_006"});
  EXPECT_EQ(missing.notices[0].entity_id, std::nullopt);
  EXPECT_EQ(missing.notices[0].scope_key, std::nullopt);
  // The message still quotes the identifier, here empty.
  EXPECT_TRUE(missing.notices[0].message.starts_with("'' takviminde"));
  EXPECT_EQ(missing.records[0].service_id, "");
}

TEST(K2Calendar, DateCells) {
  struct Case {
    std::size_t column;
    std::string cell;
    std::string rule;
    std::optional<std::string> observed;
    std::optional<std::string> expected;
    std::string message;
    bool whitespace_derived;
    std::optional<ServiceDate> kept;
  };
  // start_date errors are CAL_003 and end_date errors are CAL_004. A padded date is reported as
  // whitespace_derived yet still kept; a blank cell is reported as required, with observed "" and
  // no expected value; a dashed or non-existent date is not kept.
  const Case cases[] = {
      {8, " 20240101", "CAL_003", "20240101", "YYYYMMDD",
       "'start_date' için YYYYMMDD bekleniyor, alınan:  20240101", true, ServiceDate{2024, 1, 1}},
      {8, "  ", "CAL_003", "", std::nullopt, "start_date zorunludur.", false, std::nullopt},
      {8, "2024-01-01", "CAL_003", "2024-01-01", "YYYYMMDD",
       "'start_date' için YYYYMMDD bekleniyor, alınan: 2024-01-01", false, std::nullopt},
      {9, "20230229", "CAL_004", "20230229", "YYYYMMDD",
       "'end_date' takvimde olmayan tarih: 20230229", false, std::nullopt},
      {9, "", "CAL_004", "", std::nullopt, "end_date zorunludur.", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    const auto result = validate_calendar(
        raw_file_from_cells("calendar.txt", kHeader, {row_with(c.column, c.cell)}));
    ASSERT_EQ(rule_ids(result.notices), Strings{c.rule});
    const auto& n = result.notices[0];
    EXPECT_EQ(n.field, c.column == 8 ? "start_date" : "end_date");
    EXPECT_EQ(n.observed_value, c.observed);
    EXPECT_EQ(n.expected_value, c.expected);
    EXPECT_EQ(n.message, c.message);
    EXPECT_EQ(n.whitespace_derived, c.whitespace_derived);
    const auto& r = result.records.at(0);
    // kept is the date stored in the record for the edited column.
    EXPECT_EQ(c.column == 8 ? r.start_date : r.end_date, c.kept);
  }

  // Missing date columns give nothing.
  const Strings header(kHeader.begin(), kHeader.begin() + 8);
  const auto no_dates = validate_calendar(
      raw_file_from_cells("calendar.txt", header, {{"S1", "1", "0", "0", "0", "0", "0", "0"}}));
  EXPECT_TRUE(no_dates.notices.empty());
  // Absent columns leave both dates nullopt.
  EXPECT_EQ(no_dates.records.at(0).start_date, std::nullopt);
}

TEST(K2Calendar, HeaderOnlyGivesNothing) {
  const auto result = validate_calendar(raw_file_from_cells("calendar.txt", kHeader, {}));
  EXPECT_TRUE(result.records.empty());
  EXPECT_TRUE(result.notices.empty());
}
