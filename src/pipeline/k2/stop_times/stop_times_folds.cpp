/*
 * Keeps one notice per trip for repeated stop_times findings: later findings of the same trip
 * merge into the trip's first notice instead of being added. trip_fold_slot gives a trip's slot
 * holding that notice's position and grows the slot table lazily to the chunk's trip count.
 * fold_row_finding and fold_trip_notice merge a row or a later chunk's notice into the first one
 * and widen its field list. trip_firsts lists a chunk's first notices by position, with their
 * trips mapped into the accumulator.
 */
#include "pipeline/k2/stop_times/stop_times_folds.hpp"

#include <algorithm>

#include "core/internal_error.hpp"
#include "pipeline/common/field_parts.hpp"
#include "pipeline/common/notice_factory.hpp"

namespace gtfs_pipeline::k2::stop_times {
namespace {

// The first notice names the columns of every finding folded into it.
void add_field(gtfs_core::Notice& first, std::string_view field) {
  // A first notice without a field simply takes the new one.
  if (!first.field) {
    first.field = std::string(field);
    return;
  }
  // The same field again leaves the list unchanged.
  if (*first.field == field) return;
  // Otherwise both texts are split into parts and joined again, so the first notice names every
  // column folded into it.
  std::vector<std::string_view> parts;
  field_parts::add_parts(*first.field, parts);
  field_parts::add_parts(field, parts);
  first.field = field_parts::joined(std::move(parts));
}

}  // namespace

std::uint32_t& trip_fold_slot(StChunk& chunk, std::string_view trip, std::uint64_t row) {
  // An empty trip id uses the without_trip slot and adds no trip; any other id is looked up or
  // added to the chunk for this row.
  return trip_fold_slot(chunk, trip.empty() ? kNoTrip : find_or_add_trip(chunk, trip, row));
}

std::uint32_t& trip_fold_slot(StChunk& chunk, std::uint32_t trip) {
  TripFolds& folds = chunk.timepoint_folds;
  if (trip == kNoTrip) return folds.without_trip;
  // A trip number at or past the chunk's trip count has no slot and raises InternalError.
  if (trip >= chunk.trips.size()) throw gtfs_core::InternalError("stop_times: fold of no trip");
  // Trips added since the last call get new slots set to kNoFold; the table only grows.
  if (folds.by_trip.size() < chunk.trips.size()) folds.by_trip.resize(chunk.trips.size(), kNoFold);
  return folds.by_trip[trip];
}

void fold_row_finding(gtfs_core::Notice& first, std::uint64_t line, std::string_view field) {
  notice_factory::fold_into(first, line);
  add_field(first, field);
}

void fold_trip_notice(gtfs_core::Notice& first, const gtfs_core::Notice& later) {
  notice_factory::fold_notice_into(first, later);
  if (later.field) add_field(first, *later.field);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> trip_firsts(
    const TripFolds& folds, const std::vector<std::uint32_t>& trip_map) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> firsts;
  for (std::uint32_t trip = 0; trip < folds.by_trip.size(); ++trip) {
    if (folds.by_trip[trip] == kNoFold) continue;
    // Every trip that holds a fold must have an entry in trip_map.
    if (trip >= trip_map.size()) throw gtfs_core::InternalError("stop_times: fold of no trip");
    firsts.emplace_back(folds.by_trip[trip], trip_map[trip]);
  }
  // Rows without a trip id are listed once, with kNoTrip as their trip.
  if (folds.without_trip != kNoFold) firsts.emplace_back(folds.without_trip, kNoTrip);
  // Pairs sort by position first, so the list follows the order of the chunk's notices.
  std::sort(firsts.begin(), firsts.end());
  return firsts;
}

}  // namespace gtfs_pipeline::k2::stop_times
