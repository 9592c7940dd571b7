#include "platform/orient2d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using gtfs_platform::orient2d_sign;
using gtfs_platform::PlanePoint;

// Table of exact signs made with rationals by tools/gen_orient2d_cases.py.
TEST(Orient2d, MatchesExactRationalSigns) {
  std::ifstream in(std::string(TRAMWISE_TEST_DATA) + "/geo/orient2d_cases.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int cases = 0;
  int naive_wrong = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string tok[6];
    int expected = 2;
    for (auto& t : tok) fields >> t;
    fields >> expected;
    double v[6];
    for (int i = 0; i < 6; ++i) v[i] = std::strtod(tok[i].c_str(), nullptr);
    const PlanePoint a{v[0], v[1]}, b{v[2], v[3]}, c{v[4], v[5]};
    EXPECT_EQ(orient2d_sign(a, b, c), expected) << line;
    // Every rotation of the triple has the same orientation, every swap the opposite.
    EXPECT_EQ(orient2d_sign(b, c, a), expected) << line;
    EXPECT_EQ(orient2d_sign(b, a, c), -expected) << line;
    const double naive = (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x);
    if ((naive > 0) - (naive < 0) != expected) ++naive_wrong;
    ++cases;
  }
  EXPECT_GT(cases, 2000);
  // The table must hold cases that plain floating point gets wrong.
  EXPECT_GT(naive_wrong, 100);
}

TEST(Orient2d, NanCountsAsCollinear) {
  const double nan = std::nan("");
  EXPECT_EQ(orient2d_sign({nan, 0}, {1, 0}, {0, 1}), 0);
  EXPECT_EQ(orient2d_sign({0, 0}, {1, 1}, {nan, nan}), 0);
}

}  // namespace
