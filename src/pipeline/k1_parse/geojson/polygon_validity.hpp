#pragma once
// Validity of one polygon after OpenGIS Simple Features 6.1.11: simple rings
// without spikes or self-contact, holes inside the outer ring, holes neither
// crossing nor nested, and ring contacts that do not split the interior.
#include <optional>
#include <string>
#include <vector>

#include "pipeline/k1_parse/geojson/polygon_primitives.hpp"

namespace gtfs_pipeline::k1_parse {

// rings[0] is the outer ring, rings[1..h] the holes. The reason of the first
// check that fails, or nothing when the polygon is valid or has no ring.
std::optional<std::string> polygon_invalidity_reason(const std::vector<std::vector<Point>>& rings);

}  // namespace gtfs_pipeline::k1_parse
