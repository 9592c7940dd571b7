#include "pipeline/k6_analytics/k6_notice.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "platform/internal_error.hpp"

namespace gtfs_pipeline::k6_analytics {

gtfs_core::Notice k6_notice(std::uint32_t& counter, Finding finding) {
  return notice_factory::make_notice(notice_factory::Stage{.name = "K6", .tag = "k6"}, counter,
                                     std::move(finding));
}

void shift_numbers(std::vector<gtfs_core::Notice>& notices, std::uint32_t offset) {
  if (offset == 0) return;
  for (auto& notice : notices) {
    const auto hash = notice.id.rfind('#');
    if (hash == std::string::npos) continue;
    std::uint32_t number = 0;
    const char* first = notice.id.data() + hash + 1;
    const char* last = notice.id.data() + notice.id.size();
    const auto parsed = std::from_chars(first, last, number);
    if (parsed.ec != std::errc() || parsed.ptr != last)
      throw gtfs_platform::InternalError("k6: numaralanamayan bildirim kimliği " + notice.id);
    notice.id.resize(hash + 1);
    notice.id += std::to_string(number + offset);
  }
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
