#pragma once
// Points where the rings of one polygon touch each other, found in one
// sweep over all their edges instead of ring pair by ring pair.
#include <cstdint>
#include <optional>
#include <vector>

#include "pipeline/k1_parse/geojson/polygon_primitives.hpp"

namespace gtfs_pipeline::k1_parse {

// Rings `first` < `second` touch at `points` distinct points: points of one
// ring that equal a point of the other or lie on one of its segments.
struct RingContact {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  std::uint32_t points = 0;
};

// The touching pairs of rings in ascending (first, second) order, with
// their contact counts, complete up to the first pair that closes a cycle
// of touching rings: contacts are judged in that order and the judgement
// stops there at the latest, so later pairs may be missing or undercounted.
// Nothing when a coordinate lies outside the exact range of the orientation
// predicate or when more than a few edges cross others.
std::optional<std::vector<RingContact>> ring_contacts_by_sweep(
    const std::vector<std::vector<Point>>& rings);

}  // namespace gtfs_pipeline::k1_parse
