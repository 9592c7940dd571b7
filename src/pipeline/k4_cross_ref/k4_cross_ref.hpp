#pragma once
// The cross-reference stage: references between files, fares and GTFS-JP.
#include <cstdint>
#include <string>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k3_entity_graph/entity_map.hpp"
#include "pipeline/common/recovery.hpp"
#include "pipeline/common/whitespace_roots.hpp"
#include "pipeline/common/whitespace_suppression.hpp"

namespace gtfs_pipeline::k4_cross_ref {

struct K4Result {
  std::vector<gtfs_core::Notice> notices;
  // Labels of the steps skipped for an unavailable input file, in step order.
  std::vector<std::string> skipped_checks;
  whitespace_suppression::WhitespaceSuppressions whitespace;
};

// today: YYYYMMDD, 0 when no date is given.
K4Result check_with_files_and_whitespace_roots(const k2::EntityRecords& records,
                                               const k3_entity_graph::EntityMap& entity_map,
                                               std::uint32_t today,
                                               const recovery::FileAvailability& availability,
                                               const WhitespaceRoots& whitespace_roots);

}  // namespace gtfs_pipeline::k4_cross_ref
