#pragma once
// The number syntaxes of feed cells. Each reads the whole text as written:
// no white space, no thousands separators, no hexadecimal.
#include <cstdint>
#include <optional>
#include <string_view>

#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/parsers/field_parsers_outcome.hpp"

namespace gtfs_pipeline::k2::common {

// Unsigned integer: an optional "+", then one or more ASCII digits, value
// 0..4294967295. "-0", "+", "", " 1" and "1.0" give nothing.
std::optional<std::uint32_t> parse_unsigned_integer(std::string_view text);

// Signed integer: an optional "+" or "-", then one or more ASCII digits, value
// within signed 32 bits.
std::optional<std::int32_t> parse_signed_integer(std::string_view text);

// Decimal number: an optional sign, then digits with at most one "." and a
// digit on at least one side of it ("1", "1.", ".5"), with an optional exponent
// ("e"/"E", optional sign, digits); or inf, infinity or nan in any case.
// Correctly rounded to the nearest double; overflows to an infinity and
// underflows to a (signed) zero. Callers that need a finite value check.
std::optional<double> parse_decimal_number(std::string_view text);

// Cell parser of an unsigned 32-bit integer column (parse_unsigned_integer on
// the cell as written; see field_parsers_dates.hpp for the two forms).
//   "'{column}' için u32 bekleniyor, alınan: {raw}"
ParseOutcome<std::uint32_t> parse_u32(const RowMap& row, std::string_view column);
ParseOutcome<std::uint32_t> parse_u32_cell(std::string_view column,
                                           std::optional<std::string_view> cell);

// Cell parser of a decimal column that must be finite (parse_decimal_number
// on the cell as written; infinities, NaN and literals beyond the double
// range are errors).
//   "'{column}' için sonlu bir f64 bekleniyor, alınan: {raw}"
ParseOutcome<double> parse_finite_f64(const RowMap& row, std::string_view column);
ParseOutcome<double> parse_finite_f64_cell(std::string_view column,
                                           std::optional<std::string_view> cell);

}  // namespace gtfs_pipeline::k2::common
