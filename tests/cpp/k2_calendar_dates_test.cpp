// calendar_dates.txt: the calendar-date index, the row findings CLD_001,
// CLD_002, CLD_005, CLD_003, the CLD_006 summary and the end-of-file findings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "k2_streamed_support.hpp"
#include "pipeline/k2/streamed/calendar_dates.hpp"

using gtfs_pipeline::k2::calendar_dates::CalendarDatesResult;
using gtfs_pipeline::k2::calendar_dates::validate_calendar_dates;
using k2_streamed_support::codes_at;
using k2_streamed_support::one_file_feed;
using Strings = std::vector<std::string>;
using Dates = std::vector<std::uint32_t>;

namespace {

const Strings kHeader = {"service_id", "date", "exception_type"};

// Joins the header cells with commas into the first line and stores the text as the archive entry,
// so body lines begin at record 2.
CalendarDatesResult validate(const std::string& body, const Strings& header = kHeader) {
  std::string content;
  for (const auto& h : header) content += (content.empty() ? "" : ",") + h;
  const auto feed = one_file_feed("calendar_dates.txt", header, content + "\n" + body);
  return validate_calendar_dates(feed.file, feed.bytes());
}

}  // namespace

TEST(K2CalendarDates, IndexOfAddedAndRemovedDates) {
  // Records by number: 2 and 3 are S1, the blank line takes no number, 4 is S1 padded with +01, 5
  // is S2 with a dashed date, 6 is S5 with type 3, 7 has service id " S1", and 8 is all empty.
  const auto r = validate(
      "S1,20240105,1\n"
      "S1,20240101,1\n"
      "\n"
      "S1, 20240101 ,+01\n"
      "S2,2024-01-01,2\n"
      "S5,20240101,3\n"
      " S1,20240102,2\n"
      ",,\n");
  const auto& x = r.index;
  // Seven rows: the blank line is not counted, the all-empty one is.
  EXPECT_EQ(x.row_count, 7U);
  // Record 4 contributes the second 20240101, since its padded date and +01 type are accepted.
  EXPECT_EQ(x.added_dates.at("S1"), (Dates{20240101, 20240101, 20240105}));  // sorted, repeats kept
  EXPECT_EQ(x.first_line.at("S1"), 2U);
  EXPECT_EQ(x.rows_per_service.at("S1"), 3U);
  EXPECT_TRUE(x.removed_dates.at("S2").empty());  // invalid date, list still made
  EXPECT_EQ(x.rows_per_service.at("S5"), 1U);
  // S5's type 3 counts the row but adds it to neither list.
  EXPECT_FALSE(x.added_dates.contains("S5"));
  EXPECT_FALSE(x.removed_dates.contains("S5"));
  EXPECT_EQ(x.removed_dates.at(" S1"), (Dates{20240102}));  // untrimmed ids are their own key
  EXPECT_EQ(x.first_line.at(" S1"), 7U);
  // A row with an empty service_id stays out of the index but is still checked.
  EXPECT_FALSE(x.rows_per_service.contains(""));
  EXPECT_EQ(codes_at(r.notices),
            (Strings{"CLD_002@5", "CLD_003@6", "CLD_001@8", "CLD_002@8", "CLD_003@8", "DQ_016@4"}));
  EXPECT_EQ(r.notices[0].message, "'2024-01-01' YYYYMMDD formatında değil.");
  EXPECT_EQ(r.notices[0].observed_value, "2024-01-01");
  EXPECT_EQ(r.notices[0].entity_id, "S2");
  EXPECT_EQ(r.notices[1].observed_value, "3");
  EXPECT_EQ(r.notices[1].message, "exception_type 1 veya 2 olmalıdır.");
  // CLD_001, for the missing service_id, has no entity_id.
  EXPECT_FALSE(r.notices[2].entity_id);
  EXPECT_EQ(r.notices[3].message, "date zorunludur.");
  EXPECT_EQ(r.notices[4].message, "exception_type zorunludur.");
  EXPECT_FALSE(r.unavailable);
}

TEST(K2CalendarDates, DateParsing) {
  struct Case {
    std::string date;
    std::string code;  // empty: no finding
    std::string message;
  };
  // Leap days follow the Gregorian rule: 2024 and 2000 have 29 February, 2023 and 1900 do not.
  // Malformed text is named by its bad part, year, month or day; é is two bytes, which is why
  // 202401é passes the length check and fails on the day.
  const std::vector<Case> cases = {
      {"20230229", "CLD_002", "'20230229' takvimde olmayan tarih."},
      {"20240229", "", ""},
      {"19000229", "CLD_002", "'19000229' takvimde olmayan tarih."},
      {"20000229", "", ""},
      {"20241301", "CLD_002", "'20241301' takvimde olmayan tarih."},
      {"20240100", "CLD_002", "'20240100' takvimde olmayan tarih."},
      {"2024010", "CLD_002", "'2024010' YYYYMMDD formatında değil."},
      {"2O240101", "CLD_002", "'2O240101' geçersiz yıl."},
      {"2024x101", "CLD_002", "'2024x101' geçersiz ay."},
      {"202401é", "CLD_002", "'202401é' geçersiz gün."},  // eight bytes
      {"+1230105", "CLD_005", "service_id 'S' için tarih 123-01-05 makul yıl aralığı dışında."},
      {"19991231", "CLD_005", "service_id 'S' için tarih 1999-12-31 makul yıl aralığı dışında."},
      {"21000101", "CLD_005", "service_id 'S' için tarih 2100-01-01 makul yıl aralığı dışında."},
  };
  // A sign is accepted in the year, so +1230105 reads as a real date in year 123 and its only
  // finding is CLD_005; 1999 and 2100 fall just outside 2000–2099.
  for (const auto& c : cases) {
    // Each case is one row of service S with type 1, so any finding is about the date.
    const auto r = validate("S," + c.date + ",1\n");
    if (c.code.empty()) {
      EXPECT_TRUE(r.notices.empty()) << c.date;
      continue;
    }
    ASSERT_EQ(r.notices.size(), 1U) << c.date;
    EXPECT_EQ(r.notices[0].rule_id, c.code) << c.date;
    EXPECT_EQ(r.notices[0].message, c.message) << c.date;
    EXPECT_EQ(r.notices[0].field, "date");
  }
  // An implausible year stays a valid date in the index.
  const auto r = validate("S,19991231,1\n");
  // CLD_005 shows the date with dashes and gives the year range as its expected value.
  EXPECT_EQ(r.notices[0].observed_value, "1999-12-31");
  EXPECT_EQ(r.notices[0].expected_value, "2000–2099");
  EXPECT_EQ(r.index.added_dates.at("S"), (Dates{19991231}));
}

