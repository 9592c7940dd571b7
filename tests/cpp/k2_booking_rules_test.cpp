// booking_rules.txt: records, identifiers, the booking-type matrix and the
// checks of prior-notice values and contact columns.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/tables/booking_rules.hpp"

using gtfs_core::EntityType;
using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k2::booking_rules::validate_booking_rules;
using k2_small_file_support::messages;
using k2_small_file_support::rule_ids;
using Strings = std::vector<std::string>;

namespace {

// Full header in positional order, used by validate(); rows shorter than it leave the later cells
// empty.
const Strings kHeader = {"booking_rule_id",
                         "booking_type",
                         "prior_notice_duration_min",
                         "prior_notice_duration_max",
                         "prior_notice_last_day",
                         "prior_notice_last_time",
                         "prior_notice_start_day",
                         "prior_notice_start_time",
                         "prior_notice_service_id",
                         "booking_url",
                         "info_url",
                         "phone_number"};

// One row of rule "B" in a file whose only other columns are the given ones.
gtfs_pipeline::k1_parse::RawFile file_of(const std::map<std::string, std::string>& set) {
  Strings header = {"booking_rule_id"};
  Strings cells = {"B"};
  // std::map iterates in key order, so the extra columns follow booking_rule_id alphabetically
  // rather than in kHeader's order.
  for (const auto& [column, value] : set) {
    header.push_back(column);
    cells.push_back(value);
  }
  return raw_file_from_cells("booking_rules.txt", header, {cells});
}

// "RULE field" of each notice.
Strings rules_and_fields(const std::vector<gtfs_core::Notice>& notices) {
  Strings out;
  // A notice without a field prints as "-", so every notice still yields one entry.
  for (const auto& n : notices) out.push_back(std::string(n.rule_id) + " " + n.field.value_or("-"));
  return out;
}

gtfs_pipeline::k2::TableResult<gtfs_pipeline::k2::booking_rules::BookingRuleRecord> validate(
    const std::vector<Strings>& rows) {
  return validate_booking_rules(raw_file_from_cells("booking_rules.txt", kHeader, rows));
}

}  // namespace

// Each case is one row of rule B holding only the listed cells, with its expected rule-and-field
// list in emission order.
TEST(K2BookingRules, BookingTypeMatrix) {
  struct Case {
    std::map<std::string, std::string> set;
    Strings findings;
  };
  // Type 0 forbids prior-notice fields: a filled last_day and start_day give BKR_004 once on
  // prior_notice_duration_min plus BKR_001 per field, and start_day without start_time adds
  // BKR_010. Type 1 needs prior_notice_duration_min (BKR_007) and, when duration_max is set,
  // rejects start_day twice, as BKR_001 and BKR_024. Type 2 needs last_day and last_time (BKR_008,
  // BKR_009) and rejects duration_min (BKR_012) and duration_max (BKR_005). The cells +2 and 02
  // both read as 2.
  const Case cases[] = {
      {{{"booking_type", "0"}}, {}},
      {{{"booking_type", "0"}, {"prior_notice_service_id", "WK"}},
       {"BKR_014 prior_notice_service_id"}},
      {{{"booking_type", "0"}, {"prior_notice_last_day", "1"}, {"prior_notice_start_day", "2"}},
       {"BKR_004 prior_notice_duration_min", "BKR_001 prior_notice_last_day",
        "BKR_001 prior_notice_start_day", "BKR_010 prior_notice_start_time"}},
      {{{"booking_type", "1"}}, {"BKR_007 prior_notice_duration_min"}},
      {{{"booking_type", "1"}, {"prior_notice_duration_min", "30"}}, {}},
      {{{"booking_type", "1"},
        {"prior_notice_duration_min", "30"},
        {"prior_notice_duration_max", "60"},
        {"prior_notice_start_day", "2"}},
       {"BKR_001 prior_notice_start_day", "BKR_024 prior_notice_start_day",
        "BKR_010 prior_notice_start_time"}},
      // Without duration_max a same-day rule may name a start day.
      {{{"booking_type", "1"},
        {"prior_notice_duration_min", "30"},
        {"prior_notice_start_day", "2"},
        {"prior_notice_start_time", "08:00:00"}},
       {}},
      {{{"booking_type", "2"}},
       {"BKR_008 prior_notice_last_day", "BKR_009 prior_notice_last_time"}},
      {{{"booking_type", "+2"}, {"prior_notice_duration_min", "30"}},
       {"BKR_012 prior_notice_duration_min", "BKR_008 prior_notice_last_day",
        "BKR_009 prior_notice_last_time"}},
      {{{"booking_type", "02"},
        {"prior_notice_duration_max", "60"},
        {"prior_notice_last_day", "1"},
        {"prior_notice_last_time", "17:00:00"},
        {"prior_notice_service_id", "WK"}},
       {"BKR_005 prior_notice_duration_max"}},
      // An invalid booking type switches the matrix off, not the other checks.
      {{{"booking_type", "3"}, {"prior_notice_start_time", "08:00:00"}},
       {"BKR_016 booking_type", "BKR_003 prior_notice_start_time"}},
      {{{"booking_type", "256"}, {"prior_notice_service_id", "WK"}}, {"BKR_016 booking_type"}},
      {{{"booking_type", "-1"}}, {"BKR_016 booking_type"}},
      {{{"booking_type", " "}}, {"BKR_016 booking_type"}},
  };
  // For the invalid types 3, 256, -1 and " " the only matrix-related finding is BKR_016, so WK
  // under 256 passes unchecked, while BKR_003 for a start_time without start_day still fires under
  // 3; SCOPED_TRACE prints each case's cells so a failure names its case.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.set));
    EXPECT_EQ(rules_and_fields(validate_booking_rules(file_of(c.set)).notices), c.findings);
  }
}

