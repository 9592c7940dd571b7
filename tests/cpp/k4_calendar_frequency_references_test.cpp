/*
 * Tests the K4 calendar, calendar_dates and frequencies reference checks on small feeds built with
 * the k4_support helpers, comparing notices filtered down to a few rule codes. calendar_feed gives
 * a shared fixture whose date falls after every end_date. Individual tests change a copy of it
 * (today, file availability, one record) and run K4 again. Each feed.run() call starts afresh, so
 * any change made between runs is seen by the next run.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "k4_support.hpp"

using namespace k4_support;
using gtfs_pipeline::k2::calendar::CalendarRecord;
using gtfs_pipeline::k2::common::ServiceDate;

namespace {

// Builds a calendar row in which only monday may be set; the other weekdays are 0 and sunday is
// left absent, so by default the service has no active weekday.
CalendarRecord service(std::string id, std::uint64_t line, std::optional<ServiceDate> end,
                       std::optional<std::uint32_t> monday = 0u) {
  CalendarRecord r;
  r.service_id = std::move(id);
  r.monday = monday;
  r.tuesday = r.wednesday = r.thursday = r.friday = r.saturday = 0u;
  r.sunday = std::nullopt;  // absent counts as off
  r.end_date = end;
  r.line = line;
  return r;
}

// Fixture dated 20250601, so every end_date is in the past, WK's by one day. Trips use WK, OFF2
// and TWO, leaving OFF and the empty id unused. OFF has only a removed date, while OFF2 has an
// added date.
Feed calendar_feed() {
  Feed feed;
  feed.today = 20250601;
  auto& calendar = feed.records.calendar;
  calendar.push_back(service("WK", 2, ServiceDate{2025, 5, 31}, 1u));
  calendar.push_back(service("OFF", 3, ServiceDate{2024, 12, 1}));
  calendar.push_back(service("OFF2", 4, ServiceDate{2024, 12, 1}));
  // TWO sets monday to 2 rather than 1, and the expected rows contain no CAL_018 for it.
  calendar.push_back(service("TWO", 5, ServiceDate{2025, 1, 1}, 2u));
  // The empty service_id gets no notice of its own and is not counted: five records give a CAL_009
  // count of 4.
  calendar.push_back(service("", 6, ServiceDate{2024, 1, 1}));
  auto& dates = feed.records.calendar_dates;
  dates.added_dates["OFF2"] = {20250101};
  dates.removed_dates["OFF"] = {20250101};
  dates.rows_per_service = {{"OFF2", 1}, {"OFF", 1}};
  for (const char* id : {"WK", "OFF2", "TWO"}) feed.trip(std::string("T_") + id, "", id);
  return feed;
}

// Keeps only the calendar and calendar_dates rules, so other K4 notices do not enter the
// comparisons.
std::vector<Row> calendar_rows(const Feed& feed) {
  return rows(feed.run().notices, {"CAL_009", "CAL_011", "CAL_018", "CLD_004"});
}

}  // namespace

TEST(CalendarReferences, ExpiredUnusedAndNeverRunningServices) {
  Feed feed = calendar_feed();
  const auto k4 = feed.run();
  // CAL_009 is one feed-level notice counting the expired services. OFF alone gets CAL_011 (no
  // trip) and CAL_018 (no active weekday and no added date). OFF2 avoids CAL_018 through its added
  // date.
  EXPECT_EQ(
      rows(k4.notices, {"CAL_009", "CAL_011", "CAL_018", "CLD_004"}),
      (std::vector<Row>{
          {"CAL_009", EntityType::Feed, nullopt, "calendar.txt", nullopt, nullopt, "4", nullopt,
           "Feed'deki tüm calendar.txt servislerinin end_date'i geçmişte kaldı (4 "
           "servis)."},
          {"CAL_011", EntityType::Service, "OFF", "calendar.txt", 3, "service_id", "OFF", nullopt,
           "'OFF' takvimi hiçbir sefer tarafından kullanılmıyor."},
          {"CAL_018", EntityType::Service, "OFF", "calendar.txt", 3,
           "monday|tuesday|wednesday|thursday|friday|saturday|sunday", nullopt, nullopt,
           "'OFF' takviminde haftanın tüm günleri pasif (0) ve calendar_dates.txt'te aktif "
           "gün (exception_type=1) de tanımlı değil; bu servis hiç çalışmaz."},
      }));
  for (const auto& n : k4.notices) {
    if (n.rule_id == "CAL_011") {
      EXPECT_EQ(n.remediation, "Kullanılmayan servisi silin veya bir sefere atayın.");
    }
  }
}

TEST(CalendarReferences, ServicesEndingTodayOrWithoutDateAreNotExpired) {
  Feed feed = calendar_feed();
  feed.today = 20250531;  // WK ends today
  // An end_date equal to today is not yet expired, so WK stops the feed from counting as wholly
  // expired.
  EXPECT_TRUE(rows(feed.run().notices, {"CAL_009"}).empty());
  // With today set to 0, no CAL_009 is raised either.
  feed.today = 0;
  EXPECT_TRUE(rows(feed.run().notices, {"CAL_009"}).empty());
  feed = calendar_feed();
  // calendar[3] is TWO; one service with no end_date is enough to prevent the all-expired notice.
  feed.records.calendar[3].end_date = std::nullopt;
  EXPECT_TRUE(rows(feed.run().notices, {"CAL_009"}).empty());
}

TEST(CalendarReferences, UnreadableTripsOrDatesCannotShowAServiceUnusedOrIdle) {
  Feed feed = calendar_feed();
  // With trips.txt and calendar_dates.txt unreadable, the dependent checks are listed in
  // skipped_checks in the order shown. Only CAL_009, which needs neither file, is still reported.
  feed.unavailable = {"trips.txt", "calendar_dates.txt"};
  const auto k4 = feed.run();
  EXPECT_EQ(codes(k4.notices), (std::vector<std::string>{"CAL_009"}));
  EXPECT_EQ(k4.skipped_checks,
            (std::vector<std::string>{"K4::stop_times::trip_cross_reference", "K4::routes",
                                      "K4::trips", "K4::calendar_dates", "K4::frequencies",
                                      "K4::transfers", "K4::xfl"}));
}

TEST(CalendarDateReferences, ServicesOfTripsWithoutAddedDatesInFirstTripOrder) {
  Feed feed;
  auto& dates = feed.records.calendar_dates;
  dates.added_dates["HOL"] = {20250101};
  dates.removed_dates["REM"] = {20250102};
  dates.rows_per_service = {{"HOL", 1}, {"REM", 2}};
  // first_line supplies the calendar_dates.txt line reported for a service; the empty id and NONE
  // are not in it and get no line.
  dates.first_line = {{"HOL", 2}, {"REM", 7}};
  // Notices follow each service's first trip: REM (T1), the empty id (T2), NONE (T4). HOL has an
  // added date, and T5 repeats REM without adding a notice.
  feed.trip("T1", "", "REM");
  feed.trip("T2", "", "");
  feed.trip("T3", "", "HOL");
  feed.trip("T4", "", "NONE");
  feed.trip("T5", "", "REM");
  const auto msg = [](const char* id) {
    return std::string("calendar.txt yok; service_id '") + id +
           "' için exception_type=1 (aktif gün) kaydı bulunamadı.";
  };
  EXPECT_EQ(calendar_rows(feed), (std::vector<Row>{
                                     {"CLD_004", EntityType::Service, "REM", "calendar_dates.txt",
                                      7, "service_id", "REM", nullopt, msg("REM")},
                                     {"CLD_004", EntityType::Service, "", "calendar_dates.txt",
                                      nullopt, "service_id", "", nullopt, msg("")},
                                     {"CLD_004", EntityType::Service, "NONE", "calendar_dates.txt",
                                      nullopt, "service_id", "NONE", nullopt, msg("NONE")},
                                 }));

  // A readable calendar.txt with records, or an unreadable one: nothing.
  Feed with_calendar = feed;
  // One calendar record, even one with no end_date, is enough to stop CLD_004.
  with_calendar.records.calendar.push_back(service("WK", 2, std::nullopt, 1u));
  EXPECT_TRUE(rows(with_calendar.run().notices, {"CLD_004"}).empty());
  feed.unavailable = {"calendar.txt"};
  EXPECT_TRUE(rows(feed.run().notices, {"CLD_004"}).empty());
}

TEST(FrequencyReferences, UndeclaredTripsAndTripsWithoutStopTimes) {
  Feed feed;
  feed.trip("T1", "");
  feed.trip("T2", "");
  feed.stop_times("T1", {}, 2);
  auto& frequencies = feed.records.frequencies;
  frequencies.push_back({.trip_id = "GHOST", .line = 2});
  frequencies.push_back({.trip_id = "T1", .line = 3});
  frequencies.push_back({.trip_id = "T2", .line = 4});
  frequencies.push_back({.trip_id = "", .line = 5});
  frequencies.push_back({.trip_id = "T2", .line = 6});
  const auto no_stops = [](std::uint64_t line) {
    return Row{"TRP_017",
               EntityType::Trip,
               "T2",
               "frequencies.txt",
               line,
               "trip_id",
               "T2",
               nullopt,
               "'T2' frekans tabanlı seferin stop_times.txt'te durağı tanımlanmamış."};
  };
  const Row undeclared{"FRQ_001",
                       EntityType::Trip,
                       "GHOST",
                       "frequencies.txt",
                       2,
                       "trip_id",
                       "GHOST",
                       nullopt,
                       "'GHOST' sefer kodu trips.txt'te tanımlı değil."};
  EXPECT_EQ(rows(feed.run().notices, {"FRQ_001", "TRP_017"}),
            (std::vector<Row>{undeclared, no_stops(4), no_stops(6)}));

  // With stop_times.txt unreadable no trip can be shown to lack stop times.
  feed.unavailable = {"stop_times.txt"};
  // FRQ_001 depends only on trips.txt, so it survives the unreadable stop_times.txt.
  EXPECT_EQ(rows(feed.run().notices, {"FRQ_001", "TRP_017"}), (std::vector<Row>{undeclared}));
}
