#pragma once
// JSON form of the report sets r1..r9.
#include "core/reports.hpp"
#include "platform/json_writer.hpp"

namespace gtfs_core::reports {

void write_report_set(gtfs_platform::JsonWriter& w, const ReportSet& r);

}  // namespace gtfs_core::reports
