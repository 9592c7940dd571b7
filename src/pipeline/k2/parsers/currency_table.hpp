#pragma once
// ISO 4217 currency codes with their minor-unit digits, sorted by code in
// byte order for binary search.
#include <cstdint>
#include <string_view>

namespace gtfs_pipeline::k2::common {

// Minor unit of the codes that have none (precious metals, bond units, XXX).
inline constexpr std::uint8_t kNoMinorUnit = 0xFF;

struct CurrencyEntry {
  std::string_view code;
  std::uint8_t minor_unit;  // kNoMinorUnit when the code has none
};

// The entry of the code exactly as given, or nullptr.
const CurrencyEntry* find_currency(std::string_view code);

}  // namespace gtfs_pipeline::k2::common
