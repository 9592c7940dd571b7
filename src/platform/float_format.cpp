// Result JSON form and text form of floats, both built from the shortest
// round-trip digits of std::to_chars.
#include "platform/float_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace gtfs_platform {
namespace {

// Decimal exponents (of the first significant digit) written positionally in
// the result JSON form; others use exponent notation.
constexpr int kJsonPositionalMinExponent = -5;
constexpr int kJsonPositionalMaxExponent = 15;
// Enough for any double in std::chars_format::scientific ("-d.<16 digits>e-308").
constexpr std::size_t kScientificBufferSize = 64;

// v = digits[0].digits[1..] x 10^exponent, digits without leading zeros
// (a single "0" for zero).
struct ShortestDecimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

template <typename T>
ShortestDecimal shortest_decimal(T v) {
  char buf[kScientificBufferSize];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  ShortestDecimal d;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    d.negative = true;
    ++i;
  }
  const std::size_t e = text.find('e', i);
  for (; i < e; ++i)
    if (text[i] != '.') d.digits += text[i];
  const char* exp_begin = text.data() + e + 1;
  if (*exp_begin == '+') ++exp_begin;
  std::from_chars(exp_begin, text.data() + text.size(), d.exponent);
  return d;
}

// Writes d without exponent; a whole number gets ".0" only when with_fraction.
void append_positional(std::string& out, const ShortestDecimal& d, bool with_fraction) {
  if (d.negative) out += '-';
  const auto count = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
    return;
  }
  const int int_digits = d.exponent + 1;
  if (count <= int_digits) {
    out += d.digits;
    out.append(static_cast<std::size_t>(int_digits - count), '0');
    if (with_fraction) out += ".0";
    return;
  }
  out.append(d.digits, 0, static_cast<std::size_t>(int_digits));
  out += '.';
  out.append(d.digits, static_cast<std::size_t>(int_digits));
}

void append_exponential(std::string& out, const ShortestDecimal& d) {
  if (d.negative) out += '-';
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  out += 'e';
  out += d.exponent < 0 ? '-' : '+';
  char buf[8];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::abs(d.exponent));
  out.append(buf, r.ptr);
}

template <typename T>
std::string text_float(T v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  std::string out;
  append_positional(out, shortest_decimal(v), false);
  return out;
}

}  // namespace

void append_json_float(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  const ShortestDecimal d = shortest_decimal(v);
  if (d.exponent >= kJsonPositionalMinExponent && d.exponent <= kJsonPositionalMaxExponent)
    append_positional(out, d, true);
  else
    append_exponential(out, d);
}

std::string format_text_float(double v) { return text_float(v); }

std::string format_text_float32(float v) { return text_float(v); }

}  // namespace gtfs_platform
