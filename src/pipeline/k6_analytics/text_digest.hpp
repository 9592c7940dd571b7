#pragma once
// A fixed 64-bit digest (SipHash-1-3 with both keys 0) fed piece by piece, so
// that stop patterns and trip signatures can be compared by eight bytes with
// the same result in every process.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gtfs_pipeline::k6_analytics {

class TextDigest {
 public:
  void add(std::string_view bytes) {
    // As add_byte for each byte, a word's worth at a time.
    const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
      const std::uint64_t used = length_ % 8;
      const std::size_t take = std::min<std::size_t>(left, 8 - used);
      std::uint64_t part = 0;
      for (std::size_t k = 0; k < take; ++k) part |= std::uint64_t{next[k]} << (8 * k);
      tail_ |= part << (8 * used);
      length_ += take;
      next += take;
      left -= take;
      if (length_ % 8 == 0) {
        compress(tail_);
        tail_ = 0;
      }
    }
  }
  void add_byte(std::uint8_t byte) {
    tail_ |= std::uint64_t{byte} << (8 * (length_ % 8));
    ++length_;
    if (length_ % 8 == 0) {
      compress(tail_);
      tail_ = 0;
    }
  }
  void add_u32(std::uint32_t value) {
    // The four little-endian bytes at once while they fit the open word.
    const std::uint64_t used = length_ % 8;
    if (used > 4) {
      for (int i = 0; i < 4; ++i) add_byte(static_cast<std::uint8_t>(value >> (8 * i)));
      return;
    }
    tail_ |= std::uint64_t{value} << (8 * used);
    length_ += 4;
    if (length_ % 8 == 0) {
      compress(tail_);
      tail_ = 0;
    }
  }
  std::uint64_t finish() const {
    TextDigest copy = *this;
    copy.compress(copy.tail_ | (copy.length_ << 56));
    copy.v2_ ^= 0xff;
    for (int i = 0; i < 3; ++i) copy.round();
    return copy.v0_ ^ copy.v1_ ^ copy.v2_ ^ copy.v3_;
  }

 private:
  static constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
  void round() {
    v0_ += v1_;
    v1_ = rotl(v1_, 13) ^ v0_;
    v0_ = rotl(v0_, 32);
    v2_ += v3_;
    v3_ = rotl(v3_, 16) ^ v2_;
    v0_ += v3_;
    v3_ = rotl(v3_, 21) ^ v0_;
    v2_ += v1_;
    v1_ = rotl(v1_, 17) ^ v2_;
    v2_ = rotl(v2_, 32);
  }
  void compress(std::uint64_t m) {
    v3_ ^= m;
    round();
    v0_ ^= m;
  }

  // The initial state of SipHash for the key (0, 0).
  std::uint64_t v0_ = 0x736f6d6570736575ULL;
  std::uint64_t v1_ = 0x646f72616e646f6dULL;
  std::uint64_t v2_ = 0x6c7967656e657261ULL;
  std::uint64_t v3_ = 0x7465646279746573ULL;
  std::uint64_t tail_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace gtfs_pipeline::k6_analytics
