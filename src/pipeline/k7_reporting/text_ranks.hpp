#pragma once
// Sort fields that order texts as their bytes do, so that a sort compares
// numbers instead of reading the texts again at every comparison.
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace gtfs_pipeline::dedup {

// Length field of a text longer than its 8-byte prefix.
inline constexpr std::uint64_t kLongText = sizeof(std::uint64_t) + 1;

// A text's first two fields: its first 8 bytes as a big-endian number, and
// its length, or kLongText for a longer text. Two texts with one prefix that
// both end inside it differ by trailing NULs only: the shorter comes first,
// and before any longer text.
std::pair<std::uint64_t, std::uint64_t> prefix_and_length(std::string_view text);

// The third field, needed only when some text is longer: per text, a longer
// text's rank among the distinct longer texts in byte order, 0 for the
// others; empty when no text is longer. `length` holds the texts' second
// fields. Only the longer texts are looked up.
std::vector<std::uint64_t> long_text_ranks(std::span<const std::string_view> texts,
                                           std::span<const std::uint64_t> length);

}  // namespace gtfs_pipeline::dedup
