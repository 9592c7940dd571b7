#pragma once
// One finding of the validator.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/agency.hpp"
#include "core/boxed.hpp"
#include "core/boxed_text.hpp"
#include "core/details.hpp"
#include "core/enums.hpp"

namespace gtfs_core::notice {

// A present text as a view, whichever way the notice keeps it.
inline std::optional<std::string_view> text_view(const BoxedText& s) {
  return s ? std::optional<std::string_view>(*s) : std::nullopt;
}
inline std::optional<std::string_view> text_view(const std::optional<std::string>& s) {
  return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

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

// Members are ordered so that the small ones share one word: a run may hold
// millions of notices. The texts that are the same for every notice of a rule
// (rule_id, title, remediation, blocks) are views: of the rule index, of a
// fixed text of the stage that made the notice, or of the translator's
// dictionaries, all of which outlive the notice.
struct Notice {
  std::string id;
  std::string_view rule_id;
  Severity severity = Severity::Info;
  RuleClass rule_class = RuleClass::Spec;
  EntityType entity_type = EntityType::Feed;
  std::uint8_t base_effort = 1;
  // Not written to JSON.
  bool whitespace_derived = false;
  bool whitespace_candidate = false;
  std::optional<std::string> entity_id;
  BoxedText scope_key;
  std::optional<std::string> file;
  std::optional<std::uint64_t> line;
  std::optional<std::string> field;
  std::optional<std::string> observed_value;
  BoxedText expected_value;
  Boxed<Details> details;
  std::string_view title;
  std::string message;
  std::string_view remediation;
  std::span<const std::string_view> blocks;  // the registry's list of the rule
  BoxedText service_id;
  // Not written to JSON.
  Boxed<agency::AgencyCounts> agency_counts;
  Boxed<FoldedFindings> folded;  // none when nothing was folded in
};

// One entry of a report list (r2, r3, r4, r7, r8).
struct ReportItem {
  std::uint32_t notice = 0;  // position in the final list
  ReportId report_id = ReportId::R2;
  std::string_view display_label;  // a rule code of the registry or a fixed label
  bool is_primary = false;
};

}  // namespace gtfs_core::notice

namespace gtfs_core {
using notice::Notice;
}
