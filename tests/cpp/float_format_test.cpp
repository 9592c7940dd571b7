/*
 * Checks the float formatters against exact expected strings. The JSON form keeps a fraction or an
 * exponent and writes NaN and both infinities as null. The text form never uses an exponent and
 * spells non-finite values out. The 32-bit text form prints the shortest digits of the float
 * itself, not of the double it widens to.
 */
#include "platform/float_format.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace gtfs_platform;

namespace {

// Appends into a fresh string so each case compares the whole output and nothing left from an
// earlier case.
std::string json_float(double v) {
  std::string out;
  append_json_float(out, v);
  return out;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// The cases mark where the JSON form changes from positional digits to exponent form. 1e-5 is
// still positional but 9.99e-6 is not. 9999999999999998.0 stays positional but 1e16 does not.
// Negative zero keeps its sign.
TEST(FloatFormat, JsonForm) {
  struct Case {
    double v;
    const char* out;
  };
  const Case cases[] = {
      {3.0, "3.0"},
      {1500.0, "1500.0"},
      {0.25, "0.25"},
      {0.00012, "0.00012"},
      {87.3, "87.3"},
      {100.0, "100.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-181.5, "-181.5"},
      {1e-5, "0.00001"},  // lowest positional exponent
      {9.99e-6, "9.99e-6"},
      {2.5e-7, "2.5e-7"},
      {1e16, "1e+16"},
      {9999999999999998.0, "9999999999999998.0"},  // highest positional exponent
      {1.5e16, "1.5e+16"},
      {1e100, "1e+100"},
      {-1.25e-300, "-1.25e-300"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789012345.6, "123456789012345.6"},
      {kNaN, "null"},
      {kInf, "null"},
      {-kInf, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_float(c.v), c.out) << c.out;
}

TEST(FloatFormat, TextFormHasNoExponent) {
  struct Case {
    double v;
    const char* out;
  };
  const Case cases[] = {
      {95.0, "95"},
      {-181.5, "-181.5"},
      {3.0, "3"},
      {0.0, "0"},
      {-0.0, "-0"},
      {-0.5, "-0.5"},
      {-1e-7, "-0.0000001"},
      {1e16, "10000000000000000"},
      {1.5e20, "150000000000000000000"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-kInf, "-inf"},
      {kInf, "inf"},
      {kNaN, "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_text_float(c.v), c.out) << c.out;
}

TEST(FloatFormat, TextFormOf32BitValuesUsesTheirOwnShortestDigits) {
  EXPECT_EQ(format_text_float32(12.5f), "12.5");
  EXPECT_EQ(format_text_float32(100.0f), "100");
  EXPECT_EQ(format_text_float32(0.1f), "0.1");  // not 0.10000000149011612
  // Widening 0.1f to double exposes its binary value, so only the 32-bit formatter can give the
  // short "0.1".
  EXPECT_EQ(format_text_float(static_cast<double>(0.1f)), "0.10000000149011612");
}
