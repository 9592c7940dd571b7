#include "platform/unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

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
      {"ÀÉÖ ß Ÿ", "àéö ß ÿ"},
      {"İzmir", "i\xCC\x87zmir"},  // İ lower-cases to two characters
      {"Iı É", "iı é"},             // root locale: I to i, dotless ı kept
      {"ΟΔΟΣ", "οδος"},             // final sigma
      {"ΣΑΣ ΣΤΟ", "σας στο"},
      {"ΑΣ.Β", "ασ.β"},  // a sigma before a case-ignorable and a letter is not final
      {"東京ＡＢ", "東京ａｂ"},
      {"A\xFF\xC3\x89\xE6\x9DZ", "a\xFF\xC3\xA9\xE6\x9Dz"},  // ill-formed bytes pass through
      {"ȺȺȺ", "ⱥⱥⱥ"},                                         // grows to three bytes each
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower_full(c.in), c.out) << c.in;
}

namespace {

std::string icu_lower(const std::string& s) {
  std::string out(s.size() * 3 + 8, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = icu::CaseMap::utf8ToLower("", 0, s.data(), static_cast<int32_t>(s.size()),
                                              out.data(), static_cast<int32_t>(out.size()),
                                              nullptr, status);
  EXPECT_TRUE(U_SUCCESS(status));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string utf8(char32_t c) {
  std::string out;
  gtfs_platform::append_utf8(out, c);
  return out;
}

bool is_scalar(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

}  // namespace

// Trimming decodes only bytes that can start white space; every character at
// either end must still be trimmed exactly when it is white space.
TEST(Unicode, TrimAgreesWithTheWhiteSpacePropertyOnEveryCharacter) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (!is_scalar(c)) continue;
    const std::string text = utf8(c) + "x" + utf8(c);
    const std::string expected = gtfs_platform::is_white_space(c) ? "x" : text;
    ASSERT_EQ(trim_white_space(text), expected) << std::hex << static_cast<unsigned>(c);
  }
}

// ASCII texts and texts of other characters take paths of their own beside
// ICU's text-wide mapping; every character, alone and after a letter, must
// come out as ICU lowers it.
TEST(Unicode, FullLowerCasingAgreesWithIcuOnEveryCharacter) {
  using gtfs_platform::to_lower_full;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (!is_scalar(c)) continue;
    const std::string alone = utf8(c);
    const std::string after_letter = "\xC3\x89" + alone;
    const auto code = static_cast<unsigned>(c);
    ASSERT_EQ(to_lower_full(alone), icu_lower(alone)) << std::hex << code;
    ASSERT_EQ(to_lower_full(after_letter), icu_lower(after_letter)) << std::hex << code;
  }
}

// ASCII answers without ICU; the rest must match ICU's properties.
TEST(Unicode, CharacterPropertiesAgreeWithIcuOnEveryCharacter) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const auto u = static_cast<UChar32>(c);
    const auto code = static_cast<unsigned>(c);
    const auto type = u_charType(u);
    const bool number =
        type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
    const bool alphabetic = u_hasBinaryProperty(u, UCHAR_ALPHABETIC) != 0;
    ASSERT_EQ(gtfs_platform::is_alphabetic(c), alphabetic) << code;
    ASSERT_EQ(gtfs_platform::is_uppercase(c), u_hasBinaryProperty(u, UCHAR_UPPERCASE) != 0) << code;
    ASSERT_EQ(gtfs_platform::is_lowercase(c), u_hasBinaryProperty(u, UCHAR_LOWERCASE) != 0) << code;
    ASSERT_EQ(gtfs_platform::is_alphanumeric(c), alphabetic || number) << code;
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
