#include "core/result_text.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

using namespace gtfs_core::result_text;

namespace {

// The text placed at the width, as code points; nothing when refused.
std::optional<std::vector<std::uint32_t>> placed(std::string_view text, unsigned width,
                                                 std::size_t room) {
  std::vector<std::uint32_t> out(room);
  std::vector<unsigned char> buffer(room * width + 1);
  const auto n = place_utf8(text, buffer.data(), width, room);
  if (!n) return std::nullopt;
  out.resize(*n);
  for (std::size_t i = 0; i < *n; ++i) {
    std::uint32_t c = 0;
    for (unsigned b = 0; b < width; ++b) c |= std::uint32_t{buffer[i * width + b]} << (8 * b);
    out[i] = c;
  }
  return out;
}

TEST(ResultText, MeasuresCharactersAndTheWidestLead) {
  struct Case {
    std::string_view text;
    std::size_t length;
    std::uint32_t max_char;
  };
  const std::vector<Case> cases = {
      {"", 0, 0x7F},
      {"plain ascii text longer than a word", 35, 0x7F},
      {"caf\xc3\xa9", 4, 0xFF},
      {"\xc4\xb0stanbul", 8, 0xFFFF},  // U+0130 needs two bytes
      {"\xe6\x9d\xb1\xe4\xba\xac", 2, 0xFFFF},
      {"ok \xf0\x9f\x98\x80 then more ascii", 20, 0x10FFFF},
  };
  for (const auto& c : cases) {
    TextShape shape;
    measure(c.text, shape);
    EXPECT_EQ(shape.length, c.length) << c.text;
    EXPECT_EQ(max_char_of(shape.widest_lead), c.max_char) << c.text;
  }
  TextShape joined;
  measure("ab\xc3\xa9", joined);
  add(joined, TextShape{.length = 3, .widest_lead = 0xF0});
  EXPECT_EQ(joined.length, 6u);
  EXPECT_EQ(max_char_of(joined.widest_lead), 0x10FFFFu);
}

TEST(ResultText, PlacesValidTextAtEveryWidth) {
  using Points = std::vector<std::uint32_t>;
  EXPECT_EQ(placed("a\"b\\c0123456789", 1, 15), Points({'a', '"', 'b', '\\', 'c', '0', '1', '2',
                                                        '3', '4', '5', '6', '7', '8', '9'}));
  EXPECT_EQ(placed("caf\xc3\xa9!", 1, 5), Points({'c', 'a', 'f', 0xE9, '!'}));
  EXPECT_EQ(placed("\xc3\xa9\xe6\x9d\xb1x", 2, 3), Points({0xE9, 0x6771, 'x'}));
  EXPECT_EQ(placed("\xef\xbf\xbf\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", 4, 3),
            Points({0xFFFF, 0x1F600, 0x10FFFF}));
  EXPECT_EQ(placed("", 2, 0), Points());
}

TEST(ResultText, RefusesMalformedTooWideOrOverrunningText) {
  struct Case {
    std::string_view text;
    unsigned width;
    std::size_t room;
  };
  const std::vector<Case> cases = {
      {"\x80", 4, 4},                  // continuation without a lead
      {"\xc0\x80", 4, 4},              // overlong NUL
      {"\xc1\xbf", 4, 4},              // overlong
      {"\xe0\x9f\xbf", 4, 4},          // overlong three-byte form
      {"\xed\xa0\x80", 4, 4},          // surrogate
      {"\xf0\x8f\xbf\xbf", 4, 4},      // overlong four-byte form
      {"\xf4\x90\x80\x80", 4, 4},      // above U+10FFFF
      {"\xf5\x80\x80\x80", 4, 4},      // lead never used
      {"ab\xe6\x9d", 4, 4},            // cut short at the end
      {"\xe6x\xb1", 4, 4},             // not a continuation
      {"\xc4\xb0", 1, 4},              // U+0130 wider than one byte
      {"\xf0\x9f\x98\x80", 2, 4},      // U+1F600 wider than two bytes
      {"abcdefghijk", 1, 10},          // one character past the room
      {"abc\xc3\xa9", 1, 3},           // the last character past the room
  };
  for (const auto& c : cases) EXPECT_EQ(placed(c.text, c.width, c.room), std::nullopt) << c.text;
}

}  // namespace
