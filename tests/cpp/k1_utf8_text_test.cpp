#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/k1_parse/csv/utf8_text.hpp"

namespace {

using namespace gtfs_pipeline::k1_parse;

TEST(K1Utf8Text, Validity) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"plain ascii text, longer than one word", true},
      {"ş漢\xF0\x9F\x9A\x8C", true},
      {"\xEF\xBF\xBD", true},
      {"\xC0\x80", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"abcdefgh\xFF", false},
      {"\xE2\x82", false},  // incomplete at the end
      {"\x80\x80\x80\x80"
       "abc",
       false},  // continuation bytes without a lead byte
      {"ab\xE2\x82\xAC\xE2\x82\xAC"
       "cd\xE2\x82",
       false},  // incomplete after whole ones
  };
  for (const auto& [bytes, valid] : cases) {
    EXPECT_EQ(is_valid_utf8(bytes), valid) << bytes;
    // Checked in parts, wherever the cuts fall among the sequences.
    for (std::size_t parts = 2; parts <= 8; ++parts)
      EXPECT_EQ(is_valid_utf8_in_parts(bytes, parts), valid) << bytes << " " << parts;
  }
}

TEST(K1Utf8Text, TruncatesOnlyAnIncompleteFinalSequence) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ab\xE2\x82", "ab"},
      {"ab\xF0\x9F\x9A", "ab"},
      {"ab\xC3", "ab"},
      {"ab\xE2\x82\xAC", "ab\xE2\x82\xAC"},  // complete
      {"ab\xE0\x80", "ab\xE0\x80"},          // cannot become valid
      {"\xFF"
       "ab\xE2\x82",
       "\xFF"
       "ab\xE2\x82"},  // invalid before the end
      {"ab\xF5", "ab\xF5"},
  };
  for (auto [in, out] : cases) {
    truncate_to_utf8_boundary(in);
    EXPECT_EQ(in, out);
  }
}

}  // namespace
