#include "platform/unicode.hpp"

#include <gtest/gtest.h>

using gtfs_platform::trim_white_space;

TEST(Unicode, TrimRemovesEveryWhiteSpaceKindAtBothEndsOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {" a b ", "a b"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},      // NBSP and ideographic space
      {"\xE2\x80\x8Ax\xC2\x85", "x"},      // hair space, NEL
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // BOM is not white space
      {"x\xE2\x80\x8B", "x\xE2\x80\x8B"},  // zero-width space is not either
      {"\xE6\x9D\xB1 ", "\xE6\x9D\xB1"},
      {"\xFF ", "\xFF"},  // invalid byte kept
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(Unicode, FullLowerCasingKeepsAsciiFastPathEqualToIcu) {
  using gtfs_platform::to_lower_full;
  EXPECT_EQ(to_lower_full("ABC-xyz 09"), "abc-xyz 09");
  EXPECT_EQ(to_lower_full("V3"), "v3");
  EXPECT_EQ(to_lower_full("\xC4\xB0zmir"), "i\xCC\x87zmir");  // İ lower-cases to two characters
  EXPECT_EQ(to_lower_full("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");
}

TEST(Unicode, LowerCasingEachCharacterIgnoresTheFinalSigma) {
  using gtfs_platform::to_lower_each_char;
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"ΟΔΟΣ", "οδοσ"},        // a final capital sigma stays σ
      {"ΣΑΣ ΣΤΟ", "σασ στο"},  // every sigma, first, inner and word-final
      {"Σ", "σ"},
      {"οδος", "οδος"},                // a small final sigma is already lower case
      {"İzmir Σ", "i\xCC\x87zmir σ"},  // other mappings as in full lower-casing
      {"ABC", "abc"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower_each_char(c.in), c.out) << c.in;
}
