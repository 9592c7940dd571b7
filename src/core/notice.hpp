#pragma once
// One finding of the validator.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agency.hpp"
#include "core/enums.hpp"

namespace gtfs_core::notice {

using Details = std::map<std::string, std::string>;

// Details keys that select the translated message: a message variant
// ("missing_arrival", "aggregate", ...) and a GTFS-JP profile ("v3", "v4", "auto").
inline constexpr std::string_view kMessageVariantDetail = "message_variant";
inline constexpr std::string_view kJpProfileDetail = "jp_profile";

// Further findings of the same rule, file and severity, folded into the
// first when they were made instead of each becoming a notice (per-row
// ARC_012): how many, and the smallest of their record numbers, ascending
// and distinct, at most kFoldedExampleLines of them.
inline constexpr std::size_t kFoldedExampleLines = 5;
struct FoldedFindings {
  std::uint64_t count = 0;
  std::vector<std::uint64_t> smallest_lines;
};

struct Notice {
  std::string id;
  std::string rule_id;
  Severity severity = Severity::Info;
  RuleClass rule_class = RuleClass::Spec;
  EntityType entity_type = EntityType::Feed;
  std::optional<std::string> entity_id;
  std::optional<std::string> scope_key;
  std::optional<std::string> file;
  std::optional<std::uint64_t> line;
  std::optional<std::string> field;
  std::optional<std::string> observed_value;
  std::optional<std::string> expected_value;
  std::optional<Details> details;
  std::string title;
  std::string message;
  std::string remediation;
  std::vector<std::string> blocks;
  std::uint8_t base_effort = 1;
  std::optional<std::string> service_id;
  // Not written to JSON.
  bool whitespace_derived = false;
  bool whitespace_candidate = false;
  std::optional<agency::AgencyCounts> agency_counts;
  std::shared_ptr<FoldedFindings> folded;  // none when nothing was folded in
};

// One entry of a report list (r2, r3, r4, r7, r8).
struct ReportItem {
  std::string notice_id;
  ReportId report_id = ReportId::R2;
  std::string display_label;
  bool is_primary = false;
};

}  // namespace gtfs_core::notice

namespace gtfs_core {
using notice::Notice;
}
