#include "pipeline/k6_analytics/k6_notice.hpp"

#include <algorithm>

namespace gtfs_pipeline::k6_analytics {

gtfs_core::Notice k6_notice(std::uint32_t& counter, Finding finding) {
  return notice_factory::make_notice(notice_factory::Stage{.name = "K6", .tag = "k6"}, counter,
                                     std::move(finding));
}

void mark_skipped_check(std::vector<std::string>& skipped, std::string_view label) {
  if (std::find(skipped.begin(), skipped.end(), label) == skipped.end())
    skipped.emplace_back(label);
}

void mark_whitespace_join(gtfs_core::Notice& notice, std::string_view file) {
  if (!notice.details) notice.details.emplace();
  notice.details->insert_or_assign("whitespace_join_file", std::string(file));
}

}  // namespace gtfs_pipeline::k6_analytics
