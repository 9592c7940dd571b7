#pragma once
// The file-level pass of routes.txt over route names that several routes
// share: RTS_019 (same names, route type and agency), RTS_026 (one short name,
// different long names), RTS_027 (one long name, different short names).
#include <vector>

#include "pipeline/k2/frame/table_frame.hpp"
#include "pipeline/k2/tables/routes.hpp"

namespace gtfs_pipeline::k2::routes {

// Appends one notice per shared name, first all RTS_019, then RTS_026, then
// RTS_027, each kind in ascending order of its lower-cased name key.
void append_route_name_duplicates(const std::vector<RouteRecord>& routes,
                                  common::FileFindings& out);

}  // namespace gtfs_pipeline::k2::routes
