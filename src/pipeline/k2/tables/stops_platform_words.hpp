#pragma once
// The words that name a platform or track in several languages, which a
// platform_code should not repeat.
#include <string_view>

namespace gtfs_pipeline::k2::stops {

// Whether the text, lower-cased with the full Unicode mapping and cut into
// words at every character that is neither alphabetic nor numeric, has a
// word that is exactly one of the platform words ("Gleis 5", "Platform-3";
// not "Track5" or "Platforms").
bool has_platform_word(std::string_view text);

}  // namespace gtfs_pipeline::k2::stops
