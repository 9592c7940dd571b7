#pragma once
// The stage's final list: the jobs' lists joined in job order and numbered
// from 1, moved and numbered in blocks side by side.
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k6_analytics/job_inputs.hpp"

namespace gtfs_pipeline::k6_analytics {

// Moves the notices of every list, in order, into one list; notice n of it
// (from 1) gets the id "k6/{rule_id}#n". The lists are freed before it returns.
std::vector<gtfs_core::Notice> join_numbered(std::vector<JobNotices> lists);

}  // namespace gtfs_pipeline::k6_analytics
