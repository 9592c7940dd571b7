#include "pipeline/k1_parse/csv/utf8_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/unicode.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::size_t kNotFound = std::string_view::npos;

// Position of the first byte that does not start a valid sequence, or npos.
std::size_t first_invalid(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (i + sizeof(std::uint64_t) <= s.size()) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, sizeof word);
      if ((word & kHighBits) == 0) {
        i += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    gtfs_platform::decode_utf8(s, i, len);
    if (len == 1) return i;  // only ASCII decodes to a single byte
    i += len;
  }
  return kNotFound;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte count of the sequence a lead byte starts; 0 for a byte that cannot
// lead one.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Allowed range of the byte after the lead byte.
bool valid_second_byte(unsigned char lead, unsigned char b) {
  switch (lead) {
    case 0xE0:
      return b >= 0xA0 && b <= 0xBF;
    case 0xED:
      return b >= 0x80 && b <= 0x9F;
    case 0xF0:
      return b >= 0x90 && b <= 0xBF;
    case 0xF4:
      return b >= 0x80 && b <= 0x8F;
    default:
      return b >= 0x80 && b <= 0xBF;
  }
}

// The bytes from `start` to the end are a proper prefix of a valid sequence.
bool is_incomplete_tail(std::string_view s, std::size_t start) {
  const auto lead = static_cast<unsigned char>(s[start]);
  const std::size_t need = sequence_length(lead);
  const std::size_t have = s.size() - start;
  if (need == 0 || have >= need) return false;
  for (std::size_t k = 1; k < have; ++k) {
    const auto b = static_cast<unsigned char>(s[start + k]);
    if (k == 1 ? !valid_second_byte(lead, b) : (b < 0x80 || b > 0xBF)) return false;
  }
  return true;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) { return first_invalid(bytes) == kNotFound; }

bool is_valid_utf8_in_parts(std::string_view bytes, std::size_t parts) {
  // Valid text starts a character at every byte that is not a continuation
  // byte, so cutting there keeps every part valid; and valid parts joined
  // are valid.
  std::vector<std::size_t> bounds{0};
  const std::size_t share = bytes.size() / std::max<std::size_t>(parts, 1);
  for (std::size_t k = 1; k < parts; ++k) {
    std::size_t cut = std::max(share * k, bounds.back());
    while (cut < bytes.size() && is_continuation(bytes[cut])) ++cut;
    if (cut > bounds.back() && cut < bytes.size()) bounds.push_back(cut);
  }
  bounds.push_back(bytes.size());
  std::vector<char> valid(bounds.size() - 1, 0);
  gtfs_platform::worker_pool::for_each_index(valid.size(), [&](std::size_t k) {
    valid[k] = is_valid_utf8(bytes.substr(bounds[k], bounds[k + 1] - bounds[k])) ? 1 : 0;
  });
  return std::all_of(valid.begin(), valid.end(), [](char v) { return v != 0; });
}

void truncate_to_utf8_boundary(std::string& bytes) {
  const std::size_t bad = first_invalid(bytes);
  if (bad != kNotFound && is_incomplete_tail(bytes, bad)) bytes.resize(bad);
}

}  // namespace gtfs_pipeline::k1_parse
