#pragma once
// Calendar overrides: routes served twice over by services running the same
// trips, the configured override windows, then the route service patterns.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_calendar_override_analytics(const JobInput& input, JobNotices& notices,
                                       std::uint32_t& counter);

// The details of an override finding: the day count, the first ten dates
// (ascending) and the base and override texts.
gtfs_core::notice::Details build_override_details(std::uint64_t conflict_day_count,
                                                  const std::vector<std::uint32_t>& dates,
                                                  std::string_view base_text,
                                                  std::string_view override_text);

// "S1+S2: 3 gün; S1+S3: 1 gün": each distinct pattern with the sum of its
// day counts, ascending.
std::string summarize_patterns(std::vector<std::pair<std::string, std::size_t>> patterns);

}  // namespace gtfs_pipeline::k6_analytics
