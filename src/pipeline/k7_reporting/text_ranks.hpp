#pragma once
// Ranks of texts in byte order, so that a sort compares numbers instead of
// reading the texts again at every comparison.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/notice.hpp"

namespace gtfs_pipeline::dedup {

// Per notice, the rank of the member's text (an absent text counts as empty)
// among the distinct texts of the list in byte order; equal texts share a rank.
std::vector<std::uint32_t> rank_texts(const std::vector<gtfs_core::Notice>& notices,
                                      std::optional<std::string> gtfs_core::Notice::*member);

// Sort fields that order the member's texts (an absent text counts as empty)
// as their bytes do. When no text is longer than 8 bytes they are its first
// 8 bytes as a big-endian number and its length, which need no lookup;
// otherwise the rank of rank_texts alone.
std::vector<std::vector<std::uint64_t>> text_order(
    const std::vector<gtfs_core::Notice>& notices,
    std::optional<std::string> gtfs_core::Notice::*member);

}  // namespace gtfs_pipeline::dedup
