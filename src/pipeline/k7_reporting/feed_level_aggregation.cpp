// Feed-level aggregation: the join-whitespace marks, then the steps of STM_036,
// DQ_021, ARC_012, CLD_003, SHP_005, STM_008, STM_047, PTH_007, TRP_003,
// TRN_001, STP_004, STP_005, TRF_005, PTH_012, STP_042, STP_032, TRP_005,
// STM_022, FRQ_007, TRF_019, CAL_008, GGL_001 and FAR_010 in this order.
#include "pipeline/k7_reporting/feed_level_aggregation.hpp"

#include <array>
#include <limits>
#include <numeric>
#include <string>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "core/internal_error.hpp"
#include "pipeline/k7_reporting/aggregation_hooks.hpp"
#include "pipeline/k7_reporting/aggregation_steps.hpp"

namespace gtfs_pipeline {
namespace {

using gtfs_core::Notice;
using namespace aggregation;

constexpr std::string_view kJoinWhitespaceDetail = "whitespace_join_file";

// Rules whose findings may stem from a join that only failed through padding.
constexpr std::array<std::string_view, 12> kJoinCodes = {
    "TRP_011", "TRP_026", "TRP_003", "OPR_011", "CAL_011", "STP_020",
    "SHP_018", "SHP_019", "XFL_002", "XFL_012", "RTS_016", "OPR_004"};

std::vector<Step> steps_in_order() {
  std::vector<Step> steps;
  steps.push_back(feed_wide_step("STM_036"));
  steps.push_back(dq021_step());
  steps.push_back(arc012_step());
  steps.push_back(cld003_step());
  steps.push_back(feed_wide_step("SHP_005"));
  steps.push_back(stm008_step());
  steps.push_back(stm047_step());
  steps.push_back(pth007_step());
  for (const std::string_view code :
       {"TRP_003", "TRN_001", "STP_004", "STP_005", "TRF_005", "PTH_012", "STP_042", "STP_032",
        "TRP_005", "STM_022", "FRQ_007", "TRF_019"})
    steps.push_back(feed_wide_step(code));
  steps.push_back(cal008_step());
  steps.push_back(feed_wide_step("GGL_001"));
  steps.push_back(feed_wide_step("FAR_010"));
  return steps;
}

void mark_join_whitespace(std::vector<Notice>& notices, const JoinWhitespaceTags& tags) {
  const absl::flat_hash_set<std::string_view> join_codes(kJoinCodes.begin(), kJoinCodes.end());
  for (auto& n : notices) {
    if (!join_codes.contains(n.rule_id)) continue;
    if (const auto file = tags.declaration_file(n)) {
      if (!n.details) n.details.emplace();
      n.details->insert_or_assign(std::string(kJoinWhitespaceDetail), std::string(*file));
    }
  }
}

}  // namespace

AggregationOutput aggregate_feed_level_notices(AggregationInput input) {
  if (input.notices.size() >= std::numeric_limits<std::uint32_t>::max())
    throw gtfs_core::InternalError("aggregation: notice list too long");
  {
    const JoinWhitespaceTags tags(input.records, input.active_dates);
    mark_join_whitespace(input.notices, tags);
  }
  const MemberAttribution attribution(input.records);
  const std::vector<Step> steps = steps_in_order();

  WorkList list{.slots = std::move(input.notices)};
  list.order.resize(list.slots.size());
  std::iota(list.order.begin(), list.order.end(), 0U);
  absl::flat_hash_map<std::string_view, std::uint8_t> step_by_code;
  for (std::size_t i = 0; i < steps.size(); ++i)
    step_by_code.emplace(steps[i].code, static_cast<std::uint8_t>(i));
  list.step_of.resize(list.slots.size(), kNoStep);
  for (std::size_t s = 0; s < list.slots.size(); ++s)
    if (const auto it = step_by_code.find(list.slots[s].rule_id); it != step_by_code.end())
      list.step_of[s] = it->second;

  for (std::size_t i = 0; i < steps.size(); ++i)
    run_step(list, static_cast<std::uint8_t>(i), steps[i], attribution);

  AggregationOutput out;
  out.notices.reserve(list.order.size());
  for (const std::uint32_t s : list.order) out.notices.push_back(std::move(list.slots[s]));
  return out;
}

}  // namespace gtfs_pipeline
