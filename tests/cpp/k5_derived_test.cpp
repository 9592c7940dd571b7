// Derived data: active service dates, the stop grid, the pathway graph and
// the fare network.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pipeline/k5_derived/calendar_bitmap.hpp"
#include "pipeline/k5_derived/fare_network.hpp"
#include "pipeline/k5_derived/pathway_graph.hpp"
#include "pipeline/k5_derived/service_date_set.hpp"
#include "pipeline/k5_derived/spatial_index.hpp"
#include "kept_text.hpp"

namespace {

using namespace gtfs_pipeline;
using k5_derived::DerivedData;
using k5_derived::ServiceDateSet;

// Copies the set's dates in iteration order, which the asserts expect to be ascending.
std::vector<std::uint32_t> dates_of(const ServiceDateSet& set) { return {set.begin(), set.end()}; }

// Bit 0 of weekday_mask sets monday, up to bit 6 for sunday, each to 1 or 0.
k2::calendar::CalendarRecord calendar_row(std::string service, std::uint32_t weekday_mask,
                                          k2::common::ServiceDate start,
                                          k2::common::ServiceDate end) {
  k2::calendar::CalendarRecord r;
  r.service_id = std::move(service);
  std::optional<std::uint32_t>* days[] = {&r.monday, &r.tuesday,  &r.wednesday, &r.thursday,
                                          &r.friday, &r.saturday, &r.sunday};
  for (int i = 0; i < 7; ++i) *days[i] = (weekday_mask >> i & 1) ? 1u : 0u;
  r.start_date = start;
  r.end_date = end;
  return r;
}

// Only valid dates from 20000101 to 20991231 are kept: 19991231 and 21000101 fall outside,
// 20240230 is no date, and the repeated 20240301 is held once. Erasing an absent date changes
// nothing. first_shared gives the earliest date held by both sets, 20991231 here, since 20240229
// is not in set.
TEST(ServiceDateSet, HoldsOnlyTheCenturyWindowInOrder) {
  ServiceDateSet set;
  for (auto d : {20240301u, 20000101u, 20991231u, 19991231u, 21000101u, 20240230u, 20240301u})
    set.insert(d);
  EXPECT_EQ(dates_of(set), (std::vector<std::uint32_t>{20000101, 20240301, 20991231}));
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(set.first(), 20000101u);
  EXPECT_EQ(set.last(), 20991231u);
  EXPECT_TRUE(set.contains(20240301));
  EXPECT_FALSE(set.contains(20240302));
  set.erase(20000101);
  set.erase(20000101);
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(set.first(), 20240301u);

  ServiceDateSet other;
  other.insert(20991231);
  other.insert(20240229);
  EXPECT_EQ(set.first_shared(other), 20991231u);
  // An empty set shares nothing, so the result is empty.
  EXPECT_FALSE(ServiceDateSet().first_shared(other));
}

// Merging an empty set in either direction keeps a's dates. Merging b adds dates before and after
// a's range and counts the shared 20240302 once, giving 4.
TEST(ServiceDateSet, MergeGrowsBothEndsAndCountsSharedDatesOnce) {
  ServiceDateSet a;
  a.insert(20240301);
  a.insert(20240302);
  ServiceDateSet b;  // one date before a's words, one shared, one after
  for (auto d : {20000101u, 20240302u, 20991231u}) b.insert(d);
  ServiceDateSet empty;
  a.merge(empty);
  empty.merge(a);
  EXPECT_EQ(dates_of(empty), dates_of(a));
  a.merge(b);
  EXPECT_EQ(dates_of(a),
            (std::vector<std::uint32_t>{20000101, 20240301, 20240302, 20991231}));
  EXPECT_EQ(a.size(), 4u);
  EXPECT_EQ(a.first(), 20000101u);
  EXPECT_EQ(a.last(), 20991231u);
}

// Whole weekly spans written word by word hold the days that inserting them
// one by one holds, and count each day once, whatever the set held before.
TEST(ServiceDateSet, WeeklySpansAgreeWithDayByDayInserts) {
  // phases has bit day % 7 set for each day of the week to keep, and held_before lists day numbers
  // inserted before the span.
  struct Case {
    std::uint32_t first, last;
    std::uint8_t phases;
    std::vector<std::uint32_t> held_before;  // days
  };
  // The last day number of the window; spans that run past it are cut there.
  const std::uint32_t end = k5_derived::kServiceDayCount - 1;
  const std::vector<Case> cases = {
      {10, 10, 0b0001000, {}},            // one held day
      {10, 10, 0b0000001, {}},            // one day, not held
      {8, 12, 0b0000001, {}},             // no held day in the span
      {0, 400, 0b1111111, {}},            // every day across several words
      {60, 70, 0b1000001, {}},            // across one word boundary
      {63, 64, 0b1111111, {}},            // the two days at a boundary
      {100, 900, 0b0100101, {5, 2000}},   // grows in front of and inside held words
      {100, 900, 0b0011000, {150, 151, 152, 153, 154, 155, 156}},  // some days held already
      {end - 20, end + 500, 0b1010101, {}},  // cut at the end of the window
      {3, 2, 0b1111111, {}},              // empty span
      {0, end, 0, {}},                    // no weekday
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " phases " << int(c.phases));
    ServiceDateSet weekly;
    ServiceDateSet daily;
    for (const auto day : c.held_before) {
      weekly.insert_day(day);
      daily.insert_day(day);
    }
    weekly.insert_weekly(c.first, c.last, c.phases);
    // The reference loop also stops at end, so the case reaching end + 500 compares only the days
    // inside the window.
    for (std::uint32_t day = c.first; day <= c.last && day <= end; ++day)
      if (c.phases >> (day % 7) & 1) daily.insert_day(day);
    EXPECT_EQ(dates_of(weekly), dates_of(daily));
    EXPECT_EQ(weekly.size(), daily.size());
    EXPECT_EQ(weekly.first(), daily.first());
    EXPECT_EQ(weekly.last(), daily.last());
  }
}

