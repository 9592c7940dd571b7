#pragma once
// Report sets r1..r9 (no r6) of a validation result.
#include <cstdint>
#include <string>
#include <vector>

#include "core/enums.hpp"
#include "core/notice.hpp"
#include "core/notice_ids.hpp"

namespace gtfs_core::reports {

struct PublishabilityReport {
  bool publishable = false;
  bool coverage_complete = false;
  std::vector<std::uint32_t> blocker_notices;  // positions in the final list
};

struct ReportItemList {
  std::vector<notice::ReportItem> items;
};

struct ScoreReport {
  double score = 0.0;
  double pub_score = 0.0;
  double spec_score = 0.0;
  double interop_score = 0.0;
  double quality_score = 0.0;
  double analytics_score = 0.0;
};

struct R9Item {
  std::string rule_id;
  std::vector<R9Label> labels;
  double priority_score = 0.0;
  double score_delta = 0.0;
  double pub_score_delta = 0.0;
  std::uint64_t affected_instance_count = 0;
  std::uint64_t realized_dependent_count = 0;
  std::uint8_t base_effort = 1;
  double fix_effort = 0.0;
  std::vector<std::uint32_t> notices;  // positions in the final list
};

struct FixPriorityReport {
  std::vector<R9Item> items;
};

struct ReportSet {
  notice_ids::NoticeIds ids;  // of the notices the reports name
  PublishabilityReport r1;
  ReportItemList r2, r3, r4;
  ScoreReport r5;
  ReportItemList r7, r8;
  FixPriorityReport r9;
};

}  // namespace gtfs_core::reports