// The texts filled from the row: the booking type as a number (its cell as
// observed value), the start-day context of each type, the two days.
TEST(K2BookingRules, MatrixTexts) {
  // Row B0 is type 0 written +0 and row B1 is type 1 written 01; the first five notices belong to
  // B0 and the last four to B1.
  const auto result =
      validate({{"B0", "+0", "", "", "1", "", "2", "", "WK", "", "", ""},
                {"B1", "01", "30", "60", "3", "17:00:00", "1", "08:00:00", "", "", "", ""}});
  ASSERT_EQ(rule_ids(result.notices),
            (Strings{"BKR_004", "BKR_014", "BKR_001", "BKR_001", "BKR_010", "BKR_001", "BKR_001",
                     "BKR_024", "BKR_011"}));
  // Messages print the type as the parsed number, 0 or 1, not the cell text.
  EXPECT_EQ(messages(result.notices),
            (Strings{"booking_type=0 (anlık rezervasyon) iken prior_notice alanları dolu "
                     "olmamalı.",
                     "booking_type=0 iken prior_notice_service_id yasaktır; bu alan yalnızca "
                     "booking_type=2 ile kullanılır.",
                     "booking_type=0 iken prior_notice_last_day yasaktır; bu alan yalnızca "
                     "booking_type=2 ile kullanılır.",
                     "booking_type=0 iken prior_notice_start_day yasaktır.",
                     "prior_notice_start_day belirtilmişse prior_notice_start_time zorunludur.",
                     "booking_type=1 iken prior_notice_last_day yasaktır; bu alan yalnızca "
                     "booking_type=2 ile kullanılır.",
                     "booking_type=1 ve prior_notice_duration_max tanımlı iken "
                     "prior_notice_start_day yasaktır.",
                     "booking_type=1 ve prior_notice_duration_max tanımlıyken "
                     "prior_notice_start_day yasaktır.",
                     "prior_notice_last_day (3) > prior_notice_start_day (1): rezervasyon "
                     "penceresi geçersiz."}));
  Strings observed;
  for (const auto& n : result.notices) observed.push_back(n.observed_value.value_or("<none>"));
  // BKR_004, BKR_014 and BKR_001 report the booking_type cell as read (+0, 01), BKR_010 has none,
  // BKR_024 reports the start_day cell, and BKR_011 names both days because last_day 3 comes after
  // start_day 1.
  EXPECT_EQ(observed, (Strings{"+0", "+0", "+0", "+0", "<none>", "01", "01", "1",
                               "last_day=3, start_day=1"}));
  // BKR_014 expects "2", the booking type named in its message.
  EXPECT_EQ(result.notices[1].expected_value, "2");
  // BKR_001 for start_day under type 0 expects a fixed empty marker rather than a number.
  EXPECT_EQ(result.notices[3].expected_value, "(boş)");
}