TEST(ServiceDateSet, DayNumbersRoundTripAcrossLeapYears) {
  // Every day number maps to a date and back to itself. Day 59 is 31 days of January plus 28 of
  // February, which lands on 29 February 2000.
  for (std::uint32_t day = 0; day < k5_derived::kServiceDayCount; ++day)
    ASSERT_EQ(k5_derived::service_day_of(k5_derived::date_of_service_day(day)), day);
  EXPECT_EQ(k5_derived::date_of_service_day(59), 20000229u);  // 2000 is a leap year
  // 21000229 is no date, because 2100 is not a leap year, and it is also past the window, so no
  // day number comes back.
  EXPECT_FALSE(k5_derived::service_day_of(21000229));
}

// 2024-01-01 is a Monday, so MON holds 20240101. calendar_dates adds 20240110 and 20240111 and
// then removes 20240111, leaving 20240110. WE's mask sets bits 5 and 6, which are Saturday 6 and
// Sunday 7 January. NONE keeps an empty entry, while the empty service id and GHOST, which has
// only removals, get no entry.
TEST(CalendarBitmap, WeekdaysAdditionsAndRemovals) {
  k2::EntityRecords records;
  // Monday 2024-01-01 to Sunday 2024-01-07 with only monday = 1.
  records.calendar.push_back(calendar_row("MON", 0b0000001, {2024, 1, 1}, {2024, 1, 7}));
  // End before start: ignored, but another row of the service still counts.
  records.calendar.push_back(calendar_row("WE", 0b1100000, {2024, 1, 7}, {2024, 1, 1}));
  records.calendar.push_back(calendar_row("WE", 0b1100000, {2024, 1, 1}, {2024, 1, 7}));
  records.calendar.push_back(calendar_row("NONE", 0, {2024, 1, 1}, {2024, 1, 7}));
  records.calendar.push_back(calendar_row("", 0b1111111, {2024, 1, 1}, {2024, 1, 7}));
  records.calendar_dates.added_dates["MON"] = {20240110, 20240111};
  records.calendar_dates.removed_dates["MON"] = {20240111};
  records.calendar_dates.removed_dates["GHOST"] = {20240101};
  DerivedData derived;
  k5_derived::build_calendar_bitmap(records, derived);
  const auto& d = derived.service_dates;
  EXPECT_EQ(dates_of(d.at("MON")), (std::vector<std::uint32_t>{20240101, 20240110}));
  EXPECT_EQ(dates_of(d.at("WE")), (std::vector<std::uint32_t>{20240106, 20240107}));
  EXPECT_TRUE(d.at("NONE").empty());
  EXPECT_FALSE(d.contains("GHOST"));
  EXPECT_FALSE(d.contains(""));
}

// A range from 1900 to 9999 is clipped to the window, giving one date per service day.
TEST(CalendarBitmap, AFarEndDateStaysWithinTheWindow) {
  k2::EntityRecords records;
  records.calendar.push_back(calendar_row("ALL", 0b1111111, {1900, 1, 1}, {9999, 12, 31}));
  DerivedData derived;
  k5_derived::build_calendar_bitmap(records, derived);
  const auto& set = derived.service_dates.at("ALL");
  EXPECT_EQ(set.size(), k5_derived::kServiceDayCount);
  EXPECT_EQ(set.first(), 20000101u);
  EXPECT_EQ(set.last(), 20991231u);
}

// Cells are floor(degrees × 2). Latitude -0.2 gives -1 and longitude 179.9 gives 359. Latitudes
// 45.5 and 45.9 both give 91, so stops 1 and 5 share a cell. ±1e300 saturates at the int32 limits,
// a missing latitude leaves the stop out, and the NaN latitude lands in row 0 beside longitude
// 2.0's cell 4.
TEST(SpatialIndex, CellsAreFlooredHalfDegrees) {
  k2::EntityRecords records;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<std::optional<double>, std::optional<double>>> positions = {
      {-0.2, 179.9}, {45.5, 0.0}, {std::nullopt, 1.0}, {1e300, -1e300}, {nan, 2.0}, {45.9, 0.4}};
  for (const auto& [lat, lon] : positions) {
    k2::stops::StopRecord stop;
    stop.stop_lat = lat;
    stop.stop_lon = lon;
    records.stops.push_back(stop);
  }
  DerivedData derived;
  k5_derived::build_spatial_index(records, derived);
  EXPECT_EQ(derived.grid_cell, 0.5);
  EXPECT_EQ(derived.stop_grid.at({-1, 359}), (std::vector<std::size_t>{0}));
  EXPECT_EQ(derived.stop_grid.at({91, 0}), (std::vector<std::size_t>{1, 5}));
  EXPECT_EQ(derived.stop_grid.at({2147483647, -2147483647 - 1}), (std::vector<std::size_t>{3}));
  EXPECT_EQ(derived.stop_grid.at({0, 4}), (std::vector<std::size_t>{4}));
  EXPECT_EQ(derived.stop_grid.size(), 4u);
}

