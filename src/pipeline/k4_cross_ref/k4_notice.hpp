#pragma once
// The one way the cross-reference stage and the checks it calls make notices.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/notice.hpp"
#include "pipeline/common/notice_factory.hpp"

namespace gtfs_pipeline::k4_cross_ref {

inline constexpr notice_factory::Stage kK4Stage{.name = "K4", .tag = "k4"};

// True when some '|'-separated segment of the observed value carries white
// space at either end; empty segments never count.
bool is_whitespace_candidate(const std::optional<std::string>& observed);

// A notice of stage K4 numbered with ++counter, marked as a whitespace
// candidate when its observed value says so.
gtfs_core::Notice notice(std::uint32_t& counter, notice_factory::Finding finding);

// Renumbers notices numbered from a counter of their own as if that counter
// had started at `base`: the number ending each id grows by `base` (u32,
// wrapping as the counter does).
void shift_notice_numbers(std::span<gtfs_core::Notice> notices, std::uint32_t base);

}  // namespace gtfs_pipeline::k4_cross_ref
