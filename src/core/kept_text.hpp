#pragma once
// How much of a text taken from the feed a finding keeps: the first
// kKeptTextChars characters, so that one huge cell cannot turn a small
// archive into gigabytes of output. Real values are far shorter.
#include <cstddef>
#include <string>
#include <string_view>

namespace gtfs_core::notice {

// Characters kept of a feed text in a notice; also the bytes kept of the
// head of a large file.
inline constexpr std::size_t kKeptTextChars = 8'192;

// The first kKeptTextChars characters of the text (UTF-8: a character starts
// at every byte that is not a continuation byte), without any marker; the
// whole text when it is not longer.
std::string_view kept_text(std::string_view text);

// Cuts the text in place to kept_text; true when it was longer.
bool keep_text(std::string& text);

}  // namespace gtfs_core::notice
