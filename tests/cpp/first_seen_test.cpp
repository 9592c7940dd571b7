#include "pipeline/k7_reporting/first_seen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using gtfs_pipeline::k7_reporting::first_seen_keys;

// Keys met again in later parts, runs crossing part bounds and keys first
// met late: the keys in first-seen order over the whole list, each element's
// index into them.
TEST(FirstSeenKeys, KeepTheOrderOfTheWholeList) {
  std::vector<std::string> list;
  for (int i = 0; i < 200; ++i) list.push_back(std::to_string(i % 7 == 0 ? 99 : (i / 10) % 5));
  list.push_back("late");
  for (const std::size_t per_part : {1000, 4}) {  // one part, then many
    const auto seen = first_seen_keys<std::string>(
        list.size(), per_part, [&](std::size_t i, std::string& key) { key = list[i]; });
    std::vector<std::string> expected;
    for (const auto& key : list)
      if (std::find(expected.begin(), expected.end(), key) == expected.end())
        expected.push_back(key);
    EXPECT_EQ(seen.keys, expected);
    ASSERT_EQ(seen.index_of.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(seen.keys[seen.index_of[i]], list[i]);
  }
}
