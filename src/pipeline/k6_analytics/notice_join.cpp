#include "pipeline/k6_analytics/notice_join.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include <fmt/format.h>

#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

// Notices one task moves and numbers.
constexpr std::size_t kNoticesPerBlock = 4096;

}  // namespace

std::vector<gtfs_core::Notice> join_numbered(std::vector<JobNotices> lists) {
  // starts[i]: the position in the joined list of list i's first notice.
  std::vector<std::size_t> starts(lists.size() + 1, 0);
  for (std::size_t i = 0; i < lists.size(); ++i) starts[i + 1] = starts[i] + lists[i].size();
  std::vector<gtfs_core::Notice> joined(starts.back());
  const std::size_t blocks = (joined.size() + kNoticesPerBlock - 1) / kNoticesPerBlock;
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t block) {
    const std::size_t first = block * kNoticesPerBlock;
    const std::size_t end = std::min(joined.size(), first + kNoticesPerBlock);
    // The list holding position `first`: the last one starting at or before it.
    std::size_t list = static_cast<std::size_t>(
        std::upper_bound(starts.begin(), starts.end(), first) - starts.begin() - 1);
    for (std::size_t n = first; n < end; ++n) {
      while (n >= starts[list + 1]) ++list;
      auto& notice = joined[n];
      notice = std::move(lists[list][n - starts[list]]);
      notice.id = fmt::format("k6/{}#{}", notice.rule_id, n + 1);
    }
  });
  return joined;
}

}  // namespace gtfs_pipeline::k6_analytics
