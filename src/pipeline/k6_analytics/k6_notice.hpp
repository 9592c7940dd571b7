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

// Raises the number at the end of each notice id ("k6/RULE#n") by `offset`:
// for notices that a part of a job numbered from zero while the parts before
// it counted `offset`, so the job's ids read as if the parts had run in turn.
void shift_numbers(std::vector<gtfs_core::Notice>& notices, std::uint32_t offset);

// Appends the label unless the list already holds it.
void mark_skipped_check(std::vector<std::string>& skipped, std::string_view label);

// Sets details["whitespace_join_file"], creating the details when absent.
void mark_whitespace_join(gtfs_core::Notice& notice, std::string_view file);

}  // namespace gtfs_pipeline::k6_analytics
