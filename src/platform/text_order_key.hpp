#pragma once
// A number that orders texts as their bytes do whenever two numbers differ,
// so that a sort of many texts compares numbers and reads the texts only on a tie.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace gtfs_platform {

// The first 8 bytes as one big-endian number, zero-padded: a text that ends
// inside them reads as zeros there, below any byte of the other text that
// differs. Equal numbers say nothing: compare the texts then.
inline std::uint64_t leading_bytes_key(std::string_view text) {
  static_assert(std::endian::native == std::endian::little, "keys load little-endian words");
  std::uint64_t word = 0;
  if (!text.empty()) std::memcpy(&word, text.data(), std::min(text.size(), sizeof(word)));
  return __builtin_bswap64(word);
}

}  // namespace gtfs_platform
