/*
 * Tables of raw texts drive the time parser and the pickup/drop-off parser, checking each value
 * against whether an error or finding was raised. For every text, the fast common_time or
 * common_enum_value shortcut must match the full parser whenever it returns anything, so the
 * shortcut may decline a shape but never disagree.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/k2/stop_times/stop_times_parsers.hpp"

namespace {

using gtfs_pipeline::k2::common::GtfsTime;
using namespace gtfs_pipeline::k2::stop_times;

TEST(StopTimesParsers, TimeShapesAndNearMisses) {
  struct Case {
    std::string text;
    std::optional<GtfsTime> time;  // nothing: an error is expected
  };
  // Hours take any number of digits, leading zeros included (007 reads as 7). Minutes and seconds
  // need exactly two digits below 60, and no sign, space or extra part is accepted.
  const std::vector<Case> cases = {
      {"1:00:00", GtfsTime{1, 0, 0}},
      {"0:00:00", GtfsTime{0, 0, 0}},
      {"01:00:00", GtfsTime{1, 0, 0}},
      {"24:00:00", GtfsTime{24, 0, 0}},
      {"23:59:59", GtfsTime{23, 59, 59}},
      {"100:00:00", GtfsTime{100, 0, 0}},
      {"007:05:09", GtfsTime{7, 5, 9}},
      {"1:60:00", std::nullopt},
      {"1:00:60", std::nullopt},
      {"1:0:00", std::nullopt},
      {" 1:00:00", std::nullopt},
      {"+1:00:00", std::nullopt},
      {"1:00:0a", std::nullopt},
      {"a1:00:00", std::nullopt},
      {"1-00:00", std::nullopt},
      {"1::00:00", std::nullopt},
      {"12:3:456", std::nullopt},
      {"1:00:00:00", std::nullopt},
  };
  for (const auto& [text, time] : cases) {
    const auto parsed = parse_gtfs_time_raw(text, "arrival_time");
    EXPECT_EQ(parsed.value, time) << text;
    EXPECT_EQ(parsed.error.has_value(), !time.has_value()) << text;
    // The shortcut for the common shapes agrees wherever it gives a value.
    if (const auto common = common_time(text)) {
      EXPECT_EQ(common, time) << text;
    }
  }
  // An empty text is none: neither a value nor an error.
  EXPECT_TRUE(parse_gtfs_time_raw("", "arrival_time").is_none());
  EXPECT_EQ(parse_gtfs_time_raw("1:60:00", "arrival_time").error,
            "'arrival_time' dakika/saniye aralığı geçersiz: 1:60:00");
}

TEST(StopTimesParsers, PickupAndDropOffValues) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> value;
    std::optional<std::string> observed;  // of the finding, when there is one
  };
  // Values over 3 still parse but come with a finding, while unparsable text yields no value. A
  // leading + or zero is accepted, so +2 gives 2, and 04 gives 4 with observed "4".
  const std::vector<Case> cases = {
      {"0", 0u, std::nullopt},
      {"1", 1u, std::nullopt},
      {"2", 2u, std::nullopt},
      {"3", 3u, std::nullopt},
      {"01", 1u, std::nullopt},
      {"+2", 2u, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"4", 4u, "4"},
      {"9", 9u, "9"},
      {"04", 4u, "4"},
      {" 1", std::nullopt, " 1"},
      {"x", std::nullopt, "x"},
      {"-1", std::nullopt, "-1"},
  };
  for (const auto& [text, value, observed] : cases) {
    const EnumOutcome parsed = parse_pickup_dropoff_col(text, "pickup_type");
    EXPECT_EQ(parsed.value, value) << text;
    EXPECT_EQ(parsed.finding ? std::optional(parsed.finding->observed) : std::nullopt, observed)
        << text;
    if (const auto common = common_enum_value(text)) {
      EXPECT_EQ(common, value) << text;
      // The shortcut may answer only for texts that raise no finding.
      EXPECT_FALSE(observed) << text;
    }
  }
  EXPECT_EQ(parse_pickup_dropoff_col("4", "drop_off_type").finding->message,
            "drop_off_type 0, 1, 2 veya 3 olmalıdır.");
}

}  // namespace
