#pragma once
// The GTFS-JP extension files turned into records, one per data row; nothing
// is checked or reported here.
#include <vector>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/gtfs_jp/gtfs_jp_records.hpp"

namespace gtfs_pipeline::k2::gtfs_jp {

std::vector<agency_jp::AgencyJpRecord> read_agency_jp(const k1_parse::RawFile& file);
std::vector<office_jp::OfficeJpRecord> read_office_jp(const k1_parse::RawFile& file);
std::vector<pattern_jp::PatternJpRecord> read_pattern_jp(const k1_parse::RawFile& file);
std::vector<routes_jp::RouteJpRecord> read_routes_jp(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::gtfs_jp
