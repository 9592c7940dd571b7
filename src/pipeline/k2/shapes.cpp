/*
 * Defines validate_shapes_with_limits, which ignores the file, feed bytes and byte budget,
 * returning a default ShapesResult.
 */
#include "pipeline/k2/shapes.hpp"

namespace gtfs_pipeline::k2::shapes {

ShapesResult validate_shapes_with_limits(const k1_parse::RawFile& /*file*/,
                                         std::span<const std::uint8_t> /*feed*/,
                                         std::uint64_t* /*byte_budget*/) {
  return {};
}

}  // namespace gtfs_pipeline::k2::shapes
