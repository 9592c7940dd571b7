#pragma once
// Sort fields that order texts as their bytes do, so that a sort compares
// numbers instead of reading the texts again at every comparison.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/notice.hpp"

namespace gtfs_pipeline::dedup {

// Per notice, fields that order the member's texts (an absent text counts
// as empty) as their bytes do: the first 8 bytes as a big-endian number, the
// length or 9 for a longer text, and, when the list has longer texts, a
// longer text's rank among the distinct longer texts (0 for the others).
// Only the longer texts are looked up.
// One text member of a notice, absent or as a view.
using TextOf = std::optional<std::string_view> (*)(const gtfs_core::Notice&);

std::vector<std::vector<std::uint64_t>> text_order(const std::vector<gtfs_core::Notice>& notices,
                                                   TextOf text_of);

}  // namespace gtfs_pipeline::dedup
