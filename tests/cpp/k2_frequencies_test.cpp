// frequencies.txt: records, row findings FRQ_001 to FRQ_012 and the overlap
// pass FRQ_011.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/tables/frequencies.hpp"

using gtfs_core::EntityType;
using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k2::frequencies::validate_frequencies;
using k2_small_file_support::messages;
using k2_small_file_support::raw_file_with_lines;
using k2_small_file_support::rule_ids;
using Strings = std::vector<std::string>;

namespace {

// Column order shared by every frequencies row below, so cells[1] to cells[4] are start_time,
// end_time, headway_secs and exact_times, which is what the trace label in RowFindings relies on.
const Strings kHeader = {"trip_id", "start_time", "end_time", "headway_secs", "exact_times"};

}  // namespace

// Each case is a single row in a file of its own, so only row findings can appear; the overlap
// pass needs two periods of one trip and is exercised in OverlappingPeriods instead.
TEST(K2Frequencies, RowFindings) {
  // rules and observed run in parallel, one entry per expected notice in emitted order; empty
  // lists mean the row must pass without any notice.
  struct Case {
    Strings cells;
    Strings rules;
    Strings observed;
  };
  // Worked limits: a period whose end equals its start is FRQ_005 and reports the end time;
  // 25:30:00 is accepted as a time past midnight; headway 0 is FRQ_008, 59 is FRQ_009 shown as
  // "59s", and 60 passes, so 60 s is the lowest accepted headway. With exact_times 1 a 700 s
  // headway over the 3600 s span from 08:00 to 09:00 leaves a 100 s remainder and passes. A
  // blank-looking trip_id is reported with observed "", the trimmed cell.
  const Case cases[] = {
      {{"T", "06:00:00", "06:00:00", "600", ""}, {"FRQ_005"}, {"06:00:00"}},
      {{"T", "23:00:00", "25:30:00", "600", "0"}, {}, {}},
      {{"T", "06:00:00", "07:00:00", "0", ""}, {"FRQ_008"}, {"0"}},
      {{"T", "06:00:00", "07:00:00", "59", ""}, {"FRQ_009"}, {"59s"}},
      {{"T", "06:00:00", "07:00:00", "60", ""}, {}, {}},
      {{"T", "06:00:00", "07:00:00", "-5", ""}, {"FRQ_004"}, {"-5"}},
      {{"T", "06:00:00", "07:00:00", "5.5", ""}, {"FRQ_004"}, {"5.5"}},
      {{"T", "06:00:00", "07:00:00", "", ""}, {"FRQ_004"}, {""}},
      {{"T", "08:00:00", "09:00:00", "700", "1"}, {}, {}},
      {{"T", "08:00:00", "09:00:00", "600", "0"}, {}, {}},
      // "01" parses as 1 but only the single character 1 marks exact times.
      {{"T", "08:00:00", "09:00:00", "600", "01"}, {}, {}},
      {{"T", "08:00:00", "09:00:00", "600", "2"}, {"FRQ_007"}, {"2"}},
      {{"T", "09:00:00", "08:00:00", "600", "x"}, {"FRQ_005", "FRQ_007"}, {"08:00:00", "x"}},
      {{" ", "8:00", "", "600", ""}, {"FRQ_001", "FRQ_002", "FRQ_003"}, {"", "8:00", ""}},
  };
  for (const auto& c : cases) {
    // The label leaves out trip_id, which is "T" in every case but the last.
    SCOPED_TRACE(c.cells[1] + "-" + c.cells[2] + "/" + c.cells[3] + "/" + c.cells[4]);
    const auto result =
        validate_frequencies(raw_file_from_cells("frequencies.txt", kHeader, {c.cells}));
    EXPECT_EQ(rule_ids(result.notices), c.rules);
    Strings observed;
    for (const auto& n : result.notices) observed.push_back(n.observed_value.value_or("<none>"));
    EXPECT_EQ(observed, c.observed);
    // A row becomes a record whatever it is flagged for.
    ASSERT_EQ(result.records.size(), 1u);
  }
}

