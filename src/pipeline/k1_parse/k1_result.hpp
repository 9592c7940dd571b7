#pragma once
// What the archive stage hands to the driver.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/notice.hpp"
#include "core/result.hpp"
#include "pipeline/common/recovery.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k1_parse/geojson/locations_geojson.hpp"

namespace gtfs_pipeline::k1_parse {

// Told of each of the four large files once its head is read, from the
// thread that read it, before the stage ends (more than once when the stage
// reads the archive again in turn).
using LargeFileHeadRead = std::function<void(const RawFile&)>;

struct K1Result {
  std::vector<gtfs_core::Notice> notices;  // in the order made
  // root_structural_errors (at most one) and unavailable_files.
  gtfs_core::result::PartialReport partial;
  // One RawFile per root GTFS text file read with at least a header record.
  RawFileMap files;
  // Keys of every root .txt entry reached, plus "locations.geojson".
  recovery::FileNameSet present_files;
  LocationIds location_ids;
  LocationGeometries location_geometries;
  // Custom root text file -> its first record's cells, trimmed.
  std::map<std::string, std::vector<std::string>> custom_file_headers;
  bool geojson_ok = false;
};

}  // namespace gtfs_pipeline::k1_parse