TEST(K2CalendarDates, ExceptionTypeAndMissingColumns) {
  // Record 2 has a non-numeric type, record 3 writes 7 as 007, record 4 has a blank type; DQ_016
  // again follows at record 4.
  auto r = validate("S,20240101,x\nS,20240101,007\nS,20240101, \n");
  EXPECT_EQ(codes_at(r.notices), (Strings{"CLD_003@2", "CLD_003@3", "CLD_003@4", "DQ_016@4"}));
  EXPECT_EQ(r.notices[0].message, "exception_type 'x' geçersiz; 1 veya 2 olmalıdır.");
  // observed_value carries the parsed number, 7, not the cell 007.
  EXPECT_EQ(r.notices[1].observed_value, "7");

  // Without date or exception_type columns: CLD_002 on every row, no CLD_003.
  r = validate("S\n", {"service_id"});
  EXPECT_EQ(codes_at(r.notices), (Strings{"CLD_002@2"}));
  EXPECT_EQ(r.index.rows_per_service.at("S"), 1U);
  EXPECT_FALSE(r.index.added_dates.contains("S"));
}

TEST(K2CalendarDates, ServicesWithMoreThanSixtyRows) {
  std::string body;
  // MANY has 61 valid rows plus one bad row at the end, 62 in all; SIXTY has exactly 60 rows and
  // gets no CLD_006, so the summary starts above sixty.
  for (int i = 0; i < 61; ++i) body += "MANY,20240101,1\n";
  for (int i = 0; i < 60; ++i) body += "SIXTY,bad,1\n";
  body += "MANY,x,9\n";
  const auto r = validate(body);
  std::size_t cld006 = 0;
  for (const auto& n : r.notices) {
    if (n.rule_id != "CLD_006") continue;
    ++cld006;
    EXPECT_EQ(n.entity_id, "MANY");
    // The summary belongs to the service, not to a line.
    EXPECT_FALSE(n.line);
    EXPECT_EQ(n.observed_value, "62");  // rows with findings count too
    EXPECT_EQ(n.message, "'MANY' servisinin 62 istisna günü var; bu çok fazla olabilir.");
  }
  EXPECT_EQ(cld006, 1U);
  // 61 + 60 + 1 rows.
  EXPECT_EQ(r.index.row_count, 122U);
}

TEST(K2CalendarDates, EndOfFileFindingsAndUnreadableEntries) {
  // Record 3 repeats the header with padding, record 4 has a quote inside a field, and record 5
  // lacks its last field and the final newline.
  auto r = validate(
      "S,20240101,1\n"
      "service_id , date,exception_type\n"
      "S,2024\"0101\",1\n"
      "S,20240101");
  // ARC_033 for record 4 comes after the row findings, and the four body lines yield a row_count
  // of 3.
  EXPECT_EQ(codes_at(r.notices),
            (Strings{"ARC_034@3", "CLD_002@4", "ARC_012@5", "CLD_003@5", "ARC_033@4"}));
  EXPECT_EQ(r.index.row_count, 3U);

  r = validate("");
  EXPECT_TRUE(r.notices.empty());  // header only: nothing, not even an empty-file notice
  EXPECT_EQ(r.index.row_count, 0U);

  // An entry named stops.txt, relabelled as calendar_dates.txt, cannot be found in the archive,
  // and ARC_009 carries the library's error text.
  const auto other = one_file_feed("stops.txt", {"stop_id"}, "stop_id\nS\n");
  auto file = other.file;
  file.name = "calendar_dates.txt";
  r = validate_calendar_dates(file, other.bytes());
  EXPECT_EQ(codes_at(r.notices), (Strings{"ARC_009"}));
  EXPECT_EQ(r.notices[0].message,
            "'calendar_dates.txt' ZIP girdisi bulunamadı: specified file not found in archive.");

  // A feed whose stored checksum does not match gives ARC_009 and sets unavailable, yet its row
  // was still indexed.
  const auto bad = k2_streamed_support::crc_mismatch_feed(
      "calendar_dates.txt", kHeader, "service_id,date,exception_type\nS,20240101,1\n");
  r = validate_calendar_dates(bad.file, bad.bytes());
  EXPECT_EQ(codes_at(r.notices), (Strings{"ARC_009"}));
  EXPECT_TRUE(r.unavailable);
  EXPECT_EQ(r.index.row_count, 1U);
}
