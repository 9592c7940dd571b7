#pragma once
// Collapses the findings of high-volume rules into aggregate notices.
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k7_reporting/agency_resolver.hpp"
#include "pipeline/k7_reporting/padded_identifiers.hpp"

namespace gtfs_pipeline {

struct AggregationInput {
  std::vector<gtfs_core::Notice> notices;  // all stages joined, K1 first
  // Both over the feed's records; shared with the reporting stage.
  const k7_reporting::JoinWhitespace& joins;
  const agency_attribution::AgencyResolver& resolver;
};

struct AggregationOutput {
  std::vector<gtfs_core::Notice> notices;
};

// Marks join findings explained by a padded identifier ("whitespace_join_file"),
// then runs the aggregation steps in their fixed order. Each aggregate is its
// group's first member, rewritten, and carries its members' counts per agency
// attribution in agency_counts. Neither sorts nor renumbers the list.
AggregationOutput aggregate_feed_level_notices(AggregationInput input);

}  // namespace gtfs_pipeline