// Over several blocks of stops: runs of one cell cut by stops without
// coordinates, cells coming back later, a run across a block boundary, and
// a stretch alternating between two cells.
TEST(SpatialIndex, ListsHoldEveryStopOfTheCellInStopOrder) {
  // Stops with p % 97 == 5 or p % 1000 == 999 have no coordinates, and stops with p % 211 == 7
  // have no longitude. Latitudes step through 0.1, 1.1, 2.1 and 3.1 every 3000 stops, and stops
  // 20000 to 20099 alternate between 0.1 and 1.1.
  k2::EntityRecords records;
  const std::size_t count = 40000;
  for (std::size_t p = 0; p < count; ++p) {
    k2::stops::StopRecord stop;
    if (p % 97 != 5 && p % 1000 != 999) {
      const double lat = p >= 20000 && p < 20100 ? double(p % 2) : double(p / 3000 % 4);
      stop.stop_lat = lat + 0.1;
      if (p % 211 != 7) stop.stop_lon = -0.2;
    }
    records.stops.push_back(stop);
  }
  DerivedData derived;
  k5_derived::build_spatial_index(records, derived);

  k5_derived::StopGrid expected;
  for (std::size_t p = 0; p < count; ++p) {
    const auto& stop = records.stops[p];
    // The expected grid truncates, which matches flooring here because every latitude is positive;
    // longitude -0.2 always falls in cell -1.
    if (stop.stop_lat && stop.stop_lon)
      expected[{static_cast<std::int32_t>(*stop.stop_lat * 2), -1}].push_back(p);
  }
  EXPECT_EQ(derived.stop_grid, expected);
}

// Each edge records the index of its pathways row. The row with an empty to_stop_id is skipped.
// The one-way A→C gives only A an edge, the two-way Z→Z gives Z two self edges, and the two-way
// A→B gives one edge each way.
TEST(PathwayGraphAndFareNetwork, EdgesAndRoutesInFileOrder) {
  k2::EntityRecords records;
  const auto pathway = [](std::string from, std::string to, std::optional<std::uint32_t> both) {
    k2::pathways::PathwayRecord p;
    p.from_stop_id = test_support::kept_text(std::move(from));
    p.to_stop_id = test_support::kept_text(std::move(to));
    p.is_bidirectional = both;
    return p;
  };
  records.pathways = {pathway("X", "", 1), pathway("A", "C", 0), pathway("Z", "Z", 1),
                      pathway("A", "B", 1)};
  const auto fare_rule = [](std::string_view fare, std::optional<std::string_view> route,
                            std::optional<std::string_view> origin) {
    k2::fare_rules::FareRuleRecord r;
    r.fare_id = fare;
    r.route_id = route;
    r.origin_id = origin;
    return r;
  };
  // Route ids are listed per fare in file order, with duplicates kept. The empty fare id is
  // skipped, so neither R9 nor zone Z9 appears, and F2, which has no route, gets no entry.
  records.fare_rules = {fare_rule("F1", "R1", std::nullopt), fare_rule("F1", "R1", std::nullopt),
                        fare_rule("F1", std::nullopt, "Z1"), fare_rule("", "R9", "Z9"),
                        fare_rule("F2", std::nullopt, std::nullopt)};
  records.fare_rule_texts = k2::fare_rules::intern_fare_rule_texts(records.fare_rules);
  DerivedData derived;
  k5_derived::build_pathway_graph(records, derived);
  k5_derived::build_fare_network(records, derived);
  using Edges = std::vector<std::pair<std::string_view, std::size_t>>;
  EXPECT_EQ(derived.pathway_graph.at("A"), (Edges{{"C", 1}, {"B", 3}}));
  EXPECT_EQ(derived.pathway_graph.at("B"), (Edges{{"A", 3}}));
  EXPECT_EQ(derived.pathway_graph.at("Z"), (Edges{{"Z", 2}, {"Z", 2}}));
  EXPECT_FALSE(derived.pathway_graph.contains("C"));
  EXPECT_FALSE(derived.pathway_graph.contains("X"));
  EXPECT_EQ(derived.fare_network.at("F1"), (std::vector<std::string>{"R1", "R1"}));
  EXPECT_FALSE(derived.fare_network.contains("F2"));
  EXPECT_EQ(derived.fare_zone_ids, (absl::flat_hash_set<std::string>{"Z1"}));
}

}  // namespace
