#pragma once
// The one way the cross-reference stage and the checks it calls make notices.
#include <cstdint>
#include <optional>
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

}  // namespace gtfs_pipeline::k4_cross_ref
