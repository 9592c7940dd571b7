/*
 * Returns a default-built fare_attributes result, reading neither the file nor the whitespace_root
 * flag it receives.
 */
#include "pipeline/k2/fare_attributes.hpp"

namespace gtfs_pipeline::k2::fare_attributes {

FareAttributesResult validate_fare_attributes_inner(const k1_parse::RawFile& /*file*/,
                                                    bool /*whitespace_root*/) {
  return {};
}

}  // namespace gtfs_pipeline::k2::fare_attributes
