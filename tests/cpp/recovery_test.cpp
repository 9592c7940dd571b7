/*
 * Tests FileAvailability through a truth table for "stops.txt". A name listed as unavailable is
 * never available. A null present set adds no restriction. A non-null set, even an empty one, must
 * contain the name. Names compare byte for byte.
 */
#include "pipeline/common/recovery.hpp"

#include <gtest/gtest.h>

using gtfs_pipeline::recovery::FileAvailability;
using gtfs_pipeline::recovery::FileNameSet;

TEST(FileAvailability, PresentAndAvailableTruthTable) {
  const std::vector<std::string> none;
  const std::vector<std::string> stops_unavailable{"shapes.txt", "stops.txt"};
  const FileNameSet with_stops{"agency.txt", "stops.txt"};
  const FileNameSet without_stops{"agency.txt"};
  const FileNameSet empty;

  struct Case {
    const std::vector<std::string>* unavailable;
    const FileNameSet* present;
    bool expected;
  };
  const Case cases[] = {
      {&none, nullptr, true},         {&stops_unavailable, nullptr, false},
      {&none, &without_stops, false}, {&stops_unavailable, &without_stops, false},
      {&none, &with_stops, true},     {&stops_unavailable, &with_stops, false},
      {&none, &empty, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const FileAvailability a{*cases[i].unavailable, cases[i].present};
    EXPECT_EQ(a.present_and_available("stops.txt"), cases[i].expected) << "case " << i;
  }

  const FileAvailability a{stops_unavailable, &with_stops};
  EXPECT_FALSE(a.present_and_available("Stops.txt"));  // byte comparison
  EXPECT_TRUE(a.is_unavailable("shapes.txt"));
  EXPECT_FALSE(a.in_present_set("shapes.txt"));
  // With a null present set, in_present_set is false, even though present_and_available treats the
  // null set as unrestricted.
  EXPECT_FALSE((FileAvailability{none, nullptr}).in_present_set("stops.txt"));
}
