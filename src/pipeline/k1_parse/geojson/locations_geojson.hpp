#pragma once
// Validation of locations.geojson, the flexible-service zones: structure of
// the FeatureCollection (LOC_001 to LOC_012, ARC_002 for bad encoding), the
// feature identifiers that stop_times.txt refers to, and the outer rings of
// every identified feature's polygons.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/btree_map.h>
#include <absl/container/btree_set.h>

#include "core/notice.hpp"
#include "pipeline/k1_parse/geojson/polygon_rings.hpp"

namespace gtfs_pipeline::k1_parse {

// Ordered, so that whoever walks them gets the same order in every process.
using LocationIds = absl::btree_set<std::string>;
using LocationGeometries = absl::btree_map<std::string, LocationGeometry>;

// Validates the whole entry `bytes` of `file`, appending notices numbered by
// the archive stage's `counter`, inserting every feature identifier into
// `ids` and each identified feature's geometry into `geometries` (a later
// feature with the same identifier text replaces an earlier one). True when
// some feature yielded a geometry with at least one ring, with or without an
// identifier.
bool validate_locations_geojson(std::string_view bytes, std::string_view file,
                                std::vector<gtfs_core::Notice>& notices, std::uint32_t& counter,
                                LocationIds& ids, LocationGeometries& geometries);

// LOC_010: the geometry of feature number `feature` has no "coordinates" array.
void missing_coordinates(std::uint32_t& counter, std::string_view file, std::uint64_t feature,
                         std::vector<gtfs_core::Notice>& notices);

}  // namespace gtfs_pipeline::k1_parse