TEST(K2Frequencies, FindingTexts) {
  const auto result =
      validate_frequencies(raw_file_with_lines("frequencies.txt", kHeader,
                                               {{"", "8:00", "09:00:00", "abc", ""},
                                                {"T1", "08:00:00", "09:00:00", "600", "1"},
                                                {"T2", "06:00:00", "07:00:00", "30", "3"}},
                                               {2, 5, 7}));
  ASSERT_EQ(rule_ids(result.notices),
            (Strings{"FRQ_001", "FRQ_002", "FRQ_004", "FRQ_012", "FRQ_009", "FRQ_007"}));
  for (const auto& n : result.notices) EXPECT_EQ(n.entity_type, EntityType::Trip);
  // T1 runs 3600 s at a 600 s headway, which divides the span evenly, so end_time lies a whole
  // headway after the last departure and FRQ_012 fires with exact_times 1.
  EXPECT_EQ(messages(result.notices),
            (Strings{"trip_id zorunludur.", "'start_time' için HH:MM:SS bekleniyor, alınan: 8:00",
                     "'headway_secs' için u32 bekleniyor, alınan: abc",
                     "exact_times=1 iken end_time (09:00:00) son seferin kalkışına headway (600 "
                     "sn) kadar uzakta — son sefer belirsiz kalıyor.",
                     "headway_secs '30' saniye — 1 dakikadan kısa frekans gerçekçi değil.",
                     "exact_times 0 veya 1 olmalıdır."}));

  EXPECT_EQ(result.notices[0].entity_id, std::nullopt);
  EXPECT_EQ(result.notices[0].observed_value, "");
  const auto& bad_time = result.notices[1];
  // The suffix after # is the notice's 1-based position in the result: this is the second notice.
  EXPECT_EQ(bad_time.id, "k2/FRQ_002#2");
  EXPECT_EQ(bad_time.entity_id, std::nullopt);  // empty trip_id cell
  // line is the source line handed to raw_file_with_lines, not the row's index in the file.
  EXPECT_EQ(bad_time.line, 2u);
  EXPECT_EQ(bad_time.expected_value, "HH:MM:SS");

  const auto& exact = result.notices[3];
  EXPECT_EQ(exact.entity_id, "T1");
  EXPECT_EQ(exact.line, 5u);
  EXPECT_EQ(exact.field, "end_time");
  EXPECT_EQ(exact.expected_value, "last departure + 1..599 s");

  EXPECT_EQ(result.notices[4].expected_value, "≥ 60s");
  EXPECT_EQ(result.notices[5].line, 7u);
  // The record keeps headway_secs 30 and exact_times 3 even though both values were flagged.
  EXPECT_EQ(result.records.at(2).exact_times, 3u);
  EXPECT_EQ(result.records.at(2).headway_secs, 30u);
}

// The second row spans 3599 s and the 3599 s headway divides it exactly, so with exact_times 1 it
// gives FRQ_012 even at hours near the 32-bit limit; the first row gives FRQ_005 because its end
// is an hour before its start.
TEST(K2Frequencies, HugeHoursDoNotWrapSeconds) {
  // 1193047 h is past 2^32 seconds: wrapped to 32 bits the start would lie
  // before the end and the period would look valid.
  const auto result = validate_frequencies(
      raw_file_from_cells("frequencies.txt", kHeader,
                          {{"T", "1193047:00:00", "1193046:00:00", "600", ""},
                           {"T", "4294967295:00:00", "4294967295:59:59", "3599", "1"}}));
  EXPECT_EQ(rule_ids(result.notices), (Strings{"FRQ_005", "FRQ_012"}));
}

TEST(K2Frequencies, OverlappingPeriods) {
  const auto file = raw_file_with_lines(
      "frequencies.txt", kHeader,
      {{"T", "06:00:00", "08:00:00", "600", ""},
       {"U", "07:00:00", "08:00:00", "600", ""},
       {"T", "07:00:00", "07:30:00", "600", ""},
       {"T", " 07:45:00", "09:00:00", "600", ""},  // bad time: out of the pass
       {"T", "07:45:00", "09:00:00", "600", ""},   // before the running end 08:00
       {"U", "07:00:00", "07:10:00", "600", ""},   // same start: the later row
       {"U ", "07:00:00", "08:00:00", "600", ""},  // another trip
       {"T", "10:00:00", "09:00:00", "600", ""},   // end before start: out of the pass
       {"U", "08:00:00", "09:00:00", "600", ""}},  // starts where the others end
      {2, 3, 4, 6, 7, 8, 9, 10, 11});
  const auto result = validate_frequencies(file);
  // value_or(0) turns a notice without a line into 0, a value the expected list never contains.
  std::vector<std::uint64_t> overlap_lines;
  for (const auto& n : result.notices) {
    if (n.rule_id != "FRQ_011") continue;
    overlap_lines.push_back(n.line.value_or(0));
    EXPECT_EQ(n.field, "start_time");
    EXPECT_EQ(n.expected_value, "önceki dönemle çakışmamalı");
  }
  // Trips in the order of their first row, periods in start order.
  EXPECT_EQ(overlap_lines, (std::vector<std::uint64_t>{4, 7, 8}));

  const auto& last = result.notices.back();
  EXPECT_EQ(last.entity_id, "U");
  EXPECT_EQ(last.observed_value, "07:00:00");
  EXPECT_EQ(last.message, "trip_id 'U' için frequencies dönemleri zaman aralığı çakışıyor.");
  EXPECT_EQ(last.remediation,
            "Aynı trip'in frequencies dönemlerini çakışmayacak biçimde ayarlayın.");
}

TEST(K2Frequencies, HeaderOnlyAndMissingColumns) {
  // A file with a header and no rows yields no records.
  EXPECT_TRUE(
      validate_frequencies(raw_file_from_cells("frequencies.txt", kHeader, {})).records.empty());
  // Absent columns are not reported; the record keeps what there is.
  const auto result = validate_frequencies(
      raw_file_from_cells("frequencies.txt", {"trip_id", "headway_secs"}, {{" T ", "+90"}}));
  // A missing column is skipped rather than flagged, so a row with only trip_id and headway_secs
  // gives no notices.
  EXPECT_TRUE(result.notices.empty());
  const auto& r = result.records.at(0);
  // The record keeps trip_id untrimmed, while "+90" is accepted and parsed to 90.
  EXPECT_EQ(r.trip_id, " T ");
  EXPECT_EQ(r.headway_secs, 90u);
  EXPECT_EQ(r.start_time, std::nullopt);
  EXPECT_EQ(r.exact_times, std::nullopt);
  EXPECT_EQ(r.line, 2u);
}
