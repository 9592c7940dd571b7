#pragma once
// The feed summary: the agencies (the first 100) and the publisher.
#include <span>

#include "core/feed_summary.hpp"
#include "pipeline/k2/small_files/feed_info.hpp"
#include "pipeline/k2/tables/agency.hpp"

namespace gtfs_pipeline::feed_summary_build {

gtfs_core::feed_summary::FeedSummary build_feed_summary(
    std::span<const k2::agency::AgencyRecord> agencies,
    std::span<const k2::feed_info::FeedInfoRecord> feed_info);

}  // namespace gtfs_pipeline::feed_summary_build
