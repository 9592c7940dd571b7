#pragma once
// The quoted form of a text: shows invisible and ambiguous characters. Used
// where findings and settings errors quote a raw value.
#include <string>
#include <string_view>

namespace gtfs_platform {

// The text between double quotes; backslash and double quote escaped with a
// backslash, TAB/CR/LF/NUL as \t \r \n \0, and every control, format,
// surrogate, private-use, unassigned or separator character (the ASCII space
// excepted) and every Grapheme_Extend character as \u{hex}.
std::string quoted_form(std::string_view text);

}  // namespace gtfs_platform
