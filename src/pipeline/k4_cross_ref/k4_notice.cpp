/*
 * Builds stage K4 notices. Each notice takes its number from the caller's counter and is flagged
 * when its observed value has white space at the edge of any segment. shift_notice_numbers lets
 * notices numbered on a separate counter be placed after others.
 */
#include "pipeline/k4_cross_ref/k4_notice.hpp"

#include <charconv>
#include <string_view>

#include "platform/unicode.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// Checks segments left to right. For "a| b" the segments are "a" and " b", and the second returns
// true. For "a|" the empty last segment is skipped, so the result is false.
bool is_whitespace_candidate(const std::optional<std::string>& observed) {
  if (!observed) return false;
  std::string_view rest = *observed;
  while (true) {
    const auto bar = rest.find('|');
    const std::string_view segment = rest.substr(0, bar);
    if (!segment.empty() && gtfs_platform::has_outer_white_space(segment)) return true;
    if (bar == std::string_view::npos) return false;
    rest.remove_prefix(bar + 1);
  }
}

gtfs_core::Notice notice(std::uint32_t& counter, notice_factory::Finding finding) {
  // Read before the move on the next line, because make_notice consumes finding by value.
  const bool candidate = is_whitespace_candidate(finding.observed);
  auto n = notice_factory::make_notice(kK4Stage, counter, std::move(finding));
  n.whitespace_candidate = candidate;
  return n;
}

void shift_notice_numbers(std::span<gtfs_core::Notice> notices, std::uint32_t base) {
  for (auto& n : notices) {
    const auto hash = n.id.rfind('#');
    if (hash == std::string::npos) continue;
    std::uint32_t number = 0;
    const char* digits = n.id.data() + hash + 1;
    // The parse result is ignored: with no digits after '#', number stays 0 and the id ends in
    // base. An id ending "#3" shifted by base 10 ends "#13". Ids without '#' stay unchanged.
    std::from_chars(digits, n.id.data() + n.id.size(), number);
    n.id.replace(hash + 1, std::string::npos, std::to_string(base + number));
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
