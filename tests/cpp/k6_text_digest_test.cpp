// The fixed 64-bit digest of stop patterns and trip signatures. Expected
// values are CPython's bytes hash with PYTHONHASHSEED=0 (SipHash-1-3, keys 0).
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "pipeline/k6_analytics/text_digest.hpp"

namespace {

using gtfs_pipeline::k6_analytics::TextDigest;

std::uint64_t digest_of(std::string_view bytes) {
  TextDigest d;
  d.add(bytes);
  return d.finish();
}

TEST(TextDigest, SipHash13WithZeroKeys) {
  EXPECT_EQ(digest_of("a"), 0x407448d2b89b1813ULL);
  EXPECT_EQ(digest_of("abcdefgh"), 0x3f7b849c0b8e35eaULL);
  EXPECT_EQ(digest_of("0123456789abcdefXYZ"), 0x283e7687cd67183bULL);
  TextDigest pattern;  // stop ids each followed by 0xFF, fed piece by piece
  for (const auto stop : {"HARB", "MRKT"}) {
    pattern.add(stop);
    pattern.add_byte(0xFF);
  }
  EXPECT_EQ(pattern.finish(), 0x0f586bbb7d2730e0ULL);
}

TEST(TextDigest, A32BitValueIsItsFourLittleEndianBytesAtEveryOffset) {
  const std::string_view bytes = "0123456789abcdef";
  for (std::size_t offset = 0; offset <= 9; ++offset) {
    TextDigest d;
    d.add(bytes.substr(0, offset));
    d.add_u32(0x44434241);  // "ABCD"
    d.add("xyz");
    d.add_u32(0x48474645);  // "EFGH"
    const std::string expected = std::string(bytes.substr(0, offset)) + "ABCD" + "xyz" + "EFGH";
    EXPECT_EQ(d.finish(), digest_of(expected)) << "offset " << offset;
  }
}

}  // namespace
