/*
 * Defines validate_routes, which ignores its file and returns a default TableResult.
 */
#include "pipeline/k2/routes.hpp"

namespace gtfs_pipeline::k2::routes {

TableResult<RouteRecord> validate_routes(const k1_parse::RawFile& /*file*/) { return {}; }

}  // namespace gtfs_pipeline::k2::routes
