#pragma once
// URL plausibility checks of the per-file stage (agency, stops, routes,
// feed_info, attributions, booking rules, fares v2, GTFS-JP offices).
#include <string_view>

namespace gtfs_pipeline::k2::common {

// No control character (U+0000-U+001F, U+007F-U+009F), none of the characters
// space " < > \ ^ ` { | }, and every "%" followed by two hex digits.
bool url_escaping_ok(std::string_view text);

// An http or https URL as written (untrimmed): at least 7 bytes, an
// "http://" or "https://" prefix in any case, clean escaping, a valid
// absolute URL, and a host that is not the bare word http or https.
bool looks_like_url(std::string_view text);

}  // namespace gtfs_pipeline::k2::common
