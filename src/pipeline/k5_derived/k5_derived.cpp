/*
 * Builds the derived lookup structures in a fixed order, timing each step. A step whose input
 * files are unavailable does not run, and its label goes to skipped_checks instead. The calendar
 * step is skipped only when both calendar files are unavailable, while the pathway step needs both
 * pathways and stops. The notice counter is handed only to the shape geometry step.
 */
#include "pipeline/k5_derived/k5_derived.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "pipeline/common/timing.hpp"
#include "pipeline/k5_derived/calendar_bitmap.hpp"
#include "pipeline/k5_derived/fare_network.hpp"
#include "pipeline/k5_derived/pathway_graph.hpp"
#include "pipeline/k5_derived/shape_geometry.hpp"
#include "pipeline/k5_derived/spatial_index.hpp"

namespace gtfs_pipeline::k5_derived {
namespace {

constexpr std::string_view kShapeGeometry = "K5::shape_geometry";
constexpr std::string_view kCalendarBitmap = "K5::calendar_bitmap";
constexpr std::string_view kSpatialIndex = "K5::spatial_index";
constexpr std::string_view kPathwayGraph = "K5::pathway_graph";
constexpr std::string_view kFareNetwork = "K5::fare_network";

// Runs the step under its timer, or records its label when it is skipped.
template <typename Step>
void run_step(std::string_view label, bool skipped, std::vector<std::string>& skipped_checks,
              Step&& step) {
  // A skipped step leaves its part of r.derived at its default, empty value.
  if (skipped) {
    skipped_checks.emplace_back(label);
    return;
  }
  // The timer lives until the function returns, so it covers step().
  const auto timer = timing::Timer::start(std::string(label));
  step();
}

}  // namespace

K5Result derive(const k2::EntityRecords& records, const k3_entity_graph::EntityMap& entity_map,
                std::span<const std::string> unavailable) {
  const auto is_unavailable = [&](std::string_view file) {
    return std::find(unavailable.begin(), unavailable.end(), file) != unavailable.end();
  };
  K5Result r;
  // Numbers the notices that the shape geometry step adds to r.notices.
  std::uint32_t counter = 0;
  run_step(kShapeGeometry, is_unavailable("shapes.txt"), r.skipped_checks,
           [&] { build_shape_geometry(records, entity_map, r.derived, r.notices, counter); });
  // One readable calendar file is enough for the bitmap.
  run_step(kCalendarBitmap, is_unavailable("calendar.txt") && is_unavailable("calendar_dates.txt"),
           r.skipped_checks, [&] { build_calendar_bitmap(records, r.derived); });
  run_step(kSpatialIndex, is_unavailable("stops.txt"), r.skipped_checks,
           [&] { build_spatial_index(records, r.derived); });
  run_step(kPathwayGraph, is_unavailable("pathways.txt") || is_unavailable("stops.txt"),
           r.skipped_checks, [&] { build_pathway_graph(records, r.derived); });
  run_step(kFareNetwork, is_unavailable("fare_rules.txt"), r.skipped_checks,
           [&] { build_fare_network(records, r.derived); });
  return r;
}

}  // namespace gtfs_pipeline::k5_derived
