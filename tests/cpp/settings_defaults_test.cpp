// The default settings record, the range check on its own, the settings date
// check and the speed limit chosen by route type.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "config/settings_dates.hpp"
#include "config/speed_limits.hpp"
#include "config/validate_ranges.hpp"
#include "config/validator_config.hpp"

namespace {

using gtfs_config::ValidatorConfig;

// Fields are compared by position in two parallel arrays, and a failure names only the index. A
// new field and its expected value must therefore go at the same place in both lists.
TEST(SettingsDefaults, HoldTheDocumentedValues) {
  const ValidatorConfig c;
  const double f64_defaults[] = {
      c.max_speed_bus_kmh,       c.max_speed_tram_kmh,      c.max_speed_metro_kmh,
      c.max_speed_rail_kmh,      c.max_speed_ferry_kmh,     c.max_speed_cablecar_kmh,
      c.max_transfer_distance_m, c.max_shape_jump_km,       c.max_shape_jump_km_rail,
      c.stop_too_close_m,        c.stop_far_from_shape_m,   c.stop_far_from_shape_m_rail,
      c.stop_far_from_parent_m,  c.max_trip_duration_hours, c.max_trip_duration_hours_rail,
      c.rail_stop_distance_km,   c.duration_outlier_sigma,  c.headway_outlier_sigma};
  const double f64_expected[] = {120, 100, 150, 300, 80, 30, 500, 10,  30,
                                 5,   100, 200, 150, 24, 48, 500, 3.5, 2.5};
  for (std::size_t i = 0; i < std::size(f64_expected); ++i)
    EXPECT_EQ(f64_defaults[i], f64_expected[i]) << "float field " << i;

  const std::uint32_t u32_defaults[] = {c.min_transfer_time_sec,
                                        c.feed_expiry_warning_days,
                                        c.feed_info_expiry_warning_days,
                                        c.service_gap_days,
                                        c.big_gap_days,
                                        c.upcoming_service_days,
                                        c.min_trip_duration_sec,
                                        c.max_headway_warning_min,
                                        c.max_headway_warning_min_rail,
                                        c.service_day_window_hours_rail,
                                        c.bunching_threshold_min,
                                        c.max_trips_per_route,
                                        c.max_shape_points,
                                        c.max_stops_per_trip,
                                        c.max_total_stop_times,
                                        c.max_file_rows,
                                        c.service_day_start_hour,
                                        c.max_calendar_future_years};
  // Index 15 is max_file_rows at 1000000 and index 16 is service_day_start_hour at 3.
  const std::uint32_t u32_expected[] = {180, 30, 7,   7,    14,  7,       60,      240, 720,
                                        48,  2,  500, 5000, 200, 2000000, 1000000, 3,   3};
  for (std::size_t i = 0; i < std::size(u32_expected); ++i)
    EXPECT_EQ(u32_defaults[i], u32_expected[i]) << "u32 field " << i;

  // Lists start empty, the URL is absent, best-practice stop naming is off and the profile starts
  // as Auto.
  EXPECT_FALSE(c.source_url.has_value());
  EXPECT_FALSE(c.stop_name_best_practices);
  EXPECT_TRUE(c.rural_route_ids.empty());
  EXPECT_TRUE(c.calendar_override_rules.empty());
  EXPECT_EQ(c.gtfs_jp_profile, gtfs_config::GtfsJpProfile::Auto);
  EXPECT_TRUE(c.disabled_rule_ids.empty());
  EXPECT_TRUE(c.disabled_rule_ids_gtfs_jp.empty());
}

TEST(SettingsDefaults, PassTheRangeCheck) {
  // validate_ranges yields std::nullopt when every field is in range. Otherwise it yields the
  // message for the first failing field.
  EXPECT_EQ(gtfs_config::validate_ranges(ValidatorConfig{}), std::nullopt);
}

TEST(SettingsRanges, FixedLimitsAreCheckedToo) {
  ValidatorConfig c;
  // max_file_rows cannot be set through merge_delta, which rejects it as an unknown key.
  // validate_ranges still checks it when it is set on the record directly.
  c.max_file_rows = 5;
  EXPECT_EQ(gtfs_config::validate_ranges(c),
            "'max_file_rows' aralık dışı: 5 (beklenen 10-100000000)");
  // The record is reset so that only max_shape_points is out of range; the bound is inclusive, so
  // 1000001 is one past the top.
  c = ValidatorConfig{};
  c.max_shape_points = 1000001;
  EXPECT_EQ(gtfs_config::validate_ranges(c),
            "'max_shape_points' aralık dışı: 1000001 (beklenen 10-1000000)");
}

// Three fields are out of range, but only the first in check order is reported: first
// max_trips_per_route, and once that is fixed headway_outlier_sigma. max_calendar_future_years = 0
// stays unreported because earlier fields fail first.
TEST(SettingsRanges, FirstFieldInDeclarationOrderIsReported) {
  ValidatorConfig c;
  c.max_calendar_future_years = 0;
  c.headway_outlier_sigma = 0.5;
  c.max_trips_per_route = 1;
  EXPECT_EQ(gtfs_config::validate_ranges(c),
            "'max_trips_per_route' aralık dışı: 1 (beklenen 50-20000)");
  c.max_trips_per_route = 500;
  EXPECT_EQ(gtfs_config::validate_ranges(c),
            "'headway_outlier_sigma' aralık dışı: 0.5 (beklenen 1-6)");
}

// Cases cover leap days (2024 and 2000 have February 29, 2023 does not), month lengths, month and
// day 0, month 13 and day 32. They also cover the 2000–2099 year window: its edges 20000101 and
// 20991231 pass, while 19991231 and 21000101 fail. 0 and the largest u32 are rejected too.
TEST(SettingsDates, ValidYyyymmdd) {
  struct Case {
    std::uint32_t date;
    bool valid;
  };
  const Case cases[] = {
      {20240229, true},  {20230229, false}, {20000229, true}, {20240230, false},
      {20240430, true},  {20240431, false}, {20241231, true}, {20241301, false},
      {20240001, false}, {20240100, false}, {20000101, true}, {20991231, true},
      {19991231, false}, {21000101, false}, {0, false},       {4294967295u, false},
      {20240132, false}, {20250228, true},
  };
  for (const Case& c : cases) EXPECT_EQ(gtfs_config::valid_yyyymmdd(c.date), c.valid) << c.date;
}

// Each class covers its basic type and its extended range. Tram is 0 and 900–906, metro 1 and
// 400–405, rail 2, 12 and 100–117, ferry 4, 1000–1021 and 1200, and cable car 5, 6, 7, 1300–1307
// and 1400. Types just past a range (907, 406, 118, 1022, 1308) get the bus limit, as do unlisted
// types such as 3, 11, 800 and 1500.
TEST(SettingsSpeedLimits, RouteTypeClasses) {
  const ValidatorConfig c;  // bus 120, tram 100, metro 150, rail 300, ferry 80, cable car 30
  struct Case {
    std::uint32_t route_type;
    double limit;
  };
  const Case cases[] = {
      {0, 100},   {900, 100}, {906, 100}, {907, 120}, {1, 150},    {400, 150},
      {405, 150}, {406, 120}, {2, 300},   {12, 300},  {100, 300},  {117, 300},
      {118, 120}, {4, 80},    {1000, 80}, {1021, 80}, {1022, 120}, {1200, 80},
      {5, 30},    {6, 30},    {7, 30},    {1300, 30}, {1307, 30},  {1308, 120},
      {1400, 30}, {3, 120},   {11, 120},  {800, 120}, {1500, 120},
  };
  for (const Case& k : cases)
    EXPECT_EQ(gtfs_config::max_speed_kmh(k.route_type, c), k.limit) << k.route_type;
  // 12 counts as rail, while 118, just past the rail range, does not.
  EXPECT_TRUE(gtfs_config::is_rail_route_type(12));
  EXPECT_FALSE(gtfs_config::is_rail_route_type(118));
}

}  // namespace
