#pragma once
// The validation driver: one call validates one feed archive.
#include <cstdint>
#include <span>

#include "config/validator_config.hpp"
#include "core/result.hpp"

namespace gtfs_pipeline {

// Runs every stage in order on the calling thread and assembles the result.
// A disabled rule that cannot be disabled, and an archive the archive stage
// rejects, give a FatalError; every other problem of the feed is a notice or
// an entry of the partial-run record. today: YYYYMMDD, 0 when no date is given.
// Broken invariants throw gtfs_core::InternalError. Without
// `build_name_index` the result's name index is left empty: on a large feed it
// costs as much as a stage, and callers that do not return it skip it.
gtfs_core::result::ValidateResult validate_bytes_inspected(
    std::span<const std::uint8_t> feed, const gtfs_config::ValidatorConfig& config,
    std::uint32_t today, bool build_name_index = true);

}  // namespace gtfs_pipeline
