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

}  // namespace gtfs_pipeline::dedup
