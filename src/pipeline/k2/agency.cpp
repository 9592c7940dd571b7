/*
 * Returns a default-built table result for agency.txt without reading the file.
 */
#include "pipeline/k2/agency.hpp"

namespace gtfs_pipeline::k2::agency {

TableResult<AgencyRecord> validate_agency(const k1_parse::RawFile& /*file*/) { return {}; }

}  // namespace gtfs_pipeline::k2::agency
