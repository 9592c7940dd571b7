#pragma once
// The findings of stop_times folded into the first of their trip
// (StChunk::timepoint_folds): as a row makes them, and as chunks join.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k2/stop_times/stop_times_chunk.hpp"

namespace gtfs_pipeline::k2::stop_times {

// The slot of the row's trip: the position of its first notice in the
// chunk's notices, or kNoFold, to be set once that notice is added.
std::uint32_t& trip_fold_slot(StChunk& chunk, std::string_view trip, std::uint64_t row);

// The slot of a trip of the chunk by its first_seen (kNoTrip: rows with an
// empty trip_id).
std::uint32_t& trip_fold_slot(StChunk& chunk, std::uint32_t trip);

// Folds a finding of record `line` about `field` into the first of its trip.
void fold_row_finding(gtfs_core::Notice& first, std::uint64_t line, std::string_view field);

// Folds a notice of a later chunk, with the findings folded into it, into
// the first of its trip.
void fold_trip_notice(gtfs_core::Notice& first, const gtfs_core::Notice& later);

// The chunk's first notices of a trip as (position in its notices, the trip
// in the accumulator by `trip_map`, or kNoTrip), by position.
std::vector<std::pair<std::uint32_t, std::uint32_t>> trip_firsts(
    const TripFolds& folds, const std::vector<std::uint32_t>& trip_map);

}  // namespace gtfs_pipeline::k2::stop_times
