/*
 * Low-level ZIP helpers: little-endian field readers that index the span without bounds checks of
 * their own, so callers check ranges first. Alongside them are a backward search for the
 * end-of-central-directory signature and a UTF-8 repair that keeps valid sequences and turns each
 * invalid or truncated one into U+FFFD.
 */
#include "platform/zip_format.hpp"

#include "platform/unicode.hpp"

namespace gtfs_platform::zip_format {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::uint8_t kContinuationLow = 0x80;
constexpr std::uint8_t kContinuationHigh = 0xBF;

// Length of the sequence a lead byte starts (0 for a byte that cannot lead)
// and the allowed range of its second byte.
struct Lead {
  unsigned length;
  std::uint8_t second_low;
  std::uint8_t second_high;
};

// The second-byte ranges exclude overlong forms (after 0xE0 and 0xF0), UTF-16 surrogates (after
// 0xED) and code points above U+10FFFF (after 0xF4). Bytes 0xC0, 0xC1 and 0xF5 and above cannot
// lead a sequence.
Lead classify(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, kContinuationLow, kContinuationHigh};
  if (b == 0xE0) return {3, 0xA0, kContinuationHigh};
  if (b == 0xED) return {3, kContinuationLow, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, kContinuationLow, kContinuationHigh};
  if (b == 0xF0) return {4, 0x90, kContinuationHigh};
  if (b >= 0xF1 && b <= 0xF3) return {4, kContinuationLow, kContinuationHigh};
  if (b == 0xF4) return {4, kContinuationLow, 0x8F};
  return {0, 0, 0};
}

}  // namespace

// Precondition: at and the following bytes lie inside b.
std::uint16_t le16(std::span<const std::uint8_t> b, std::uint64_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::uint64_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint64_t le64(std::span<const std::uint8_t> b, std::uint64_t at) {
  return static_cast<std::uint64_t>(le32(b, at)) |
         (static_cast<std::uint64_t>(le32(b, at + 4)) << 32);
}

bool has_signature(std::span<const std::uint8_t> b, std::uint64_t at, std::uint32_t signature) {
  return fits(b.size(), at, kSignatureSize) && le32(b, at) == signature;
}

std::optional<std::uint64_t> find_eocd(std::span<const std::uint8_t> b) {
  const std::uint64_t n = b.size();
  if (n < kEocdSize) return std::nullopt;
  const std::uint64_t lowest = n > kEocdSearchWindow ? n - kEocdSearchWindow : 0;
  // Searches backward from the last place a whole record fits, going no further than the window,
  // so the match nearest the end wins. Stopping at lowest avoids an unsigned wrap below zero.
  for (std::uint64_t p = n - kEocdSize;; --p) {
    if (le32(b, p) == kEocdSignature) return p;
    if (p == lowest) break;
  }
  return std::nullopt;
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const Lead lead = classify(b);
    if (lead.length == 0) {
      append_utf8(out, kReplacement);
      ++i;
      continue;
    }
    // Accept the longest valid prefix; an incomplete one is one U+FFFD.
    unsigned got = 1;
    while (got < lead.length && i + got < bytes.size()) {
      const std::uint8_t c = bytes[i + got];
      const std::uint8_t lo = got == 1 ? lead.second_low : kContinuationLow;
      const std::uint8_t hi = got == 1 ? lead.second_high : kContinuationHigh;
      if (c < lo || c > hi) break;
      ++got;
    }
    if (got == lead.length) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), got);
    } else {
      append_utf8(out, kReplacement);
    }
    // Only the valid prefix is skipped, so the byte that broke the sequence is read again as a new
    // start. E2 82 41, for example, gives one U+FFFD followed by A.
    i += got;
  }
  return out;
}

}  // namespace gtfs_platform::zip_format
