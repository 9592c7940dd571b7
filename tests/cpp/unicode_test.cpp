#include "platform/unicode.hpp"

#include <gtest/gtest.h>

#include <string>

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

TEST(Unicode, FullLowerCasingOfScriptsAndBadBytes) {
  using gtfs_platform::to_lower_full;
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"ABC-xyz 09", "abc-xyz 09"},
      {"", ""},
      {"\xC3\x80\xC3\x89\xC3\x96 \xC3\x9F \xC5\xB8", "\xC3\xA0\xC3\xA9\xC3\xB6 \xC3\x9F \xC3\xBF"},  // ÀÉÖ ß Ÿ
      {"\xC4\xB0zmir", "i\xCC\x87zmir"},  // İ lower-cases to two characters
      {"I\xC4\xB1 \xC3\x89", "i\xC4\xB1 \xC3\xA9"},  // root locale: I to i, dotless ı kept
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // final sigma
      {"\xCE\xA3\xCE\x91\xCE\xA3 \xCE\xA3\xCE\xA4\xCE\x9F", "\xCF\x83\xCE\xB1\xCF\x82 \xCF\x83\xcf\x84\xce\xbf"},
      {"\xE6\x9D\xB1\xE4\xBA\xAC\xEF\xBC\xA1\xEF\xBC\xA2", "\xE6\x9D\xB1\xE4\xBA\xAC\xEF\xBD\x81\xEF\xBD\x82"},  // 東京ＡＢ
      {"A\xFF\xC3\x89\xE6\x9DZ", "a\xFF\xC3\xA9\xE6\x9Dz"},  // ill-formed bytes pass through
      {"\xC8\xBA\xC8\xBA\xC8\xBA", "\xE2\xB1\xA5\xE2\xB1\xA5\xE2\xB1\xA5"},  // Ⱥ grows to three bytes
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower_full(c.in), c.out) << c.in;
}

// Pure ASCII texts take a path of their own; a non-ASCII tail sends the same
// character through ICU, and both must agree on every ASCII byte.
TEST(Unicode, FullLowerCasingAsciiFastPathAgreesWithIcu) {
  using gtfs_platform::to_lower_full;
  for (int b = 0; b < 0x80; ++b) {
    const std::string ascii(1, static_cast<char>(b));
    EXPECT_EQ(to_lower_full(ascii + "\xC3\x89"), to_lower_full(ascii) + "\xC3\xA9") << b;
  }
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
