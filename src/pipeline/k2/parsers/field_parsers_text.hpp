#pragma once
// Plausibility checks of contact and language fields. All test the text as
// given unless said otherwise.
#include <string_view>

namespace gtfs_pipeline::k2::common {

// One "@"; local part 1..64 bytes of atext or non-ASCII characters in
// non-empty dot-separated pieces; domain 1..255 bytes of at least two labels
// (1..63 bytes of Unicode letters, digits and inner "-"), the last of at
// least 2 letters; no control character or white space anywhere.
bool looks_like_email(std::string_view text);

// After trimming: ASCII letters, digits, space and ( ) + - . only; at least
// one digit and five letters and digits; letter-only groups only at the end,
// all in capitals when there are two or more.
bool looks_like_phone(std::string_view text);

// Well-formed BCP 47 language tag (syntax only, no subtag registry).
bool looks_like_bcp47(std::string_view text);

// A well-formed tag whose primary subtag is "ja" in any case.
bool is_japanese_language_tag(std::string_view text);

}  // namespace gtfs_pipeline::k2::common
