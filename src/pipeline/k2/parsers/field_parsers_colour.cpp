/*
 * Computes the WCAG 2.x relative luminance of an "RRGGBB" colour: each hex pair goes through
 * linear_channel and the three results are weighted and summed. wcag_contrast_ratio takes the
 * luminance of both colours and divides lighter by darker, with the flare term added to each.
 */
#include "pipeline/k2/parsers/field_parsers_colour.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ascii.hpp"

namespace gtfs_pipeline::k2::common {
namespace {

constexpr std::size_t kColourDigits = 6;  // RRGGBB
constexpr double kChannelMax = 255.0;
// sRGB linearisation as written in WCAG 2.x.
constexpr double kLinearThreshold = 0.03928;
constexpr double kLinearDivisor = 12.92;
constexpr double kGammaOffset = 0.055;
constexpr double kGammaScale = 1.055;
constexpr double kGammaExponent = 2.4;
constexpr double kRedWeight = 0.2126;
constexpr double kGreenWeight = 0.7152;
constexpr double kBlueWeight = 0.0722;
constexpr double kFlare = 0.05;  // added to both luminances of a contrast ratio

// The caller has already checked both characters as hex digits. For example, "80" gives 128/255 ≈
// 0.502, which is above the threshold, so the result is ((0.502+0.055)/1.055)^2.4 ≈ 0.216.
double linear_channel(std::string_view two_hex) {
  const unsigned byte =
      gtfs_platform::hex_digit_value(two_hex[0]) * 16 + gtfs_platform::hex_digit_value(two_hex[1]);
  const double c = byte / kChannelMax;
  if (c <= kLinearThreshold) return c / kLinearDivisor;
  return std::pow((c + kGammaOffset) / kGammaScale, kGammaExponent);
}

}  // namespace

std::optional<double> luminance(std::string_view colour) {
  // Only the first six characters are read, and anything after them is ignored.
  if (colour.size() < kColourDigits) return std::nullopt;
  for (std::size_t i = 0; i < kColourDigits; ++i) {
    if (!gtfs_platform::is_ascii_hex_digit(colour[i])) return std::nullopt;
  }
  const double r = linear_channel(colour.substr(0, 2));
  const double g = linear_channel(colour.substr(2, 2));
  const double b = linear_channel(colour.substr(4, 2));
  return kRedWeight * r + kGreenWeight * g + kBlueWeight * b;
}

std::optional<double> wcag_contrast_ratio(std::string_view a, std::string_view b) {
  const auto la = luminance(a);
  const auto lb = luminance(b);
  if (!la || !lb) return std::nullopt;
  // White (luminance 1.0) against black (0.0) gives 1.05/0.05 = 21, the highest possible ratio.
  return (std::max(*la, *lb) + kFlare) / (std::min(*la, *lb) + kFlare);
}

}  // namespace gtfs_pipeline::k2::common
