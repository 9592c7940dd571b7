/*
 * Walks the numeric field table in order and reports the first value outside its inclusive bounds.
 * U32 bounds are shown as integers, and F64 values and bounds go through format_text_float.
 */
#include "config/validate_ranges.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "config/settings_fields.hpp"
#include "platform/float_format.hpp"

namespace gtfs_config {

std::optional<std::string> validate_ranges(const ValidatorConfig& config) {
  static constexpr std::string_view kTemplate = "'{}' aralık dışı: {} (beklenen {}-{})";
  for (const NumericField& f : numeric_fields()) {
    if (f.kind == NumericKind::U32) {
      const std::uint32_t v = config.*f.u32;
      const auto low = static_cast<std::uint32_t>(f.low);
      const auto high = static_cast<std::uint32_t>(f.high);
      if (v < low || v > high) return fmt::format(kTemplate, f.key, v, low, high);
    } else {
      const double v = config.*f.f64;
      // Written as a negated conjunction so that a NaN, which fails both comparisons, is reported
      // as out of range.
      if (!(v >= f.low && v <= f.high)) {
        using gtfs_platform::format_text_float;
        return fmt::format(kTemplate, f.key, format_text_float(v), format_text_float(f.low),
                           format_text_float(f.high));
      }
    }
  }
  return std::nullopt;
}

}  // namespace gtfs_config
