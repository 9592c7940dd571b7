#pragma once
// shapes.txt points and the streamed validator that reads them.
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/streamed/streamed_source.hpp"

namespace gtfs_pipeline::k2::shapes {

inline constexpr std::uint32_t kNoSequence = std::numeric_limits<std::uint32_t>::max();

struct ShapePointRecord {
  double shape_pt_lat = std::numeric_limits<double>::quiet_NaN();
  double shape_pt_lon = std::numeric_limits<double>::quiet_NaN();
  double shape_dist_traveled = std::numeric_limits<double>::quiet_NaN();
  std::uint32_t shape_index = 0;  // into the shape_id pool; 0 = empty shape_id
  std::uint32_t shape_pt_sequence = kNoSequence;
  std::uint32_t line = 0;
};

// Entry 0 is the empty text; every other entry a distinct shape_id as read.
using ShapeIdPool = std::vector<std::string>;

struct ShapesResult {
  std::vector<ShapePointRecord> points;
  ShapeIdPool shape_ids{std::string()};
  std::vector<gtfs_core::Notice> notices;
  // The entry could not be read to its end (reported as ARC_009).
  bool unavailable = false;
};

// Reads shapes.txt again from the archive, record by record. byte_budget, when
// given, caps the bytes taken from the entry; nullptr reads the whole entry.
// `stop`, when set, ends the read as a failed one.
ShapesResult validate_shapes(const k1_parse::RawFile& file, std::span<const std::uint8_t> feed,
                             std::uint64_t* byte_budget, const streamed::StopFlag* stop = nullptr);

}  // namespace gtfs_pipeline::k2::shapes
