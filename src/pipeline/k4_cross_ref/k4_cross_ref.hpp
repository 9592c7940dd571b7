#pragma once
// The cross-reference stage: references between files, fares and GTFS-JP.
#include <cstdint>
#include <string>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/common/recovery.hpp"
#include "pipeline/common/whitespace_roots.hpp"
#include "pipeline/common/whitespace_suppression.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k3_entity_graph/entity_map.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// What the stage reads; everything is borrowed for the call.
struct K4Input {
  const k2::EntityRecords& records;
  const k3_entity_graph::EntityMap& entity_map;
  std::uint32_t today = 0;  // YYYYMMDD, 0 when no date is given
  const recovery::FileAvailability& availability;
  // Files with a DQ_016 finding of the archive stage.
  const WhitespaceRoots& whitespace_roots;
};

struct K4Result {
  std::vector<gtfs_core::Notice> notices;
  // Labels of the checks skipped for an unavailable input file, each once, in
  // the order first recorded.
  std::vector<std::string> skipped_checks;
  whitespace_suppression::WhitespaceSuppressions whitespace;
};

// Runs the twenty-four reference steps in their fixed order. A step whose
// input file is present but unavailable is skipped and leaves its label.
K4Result check_cross_references(const K4Input& input);

}  // namespace gtfs_pipeline::k4_cross_ref
