#include "pipeline/k1_parse/checks/problem_bytes.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace gtfs_pipeline::k1_parse {
namespace {

// Bytes that can start a character the checks look for: C0 controls, DEL
// and the lead bytes of U+E000..U+FFFF.
constexpr std::array<bool, 256> kMaybeBadByte = [] {
  std::array<bool, 256> t{};
  for (int b = 0; b < 0x20; ++b) t[b] = true;
  t[0x7F] = true;
  t[0xEE] = true;
  t[0xEF] = true;
  return t;
}();

// Eight bytes at a time: whether any byte is below 0x20, is 0x7F, or is
// 0xEE or 0xEF (exact tests for the presence of such a byte).
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
constexpr bool has_zero_byte(std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; }
constexpr bool word_may_be_bad(std::uint64_t x) {
  const bool below_space = ((x - kOnes * 0x20) & ~x & kHighs) != 0;
  return below_space || has_zero_byte(x ^ (kOnes * 0x7F)) ||
         has_zero_byte((x | kOnes) ^ (kOnes * 0xEF));
}

// Sixteen bytes at a time: whether any byte is at most 0x1F, is 0x7F, or is
// 0xEE or 0xEF.
bool block_may_be_bad(const char* p) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i last_control = _mm_set1_epi8(0x1F);
  const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(x, last_control), last_control);
  const __m128i del = _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F));
  const __m128i lead = _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(1)),
                                      _mm_set1_epi8(static_cast<char>(0xEF)));
  return _mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(del, lead))) != 0;
}

bool may_hold_bad_bytes(std::string_view f) {
  constexpr std::size_t kBlock = sizeof(__m128i);
  std::size_t i = 0;
  for (; i + kBlock <= f.size(); i += kBlock)
    if (block_may_be_bad(f.data() + i)) return true;
  for (; i + sizeof(std::uint64_t) <= f.size(); i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, f.data() + i, sizeof word);
    if (word_may_be_bad(word)) return true;
  }
  for (; i < f.size(); ++i)
    if (kMaybeBadByte[static_cast<unsigned char>(f[i])]) return true;
  return false;
}

}  // namespace

std::optional<std::string_view> joined_text(std::span<const std::string_view> cells) {
  if (cells.empty()) return std::nullopt;
  for (std::size_t i = 1; i < cells.size(); ++i) {
    const char* end = cells[i - 1].data() + cells[i - 1].size();
    if (cells[i].data() != end && (cells[i].data() != end + 1 || *end != ',')) return std::nullopt;
  }
  const char* first = cells.front().data();
  const char* last = cells.back().data() + cells.back().size();
  return std::string_view(first, static_cast<std::size_t>(last - first));
}

bool may_hold_problem_bytes(std::span<const std::string_view> cells) {
  // A comma is no byte sought here, so joined cells are looked at as one text.
  if (const auto text = joined_text(cells)) return may_hold_bad_bytes(*text);
  for (const std::string_view c : cells)
    if (may_hold_bad_bytes(c)) return true;
  return false;
}

}  // namespace gtfs_pipeline::k1_parse
