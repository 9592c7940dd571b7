// Day numbers of dates, and the calendar jobs run directly on records.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pipeline/k6_analytics/calendar_analytics/calendar_analytics.hpp"
#include "pipeline/k6_analytics/day_numbers.hpp"

namespace {

using namespace gtfs_pipeline;
using namespace gtfs_pipeline::k6_analytics;

// 2000-01-01 is day 2 451 545. Zero, day 0, month 0 and year 0 (1231) give 0. Month 13 of 2024
// rolls into 2025-01-01, and 2024-02-30 rolls into 2024-03-01.
TEST(DayNumbers, JulianDayNumbersOfDates) {
  struct Case {
    std::uint32_t date;
    std::uint32_t day_number;
  };
  for (const auto& c : std::vector<Case>{{20000101, 2451545},
                                         {20240229, 2460370},
                                         {20240301, 2460371},
                                         {20250101, 2460677},
                                         {0, 0},
                                         {20240100, 0},
                                         {20240001, 0},
                                         {1231, 0},
                                         {20241301, 2460677},
                                         {20240230, 2460371}}) {
    EXPECT_EQ(yyyymmdd_to_day_number(c.date), c.day_number) << c.date;
  }
  EXPECT_EQ(day_number_to_yyyymmdd(2451545), 20000101u);
  // Day 2 451 545 (2000-01-01) falls on a Saturday.
  EXPECT_EQ(weekday_of(2451545), kSaturday);
  // This is a round trip over every day from late 1999 into 2101, covering the leap year 2000 and
  // the non-leap 2100.
  for (std::uint32_t day = yyyymmdd_to_day_number(19991225); day < yyyymmdd_to_day_number(21010105);
       ++day)
    ASSERT_EQ(yyyymmdd_to_day_number(day_number_to_yyyymmdd(day)), day);
}

TEST(DayNumbers, CountsOfDays) {
  EXPECT_EQ(days_from(20230228, 20230301), 1u);
  // An end date before the start gives 0 rather than a negative count.
  EXPECT_EQ(days_from(20240310, 20240301), 0u);  // floored
  EXPECT_EQ(days_strictly_between(20240301, 20240302), 0u);
  // The days strictly between 1 and 10 March are the 2nd to the 9th, which is 8.
  EXPECT_EQ(days_strictly_between(20240301, 20240310), 8u);
  // Adding 1 to days_from turns it into an inclusive count: 1 to 10 March is 10 days.
  EXPECT_EQ(days_from(20240301, 20240310) + 1, 10u);
  EXPECT_EQ(dashed_date_text(2024, 3, 1), "2024-03-01");
  // The year is not padded to four digits.
  EXPECT_EQ(dashed_date_text(987, 3, 1), "987-03-01");
}

// This fixture holds every input a calendar job reads. run wraps them with an empty
// MeasuredShapes, runs check_calendar_analytics alone from counter 0, then keeps only the notices
// of the listed rules.
struct CalendarRun {
  k2::EntityRecords records;
  k5_derived::DerivedData derived;
  gtfs_config::ValidatorConfig config;
  recovery::FileAvailability availability;
  StopTimesIndex stop_times;
  ShapeIndex shapes;
  RailIndex rail;

  // The notices of the given rules, in emission order.
  JobNotices run(std::uint32_t today, const std::vector<std::string>& rules) {
    const MeasuredShapes measured_shapes;
    const JobInput input{records,    derived, config, today, availability,
                         stop_times, shapes,  rail,   measured_shapes};
    JobNotices notices;
    std::uint32_t counter = 0;
    check_calendar_analytics(input, notices, counter);
    // erase_if removes the other rules' notices and keeps the emission order of the rest.
    std::erase_if(notices, [&](const auto& n) {
      return std::find(rules.begin(), rules.end(), n.rule_id) == rules.end();
    });
    return notices;
  }
};

TEST(CalendarAnalytics, GtfsJpFeedPublishedAheadOfTimeIsInformation) {
  CalendarRun r;
  // Every dated service starts after today, 20250601. EMPTY has no dates.
  r.derived.service_dates["A"].insert(20250701);
  r.derived.service_dates["B"].insert(20250801);
  r.derived.service_dates["EMPTY"];
  r.records.is_gtfs_jp = true;
  const auto notices = r.run(20250601, {"CAL_015", "CAL_017"});
  // For a GTFS-JP feed whose dates all lie ahead, only the informational CAL_015 notice remains.
  ASSERT_EQ(notices.size(), 1u);  // no CAL_017 for a feed published ahead
  const auto& n = notices[0];
  EXPECT_EQ(n.rule_id, "CAL_015");
  EXPECT_EQ(n.severity, gtfs_core::Severity::Info);
  EXPECT_EQ(n.message,
            "Yaklaşan servis veri kümesi — GTFS-JP feed'indeki tüm aktif servis tarihleri "
            "gelecekte başlıyor "
            "(20250701); bu beklenen yayınlama deseni kalite skorunu etkilemez.");
  ASSERT_TRUE(n.details);
  // The details carry the earliest date and the JP message variant.
  EXPECT_EQ(*n.details, (gtfs_core::notice::Details{{"first_service_date", "20250701"},
                                                    {"message_variant", "future_only_jp"}}));

  // With the same dates but not GTFS-JP, the feed-wide CAL_015 notice has no details, and one
  // notice follows for each of services A and B. EMPTY gets none.
  r.records.is_gtfs_jp = false;
  const auto plain = r.run(20250601, {"CAL_015", "CAL_017"});
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[0].message.rfind("Feed'in en erken servis tarihi 20250701;", 0), 0u);
  EXPECT_FALSE(plain[0].details);
  EXPECT_EQ(plain[1].entity_id, "A");
  EXPECT_EQ(plain[2].entity_id, "B");
}

}  // namespace
