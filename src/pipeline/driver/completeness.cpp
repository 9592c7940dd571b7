/*
 * Works out whether a run's coverage is complete and sets the result's status from the partial-run
 * record. Coverage needs no root structural error and none of the seven listed core files marked
 * unavailable.
 */
#include "pipeline/driver/completeness.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace gtfs_pipeline::completeness {
namespace {

constexpr std::array<std::string_view, 7> kCoverageFiles = {
    "agency.txt",     "stops.txt",    "routes.txt",        "trips.txt",
    "stop_times.txt", "calendar.txt", "calendar_dates.txt"};

}  // namespace

bool coverage_complete(const gtfs_core::result::PartialReport& partial) {
  if (!partial.root_structural_errors.empty()) return false;
  // File names must match exactly. An empty unavailable list always passes.
  return std::none_of(
      partial.unavailable_files.begin(), partial.unavailable_files.end(), [](const std::string& f) {
        return std::find(kCoverageFiles.begin(), kCoverageFiles.end(), f) != kCoverageFiles.end();
      });
}

void set_status(gtfs_core::result::ValidationResult& result,
                gtfs_core::result::PartialReport partial) {
  if (partial.any()) {
    result.validation_status = gtfs_core::ValidationStatus::Partial;
    // The record is moved into the result only for a partial run. A complete run resets any record
    // the result already held.
    result.partial = std::move(partial);
  } else {
    result.validation_status = gtfs_core::ValidationStatus::Complete;
    result.partial.reset();
  }
}

}  // namespace gtfs_pipeline::completeness
