/*
 * Measures UTF-8 text by counting bytes that are not continuation bytes and keeping the largest
 * non-ASCII byte seen; later it decodes the text strictly into fixed-width units. measure and add
 * build a TextShape, and max_char_of turns its widest lead into the largest character the text
 * needs. place_utf8 sends 1-, 2- or 4-byte units to place_as. Both passes skip ASCII runs eight
 * bytes at a time.
 */
#include "core/result_text.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace gtfs_core::result_text {
namespace {

// The top bit of each of eight bytes; any set bit in a loaded word means that word holds a
// non-ASCII byte.
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuationTag = 0x80;

bool is_continuation(unsigned char b) { return (b & kContinuationMask) == kContinuationTag; }

// Length of the ASCII prefix of [p, p + n), eight bytes at a time.
std::size_t ascii_prefix(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (std::uint64_t w; i + sizeof w <= n; i += sizeof w) {
    // memcpy loads the word without requiring p + i to be aligned.
    std::memcpy(&w, p + i, sizeof w);
    if ((w & kHighBits) != 0) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// One character of two to four bytes at p; its length, or 0 when the bytes
// are not a well-formed sequence. The second byte's range excludes overlong
// forms, surrogates and values above U+10FFFF.
std::size_t decode_sequence(const unsigned char* p, std::size_t avail, char32_t& c) {
  const unsigned char lead = p[0];
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  std::size_t len = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    c = lead & 0x0F;
    // E0 A0 80 decodes to 0x800, the smallest three-byte value; ED A0 80 would be 0xD800, a
    // surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // avail is checked before p[1] is read, so a sequence cut off at the end gives 0.
  if (avail < len || p[1] < low || p[1] > high) return 0;
  for (std::size_t j = 1; j < len; ++j) {
    if (!is_continuation(p[j])) return 0;
    c = c << 6 | (p[j] & 0x3F);
  }
  return len;
}

template <class Unit>
std::optional<std::size_t> place_as(std::string_view text, Unit* out, std::size_t room) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  std::size_t k = 0;
  while (i < n) {
    // Runs of ASCII, the bulk of the text, copied (or widened) whole.
    if (const std::size_t run = ascii_prefix(p + i, n - i); run > 0) {
      // room - k cannot wrap, because k never exceeds room.
      if (run > room - k) return std::nullopt;
      if constexpr (sizeof(Unit) == 1)
        std::memcpy(out + k, p + i, run);
      else
        std::copy(p + i, p + i + run, out + k);
      i += run;
      k += run;
      continue;
    }
    char32_t c = 0;
    const std::size_t len = decode_sequence(p + i, n - i, c);
    // A character beyond the unit rejects the whole text rather than being truncated; U+0100 fails
    // for one-byte units.
    if (len == 0 || c > std::numeric_limits<Unit>::max() || k == room) return std::nullopt;
    out[k++] = static_cast<Unit>(c);
    i += len;
  }
  return k;
}

}  // namespace

void measure(std::string_view text, TextShape& shape) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t run = ascii_prefix(p + i, text.size() - i);
    shape.length += run;
    i += run;
    if (i == text.size()) break;
    // A stray continuation byte adds nothing and a bad lead adds one; place_utf8 rejects such text
    // later.
    shape.length += !is_continuation(p[i]);
    shape.widest_lead = std::max(shape.widest_lead, p[i]);
    ++i;
  }
}

void add(TextShape& shape, const TextShape& more) {
  shape.length += more.length;
  shape.widest_lead = std::max(shape.widest_lead, more.widest_lead);
}

std::uint32_t max_char_of(unsigned char widest_lead) {
  if (widest_lead < 0x80) return 0x7F;
  // C2 and C3 start characters up to U+00FF, so é (C3 A9) gives 0xFF and fits one-byte units; C4
  // to EF need two bytes.
  if (widest_lead < 0xC4) return 0xFF;
  if (widest_lead < 0xF0) return 0xFFFF;
  return 0x10FFFF;
}

std::optional<std::size_t> place_utf8(std::string_view text, void* out, unsigned width,
                                      std::size_t room) {
  switch (width) {
    case 1:
      return place_as(text, static_cast<std::uint8_t*>(out), room);
    case 2:
      return place_as(text, static_cast<std::uint16_t*>(out), room);
    case 4:
      return place_as(text, static_cast<std::uint32_t*>(out), room);
    // Any other width gives nothing, the same as a failed placement.
    default:
      return std::nullopt;
  }
}

}  // namespace gtfs_core::result_text
