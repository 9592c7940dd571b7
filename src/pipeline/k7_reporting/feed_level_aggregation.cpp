// Feed-level aggregation: the join-whitespace marks, then the steps of STM_036,
// DQ_021, ARC_012, CLD_003, SHP_005, STM_008, STM_047, PTH_007, TRP_003,
// TRN_001, STP_004, STP_005, TRF_005, PTH_012, STP_042, STP_032, TRP_005,
// STM_022, FRQ_007, TRF_019, CAL_008, GGL_001 and FAR_010 in this order.
#include "pipeline/k7_reporting/feed_level_aggregation.hpp"

#include <array>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "core/internal_error.hpp"
#include "pipeline/k7_reporting/aggregation_hooks.hpp"
#include "pipeline/k7_reporting/aggregation_steps.hpp"
#include "pipeline/k7_reporting/notice_order.hpp"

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

// What aggregation does with a notice of a rule code.
struct CodeRole {
  std::uint8_t step = kNoStep;
  bool join = false;  // one of the join codes
};

void mark_join_whitespace(Notice& n, const k7_reporting::JoinWhitespace& joins) {
  if (const auto file = joins.declaration_file(n)) {
    if (!n.details) n.details.emplace();
    n.details->insert_or_assign(std::string(kJoinWhitespaceDetail), std::string(*file));
  }
}

}  // namespace

AggregationOutput aggregate_feed_level_notices(AggregationInput input) {
  if (input.notices.size() >= std::numeric_limits<std::uint32_t>::max())
    throw gtfs_core::InternalError("aggregation: notice list too long");
  const std::vector<Step> steps = steps_in_order();
  absl::flat_hash_map<std::string_view, CodeRole> roles;
  for (std::size_t i = 0; i < steps.size(); ++i)
    roles[steps[i].code].step = static_cast<std::uint8_t>(i);
  for (const auto code : kJoinCodes) roles[code].join = true;

  // One pass: the join-whitespace marks, and the step that takes each notice.
  WorkList list{.slots = std::move(input.notices)};
  list.step_of.resize(list.slots.size(), kNoStep);
  list.members_of_step.resize(steps.size(), 0);
  // Runs of one rule are common: the last code's role is reused.
  std::string_view last_code;
  const CodeRole* role = nullptr;
  for (std::size_t s = 0; s < list.slots.size(); ++s) {
    const std::string_view code = list.slots[s].rule_id;
    if (s == 0 || code != last_code) {
      const auto it = roles.find(code);
      role = it == roles.end() ? nullptr : &it->second;
      last_code = code;
    }
    if (role == nullptr) continue;
    if (role->join) mark_join_whitespace(list.slots[s], input.joins);
    list.step_of[s] = role->step;
    if (role->step != kNoStep) ++list.members_of_step[role->step];
  }
  list.order.resize(list.slots.size());
  std::iota(list.order.begin(), list.order.end(), 0U);
  const MemberAttribution attribution(input.resolver);

  for (std::size_t i = 0; i < steps.size(); ++i)
    run_step(list, static_cast<std::uint8_t>(i), steps[i], attribution);

  return {.notices = notice_order::apply_order(std::move(list.slots), std::move(list.order))};
}

}  // namespace gtfs_pipeline
