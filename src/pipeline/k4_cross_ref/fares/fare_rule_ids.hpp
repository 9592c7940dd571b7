#pragma once
// fare_rules.txt as small integers: the ids the per-file stage gave each row's
// fare and selector texts, under the names the fare checks use.
#include "pipeline/k2/small_files/fare_rules.hpp"
#include "pipeline/k4_cross_ref/text_ids.hpp"

namespace gtfs_pipeline::k4_cross_ref {

using k2::fare_rules::kAnyText;
using FareRuleRow = k2::fare_rules::FareRuleIds;

}  // namespace gtfs_pipeline::k4_cross_ref
