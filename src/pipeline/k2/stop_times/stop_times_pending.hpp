#pragma once
// Held-back findings of one rule of stop_times: reported one by one when
// there are few, else replaced by one feed-level summary. Past the limit only
// the count and the smallest trip ids are kept, so a finding repeated on
// every row costs no memory per row.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/notice.hpp"

namespace gtfs_pipeline::k2::stop_times {

// Held-back findings reported one by one; more give one summary.
inline constexpr std::size_t kMaxSingleFindings = 50;
// Trip ids a summary names as examples.
inline constexpr std::size_t kSummaryExampleTrips = 5;

struct HeldFindings {
  std::vector<gtfs_core::Notice> notices;  // all of them while count <= kMaxSingleFindings
  std::uint64_t count = 0;
  std::set<std::string> examples;  // once summarised: the smallest distinct entity ids
};

// Whether the findings already go into a summary (so a new one need not be
// built as a notice).
inline bool summarised(const HeldFindings& held) { return held.count >= kMaxSingleFindings; }

// Holds a finding made as a notice.
void hold(HeldFindings& held, gtfs_core::Notice&& notice);
// Holds a finding that was not built because the rule is summarised.
void hold_unbuilt(HeldFindings& held, std::optional<std::string_view> entity_id);
// Adds the findings of a later part of the file.
void merge_held(HeldFindings& acc, HeldFindings&& later);

// Moves the held notices to the end of `notices`, or appends one summary of
// rule `code` (numbered with `counter`) when there are more than
// kMaxSingleFindings. `held` is left empty.
void finalize_stm_pending(HeldFindings& held, std::vector<gtfs_core::Notice>& notices,
                          std::uint32_t& counter, std::string_view file, std::string_view code,
                          std::string_view field, std::string_view remediation,
                          std::string_view summary_text);

}  // namespace gtfs_pipeline::k2::stop_times
