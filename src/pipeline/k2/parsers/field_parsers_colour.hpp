#pragma once
// WCAG 2.x relative luminance and contrast ratio of route colours.
#include <optional>
#include <string_view>

namespace gtfs_pipeline::k2::common {

// Relative luminance of a colour "RRGGBB"; nothing when one of the first six
// characters is not a hexadecimal digit (or the text is shorter).
std::optional<double> luminance(std::string_view colour);

// (lighter + 0.05) / (darker + 0.05), 1 to 21, in either argument order;
// nothing when either colour has no luminance.
std::optional<double> wcag_contrast_ratio(std::string_view a, std::string_view b);

}  // namespace gtfs_pipeline::k2::common
