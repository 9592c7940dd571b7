#pragma once
// ISO 4217 currency codes and their minor units (178 codes).
#include <cstdint>
#include <optional>
#include <string_view>

namespace gtfs_pipeline::k2::common {

// The code exactly as given (untrimmed, case-sensitive) is a known currency,
// codes without a minor unit included.
bool is_iso4217(std::string_view code);

// Minor-unit digits of the code after trimming white space; nothing for an
// unknown code and for codes without a minor unit (XAU, XXX, ...).
std::optional<std::uint8_t> iso4217_minor_unit(std::string_view code);

// Whether the amount is written with exactly the currency's number of
// decimals (an exponent after the fraction counts with it). Every case that
// cannot be judged counts as true: empty amount, currency not 3 bytes,
// amount not a decimal number, no known minor unit.
bool amount_has_iso4217_decimals(std::string_view amount, std::string_view currency);

}  // namespace gtfs_pipeline::k2::common
