/*
 * Thin K6 wrappers over the shared notice factory: making and renumbering notices both pass the
 * one stage constant, so every id carries the "k6" tag. Skipped-check labels go in once each, and
 * a whitespace-join mark replaces any file recorded before it.
 */
#include "pipeline/k6_analytics/k6_notice.hpp"

#include <algorithm>
#include <string>

namespace gtfs_pipeline::k6_analytics {
namespace {

constexpr notice_factory::Stage kK6Stage{.name = "K6", .tag = "k6"};

}  // namespace

gtfs_core::Notice k6_notice(std::uint32_t& counter, Finding finding) {
  return notice_factory::make_notice(kK6Stage, counter, std::move(finding));
}

void shift_numbers(std::vector<gtfs_core::Notice>& notices, std::uint32_t offset) {
  notice_factory::shift_numbers(kK6Stage, notices, offset);
}

// Repeated calls with one label leave a single entry; the search is linear over the list.
void mark_skipped_check(std::vector<std::string>& skipped, std::string_view label) {
  if (std::find(skipped.begin(), skipped.end(), label) == skipped.end())
    skipped.emplace_back(label);
}

void mark_whitespace_join(gtfs_core::Notice& notice, std::string_view file) {
  if (!notice.details) notice.details.emplace();
  notice.details->insert_or_assign("whitespace_join_file", std::string(file));
}

}  // namespace gtfs_pipeline::k6_analytics
