#include "pipeline/k2/stop_times/stop_times_intern.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using gtfs_pipeline::k2::stop_times::InternPool;

}  // namespace

TEST(StopTimesIntern, PositionsFollowFirstAppearanceWhicheverWayTheTextComes) {
  InternPool pool;
  // Texts longer than a short string's inline buffer too: a moved text must
  // stay readable from the pool.
  const std::string long_id = "a-stop-id-well-past-sixteen-characters";
  EXPECT_EQ(pool.intern(std::string_view("s1")), 0u);
  EXPECT_EQ(pool.intern(std::string(long_id)), 1u);
  EXPECT_EQ(pool.intern(std::string("s1")), 0u);
  EXPECT_EQ(pool.intern(std::string_view(long_id)), 1u);
  EXPECT_EQ(pool.intern(std::string("s2")), 2u);
  EXPECT_EQ(pool.size(), 3u);
  EXPECT_EQ(pool.find("s2"), 2u);
  EXPECT_EQ(pool.find(long_id), 1u);
  EXPECT_FALSE(pool.find("s3"));
  EXPECT_EQ(pool.at(1), long_id);
  EXPECT_EQ(pool.take_texts(), (std::vector<std::string>{"s1", long_id, "s2"}));
}
