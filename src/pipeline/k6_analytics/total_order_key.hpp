#pragma once
// Doubles as unsigned keys in their total order (std::strong_order): the
// bits of a positive value with the sign bit set, those of a negative value
// inverted. Sorting keys reads no floating-point comparison.
#include <bit>
#include <cstdint>

namespace gtfs_pipeline::k6_analytics {

inline std::uint64_t total_order_key(double value) {
  constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  return (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
}

}  // namespace gtfs_pipeline::k6_analytics
