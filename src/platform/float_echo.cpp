// Settings-error echo form of a float: the shortest round-trip digits, written
// positionally with at least one fractional digit while the number has at most
// 16 integer digits and no more than 5 leading fractional zeros, otherwise as
// d.ddde±x without a plus sign (1.5, 180.0, 0.0001, 1e-7, 1e100).
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/float_format.hpp"

namespace gtfs_platform {
namespace {

// Positional form while the first digit's decimal place (1 = units) is at most this.
constexpr int kEchoMaxIntegerDigits = 16;
// Positional form while the first digit's decimal place is above this.
constexpr int kEchoMinPlace = -5;
// Enough for any double in std::chars_format::scientific.
constexpr std::size_t kEchoBufferSize = 64;

}  // namespace

std::string format_echo_float(double v) {
  if (!std::isfinite(v)) return "null";
  std::string out;
  if (std::signbit(v)) out += '-';
  if (v == 0.0) return out + "0.0";
  char buf[kEchoBufferSize];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t e_pos = text.find('e');
  std::string digits;
  for (std::size_t i = 0; i < e_pos; ++i)
    if (text[i] != '.') digits += text[i];
  const char* exp_begin = text.data() + e_pos + 1;
  if (*exp_begin == '+') ++exp_begin;
  int exponent = 0;
  std::from_chars(exp_begin, text.data() + text.size(), exponent);

  const int count = static_cast<int>(digits.size());
  const int place = exponent + 1;  // decimal place of the first digit
  if (place >= count && place <= kEchoMaxIntegerDigits) {
    out += digits;
    out.append(static_cast<std::size_t>(place - count), '0');
    out += ".0";
  } else if (place > 0 && place <= kEchoMaxIntegerDigits) {
    out.append(digits, 0, static_cast<std::size_t>(place));
    out += '.';
    out.append(digits, static_cast<std::size_t>(place));
  } else if (place > kEchoMinPlace && place <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-place), '0');
    out += digits;
  } else {
    out += digits[0];
    if (count > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(exponent);
  }
  return out;
}

}  // namespace gtfs_platform
