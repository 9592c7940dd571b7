#pragma once
// The derived-data stage: five sub-steps in a fixed order, each timed, each
// skipped (and labelled) when an input file is unavailable.
#include <span>
#include <string>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k3_entity_graph/entity_map.hpp"
#include "pipeline/k5_derived/derived_data.hpp"

namespace gtfs_pipeline::k5_derived {

struct K5Result {
  DerivedData derived;
  std::vector<gtfs_core::Notice> notices;
  std::vector<std::string> skipped_checks;
};

// unavailable: the files present in the archive that failed to load. A file
// merely absent skips nothing.
K5Result derive(const k2::EntityRecords& records, const k3_entity_graph::EntityMap& entity_map,
                std::span<const std::string> unavailable);

}  // namespace gtfs_pipeline::k5_derived
