#pragma once
// Percent-encoding and -decoding of URL components.
//
// Encoding works byte by byte on valid UTF-8: every byte of a non-ASCII
// character belongs to every encode set, so encoding its bytes one at a time
// gives the same text as encoding the character.
#include <cstdint>
#include <string>
#include <string_view>

namespace gtfs_platform {

enum class PercentEncodeSet : std::uint8_t {
  C0Control,     // C0 controls and everything above '~'
  Fragment,      // C0Control + space " < > `
  Query,         // C0Control + space " # < >
  SpecialQuery,  // Query + '
  Path,          // Query + ? ` { }  ("^" stays, as browsers keep it)
  Userinfo,      // Path + / : ; = @ [ \ ] ^ |
};

bool in_percent_encode_set(unsigned char b, PercentEncodeSet set);

// Appends b, as "%XX" (upper-case hex) when it belongs to the set.
void append_percent_encoded(std::string& out, unsigned char b, PercentEncodeSet set);

// Replaces every "%" followed by two hex digits by the byte they name; any
// other "%" stays as it is.
std::string percent_decode(std::string_view s);

}  // namespace gtfs_platform
