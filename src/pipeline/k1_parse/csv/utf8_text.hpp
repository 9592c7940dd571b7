#pragma once
// UTF-8 validity of decoded file bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace gtfs_pipeline::k1_parse {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// is_valid_utf8, the bytes checked in about `parts` parts on the worker pool,
// each cut before a byte that starts a character.
bool is_valid_utf8_in_parts(std::string_view bytes, std::size_t parts);

// When the bytes are not valid UTF-8 only because they end inside a
// multi-byte sequence, drops that incomplete sequence; otherwise leaves them
// unchanged.
void truncate_to_utf8_boundary(std::string& bytes);

}  // namespace gtfs_pipeline::k1_parse
