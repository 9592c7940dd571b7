#pragma once
// The rule groups that the data-quality job runs after its feed-level checks.
#include <cstdint>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

struct FeedShape {
  bool has_content = false;          // agency, routes, stops or trips hold a record
  bool stop_times_has_rows = false;  // stop_times.txt had a data record
  bool future_only = false;          // GTFS-JP feed whose service starts after today
};

// The feed_info validity window against today.
void check_feed_validity_window(const JobInput& input, const FeedShape& shape, JobNotices& notices,
                                std::uint32_t& counter);

// Keys that repeat within a file.
void check_duplicate_keys(const JobInput& input, JobNotices& notices, std::uint32_t& counter);

// shapes.txt and feed_info.txt missing from the archive.
void check_recommended_files(const JobInput& input, const FeedShape& shape, JobNotices& notices,
                             std::uint32_t& counter);

}  // namespace gtfs_pipeline::k6_analytics
