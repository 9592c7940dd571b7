#include "platform/tz_names.hpp"

#include <gtest/gtest.h>

namespace {

using gtfs_platform::is_iana_time_zone_name;

TEST(TzNames, ExactZoneAndLinkNames) {
  const struct {
    const char* name;
    bool expected;
  } cases[] = {
      {"Europe/Istanbul", true},
      {"Asia/Tokyo", true},
      {"America/Argentina/Buenos_Aires", true},  // three levels
      {"Etc/GMT+5", true},
      {"UTC", true},
      {"Japan", true},        // link to Asia/Tokyo
      {"US/Pacific", true},   // link
      {"Europe/Kiev", true},  // old name kept as a link
      {"europe/istanbul", false},
      {"EUROPE/ISTANBUL", false},
      {"Europe/Istanbul ", false},
      {" Europe/Istanbul", false},
      {"Europe", false},
      {"Mars/Olympus_Mons", false},
      {"", false},
      {"Europe/Istanbu", false},
      {"Europe/Istanbull", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_iana_time_zone_name(c.name), c.expected) << c.name;
}

TEST(TzNames, TableCoversTheWholeDatabase) {
  const auto names = gtfs_platform::iana_time_zone_names();
  EXPECT_GT(names.size(), 550u);
  // The first and last names of the sorted table are found too.
  EXPECT_TRUE(is_iana_time_zone_name(names.front()));
  EXPECT_TRUE(is_iana_time_zone_name(names.back()));
}

}  // namespace
