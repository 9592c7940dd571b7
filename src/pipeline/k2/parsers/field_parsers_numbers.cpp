#include "pipeline/k2/parsers/field_parsers_numbers.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "platform/ascii.hpp"

namespace gtfs_pipeline::k2::common {
namespace {

using gtfs_platform::is_ascii_digit;

constexpr std::uint64_t kDecimalBase = 10;
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kI32MaxMagnitude = static_cast<std::uint64_t>(1) << 31;  // |INT32_MIN|

// Reads one or more ASCII digits (the whole text) into a value no larger than
// `limit`; nothing on another character, an empty text or a larger value.
std::optional<std::uint64_t> read_digits(std::string_view digits, std::uint64_t limit) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * kDecimalBase + static_cast<std::uint64_t>(c - '0');
    if (value > limit) return std::nullopt;
  }
  return value;
}

// Length of the run of ASCII digits at text[pos].
std::size_t digit_run(std::string_view text, std::size_t pos) {
  std::size_t n = 0;
  while (pos + n < text.size() && is_ascii_digit(text[pos + n])) ++n;
  return n;
}

bool is_special_word(std::string_view word) {
  return gtfs_platform::ascii_iequals(word, "inf") ||
         gtfs_platform::ascii_iequals(word, "infinity") ||
         gtfs_platform::ascii_iequals(word, "nan");
}

// Mantissa syntax check of an unsigned body; sets `magnitude_at_least_one`
// when the value is 1 or more in absolute terms (the first significant digit
// lies at a non-negative power of ten), which tells overflow from underflow.
bool check_mantissa(std::string_view body, bool& magnitude_at_least_one) {
  std::size_t pos = 0;
  const std::size_t int_len = digit_run(body, pos);
  pos += int_len;
  std::size_t frac_len = 0;
  std::size_t frac_start = pos;
  if (pos < body.size() && body[pos] == '.') {
    frac_start = pos + 1;
    frac_len = digit_run(body, frac_start);
    pos = frac_start + frac_len;
  }
  if (int_len + frac_len == 0) return false;
  // Decimal exponent of the first significant digit, before the exponent part.
  std::int64_t lead = 0;
  bool nonzero = false;
  for (std::size_t i = 0; i < int_len; ++i) {
    if (body[i] != '0') {
      lead = static_cast<std::int64_t>(int_len - i) - 1;
      nonzero = true;
      break;
    }
  }
  if (!nonzero) {
    for (std::size_t i = 0; i < frac_len; ++i) {
      if (body[frac_start + i] != '0') {
        lead = -static_cast<std::int64_t>(i) - 1;
        nonzero = true;
        break;
      }
    }
  }
  std::int64_t exponent = 0;
  if (pos < body.size()) {
    if (body[pos] != 'e' && body[pos] != 'E') return false;
    ++pos;
    bool negative = false;
    if (pos < body.size() && (body[pos] == '+' || body[pos] == '-')) {
      negative = body[pos] == '-';
      ++pos;
    }
    const std::size_t exp_len = digit_run(body, pos);
    if (exp_len == 0 || pos + exp_len != body.size()) return false;
    // Saturate: only the sign of lead + exponent matters here.
    constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;
    for (std::size_t i = 0; i < exp_len && exponent < kExponentCap; ++i) {
      exponent = exponent * static_cast<std::int64_t>(kDecimalBase) + (body[pos + i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  magnitude_at_least_one = nonzero && lead + exponent >= 0;
  return true;
}

// Largest integer below which every integer is exact in a double.
constexpr std::uint64_t kExactIntegerLimit = std::uint64_t{1} << 53;
// Digits a u64 surely holds.
constexpr std::size_t kMaxPlainDigits = 19;
// Powers of ten that are exact in a double.
constexpr std::array<double, 23> kExactPowersOfTen = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common unsigned body "123" or "12.345": when its digits read as one
// integer are exact in a double and so is the power of ten of its fraction,
// the one division rounds once, to the value the full reader gives. Nothing
// for any other text, which the full reader then takes.
std::optional<double> plain_decimal(std::string_view body) {
  const char* p = body.data();
  const char* const end = p + body.size();
  std::uint64_t digits = 0;  // wraps on too many digits, which are then refused
  const auto take_digits = [&] {
    const char* from = p;
    for (; p != end && is_ascii_digit(*p); ++p)
      digits = digits * kDecimalBase + static_cast<std::uint64_t>(*p - '0');
    return static_cast<std::size_t>(p - from);
  };
  const std::size_t int_len = take_digits();
  if (int_len == 0) return std::nullopt;
  std::size_t frac_len = 0;
  if (p != end) {
    if (*p != '.') return std::nullopt;
    ++p;
    frac_len = take_digits();
    if (frac_len == 0 || p != end) return std::nullopt;
  }
  if (int_len + frac_len > kMaxPlainDigits || frac_len >= kExactPowersOfTen.size() ||
      digits > kExactIntegerLimit)
    return std::nullopt;
  return static_cast<double>(digits) / kExactPowersOfTen[frac_len];
}

}  // namespace

std::optional<std::uint32_t> parse_unsigned_integer(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto value = read_digits(text, kU32Max);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::optional<std::int32_t> parse_signed_integer(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::uint64_t limit = negative ? kI32MaxMagnitude : kI32MaxMagnitude - 1;
  const auto magnitude = read_digits(text, limit);
  if (!magnitude) return std::nullopt;
  const auto signed_magnitude = static_cast<std::int64_t>(*magnitude);
  return static_cast<std::int32_t>(negative ? -signed_magnitude : signed_magnitude);
}

std::optional<double> parse_decimal_number(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  const double sign = negative ? -1.0 : 1.0;
  if (const auto plain = plain_decimal(body)) return std::copysign(*plain, sign);
  if (is_special_word(body)) {
    const bool is_nan = gtfs_platform::ascii_iequals(body, "nan");
    const double magnitude =
        is_nan ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    return std::copysign(magnitude, sign);
  }
  bool at_least_one = false;
  if (!check_mantissa(body, at_least_one)) return std::nullopt;
  double value = 0.0;
  const auto [ptr, ec] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    value = at_least_one ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return std::copysign(value, sign);
}

ParseOutcome<std::uint32_t> parse_u32(const RowMap& row, std::string_view column) {
  return parse_u32_cell(column, get_lexical_field(row, column));
}

ParseOutcome<std::uint32_t> parse_u32_cell(std::string_view column,
                                           std::optional<std::string_view> cell) {
  if (!cell) return ParseOutcome<std::uint32_t>::none();
  if (const auto value = parse_unsigned_integer(*cell)) {
    return ParseOutcome<std::uint32_t>::ok(*value);
  }
  return ParseOutcome<std::uint32_t>::fail(
      fmt::format("'{}' için u32 bekleniyor, alınan: {}", column, *cell));
}

ParseOutcome<double> parse_finite_f64(const RowMap& row, std::string_view column) {
  return parse_finite_f64_cell(column, get_lexical_field(row, column));
}

ParseOutcome<double> parse_finite_f64_cell(std::string_view column,
                                           std::optional<std::string_view> cell) {
  if (!cell) return ParseOutcome<double>::none();
  const auto value = parse_decimal_number(*cell);
  if (value && std::isfinite(*value)) return ParseOutcome<double>::ok(*value);
  return ParseOutcome<double>::fail(
      fmt::format("'{}' için sonlu bir f64 bekleniyor, alınan: {}", column, *cell));
}

}  // namespace gtfs_pipeline::k2::common
