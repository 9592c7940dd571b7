#pragma once
// How analytics jobs make notices and record the checks they cannot run.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/common/notice_factory.hpp"

namespace gtfs_pipeline::k6_analytics {

using notice_factory::Finding;

// A K6 notice numbered with the job's own counter (stage "K6", tag "k6"); the
// stage renumbers the joined list afterwards.
gtfs_core::Notice k6_notice(std::uint32_t& counter, Finding finding);

// Appends the label unless the list already holds it.
void mark_skipped_check(std::vector<std::string>& skipped, std::string_view label);

// Sets details["whitespace_join_file"], creating the details when absent.
void mark_whitespace_join(gtfs_core::Notice& notice, std::string_view file);

}  // namespace gtfs_pipeline::k6_analytics