// Each case sets only the listed cells on a row with no booking_type, so no matrix findings
// appear; rules and observed values are compared in order.
TEST(K2BookingRules, PriorNoticeValues) {
  struct Case {
    std::map<std::string, std::string> set;
    Strings rules;
    Strings observed;
  };
  // 0 and -5 parse but give BKR_006, and 1.5 fails integer parsing (BKR_023) and then gives
  // BKR_006 as well; 9223372036854775808 is one past the largest signed 64-bit value, so
  // duration_max fails parsing with no further finding. last_day 3 after start_day 1 gives
  // BKR_011, while equal days with +1 and a start_time of 25:10:00 give nothing; a last_time alone
  // gives BKR_013 and a malformed start_time gives BKR_025 and BKR_003.
  const Case cases[] = {
      {{{"prior_notice_duration_min", "0"}}, {"BKR_006"}, {"0"}},
      {{{"prior_notice_duration_min", "-5"}}, {"BKR_006"}, {"-5"}},
      {{{"prior_notice_duration_min", "1.5"}}, {"BKR_023", "BKR_006"}, {"1.5", "1.5"}},
      {{{"prior_notice_duration_max", "9223372036854775808"}},
       {"BKR_023"},
       {"9223372036854775808"}},
      {{{"prior_notice_last_day", "3"},
        {"prior_notice_start_day", "1"},
        {"prior_notice_last_time", "17:00:00"},
        {"prior_notice_start_time", "08:00:00"}},
       {"BKR_011"},
       {"last_day=3, start_day=1"}},
      {{{"prior_notice_last_day", "1"},
        {"prior_notice_start_day", "+1"},
        {"prior_notice_last_time", "17:00:00"},
        {"prior_notice_start_time", "25:10:00"}},
       {},
       {}},
      {{{"prior_notice_last_time", "17:00:00"}}, {"BKR_013"}, {"17:00:00"}},
      {{{"prior_notice_start_time", "8:00"}},
       {"BKR_025", "BKR_003"},
       {"'prior_notice_start_time' için HH:MM:SS bekleniyor, alınan: 8:00", "8:00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.set));
    const auto result = validate_booking_rules(file_of(c.set));
    EXPECT_EQ(rule_ids(result.notices), c.rules);
    Strings observed;
    for (const auto& n : result.notices) observed.push_back(n.observed_value.value_or("<none>"));
    EXPECT_EQ(observed, c.observed);
  }
}

TEST(K2BookingRules, IdentifiersAndContacts) {
  const auto result = validate_booking_rules(raw_file_from_cells(
      "booking_rules.txt",
      {"booking_rule_id", "prior_notice_duration_min", "booking_url", "info_url", "phone_number"},
      {{"B"},
       {"B"},
       {" B", "x"},
       {"  "},
       {"", "", "ftp://x", "https://example.com/info", "call us"}}));
  // BKR_019 covers both the repeated identifier and the missing one; info_url with an https
  // address is accepted.
  ASSERT_EQ(rule_ids(result.notices),
            (Strings{"BKR_019", "BKR_023", "BKR_006", "BKR_019", "BKR_020", "BKR_022"}));
  for (const auto& n : result.notices) EXPECT_EQ(n.entity_type, EntityType::Row);
  EXPECT_EQ(messages(result.notices),
            (Strings{"booking_rule_id 'B' yineleniyor; bu alan dosyanın birincil anahtarıdır.",
                     "prior_notice_duration_min 'x' tam sayı olarak okunamıyor.",
                     "prior_notice_duration_min sayısal bir değer değil.",
                     "booking_rule_id zorunludur.", "booking_url geçerli bir URL değil.",
                     "phone_number 'call us' geçerli bir telefon numarası formatında değil."}));

  const auto& duplicate = result.notices[0];
  EXPECT_EQ(duplicate.line, 3u);
  EXPECT_EQ(duplicate.entity_id, "B");
  EXPECT_EQ(duplicate.observed_value, "B");
  // " B" is another identifier; "  " is one too and never missing.
  EXPECT_EQ(result.notices[1].entity_id, " B");
  EXPECT_EQ(result.notices[1].expected_value, "tam sayı");
  // Without an identifier the missing finding has none, while the contact
  // findings name the empty text.
  EXPECT_EQ(result.notices[3].entity_id, std::nullopt);
  EXPECT_EQ(result.notices[3].line, 6u);
  EXPECT_EQ(result.notices[4].entity_id, "");
  EXPECT_EQ(result.notices[5].entity_id, "");
}

TEST(K2BookingRules, Records) {
  // The first row exercises parsing into the record: +1 reads as 1, an unparseable last_day
  // becomes nullopt, a negative start_day stays signed, and service_id is trimmed while
  // booking_rule_id is not; the second, empty row checks defaults.
  const auto result =
      validate({{" B1 ", "+1", "30", "", "x", " 8:00 ", "-2", "", " WK ", "", "", ""}, {}});
  ASSERT_EQ(result.records.size(), 2u);
  const auto& r = result.records[0];
  EXPECT_EQ(r.booking_rule_id, " B1 ");
  EXPECT_EQ(r.booking_type, 1u);
  EXPECT_EQ(r.prior_notice_duration_min, 30);
  EXPECT_EQ(r.prior_notice_duration_max, std::nullopt);
  EXPECT_EQ(r.prior_notice_last_day, std::nullopt);
  EXPECT_EQ(r.prior_notice_start_day, -2);
  EXPECT_EQ(r.prior_notice_last_time, "8:00");  // kept although it does not parse
  // An empty start_time is nullopt, unlike the padded last_time, which is kept as trimmed text.
  EXPECT_EQ(r.prior_notice_start_time, std::nullopt);
  EXPECT_EQ(r.prior_notice_service_id, "WK");
  EXPECT_EQ(r.line, 2u);

  const auto& empty = result.records[1];
  EXPECT_EQ(empty.booking_rule_id, "");
  // An empty booking_type is nullopt rather than a default type.
  EXPECT_EQ(empty.booking_type, std::nullopt);

  EXPECT_TRUE(validate({}).records.empty());
}
