#pragma once
// The outcome's UTF-8 text measured, then placed as characters of a fixed
// width (one, two or four bytes), the form of a Python string.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace gtfs_core::result_text {

// Characters of UTF-8 text and the widest of their lead bytes, counted from
// the lead bytes alone (the text is checked when it is placed).
struct TextShape {
  std::size_t length = 0;
  unsigned char widest_lead = 0;
};

void measure(std::string_view text, TextShape& shape);
void add(TextShape& shape, const TextShape& more);

// The largest character a string needs room for, which fixes its width:
// 0x7F (ASCII), 0xFF (one byte), 0xFFFF (two bytes) or 0x10FFFF (four).
std::uint32_t max_char_of(unsigned char widest_lead);

// Writes the characters of `text` to `out` as units of `width` bytes (1, 2 or
// 4), at most `room` of them. Gives their number, or nothing when the text is
// not strict UTF-8 (no overlong forms, surrogates or values above U+10FFFF,
// no sequence cut short), a character is too wide for the width, or the
// characters overrun the room.
std::optional<std::size_t> place_utf8(std::string_view text, void* out, unsigned width,
                                      std::size_t room);

}  // namespace gtfs_core::result_text
