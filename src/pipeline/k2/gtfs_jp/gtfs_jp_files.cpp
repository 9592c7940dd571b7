/*
 * Turns the GTFS-JP extension files into records, one per data row in file order, without checking
 * or reporting anything. Each reader hands read_rows a lambda that pulls its key field from the
 * row map, then moves the row map and the record number into the record. Records of pattern_jp and
 * routes_jp then get their four shared texts from with_pattern_texts, which reads them from the
 * record's own row map.
 */
#include "pipeline/k2/gtfs_jp/gtfs_jp_files.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k2::gtfs_jp {
namespace {

using common::RowMap;

// Calls make(row map, record number) for every data row, in file order; the
// record number is the one the archive stage kept for the row.
template <class Record, class Make>
std::vector<Record> read_rows(const k1_parse::RawFile& file, Make&& make) {
  std::vector<Record> records;
  records.reserve(file.rows.size());
  const common::SharedFileRows rows = common::file_rows(file);
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    RowMap row = common::RowMap(rows, i);
    records.push_back(make(std::move(row), file.rows.line(i)));
  }
  return records;
}

// Fills the four optional texts shared by pattern_jp and routes_jp records.
template <class Record>
Record with_pattern_texts(Record r) {
  // Reads from r.row_map, so the row map must already be moved into the record before this call.
  r.route_update_date = common::get_trimmed_nonempty(r.row_map, "route_update_date");
  r.origin_stop = common::get_trimmed_nonempty(r.row_map, "origin_stop");
  r.via_stop = common::get_trimmed_nonempty(r.row_map, "via_stop");
  r.destination_stop = common::get_trimmed_nonempty(r.row_map, "destination_stop");
  return r;
}

}  // namespace

std::vector<agency_jp::AgencyJpRecord> read_agency_jp(const k1_parse::RawFile& file) {
  return read_rows<agency_jp::AgencyJpRecord>(file, [](RowMap row, std::uint64_t line) {
    agency_jp::AgencyJpRecord r;
    // agency_id stays empty when get_lexical_field gives nothing; otherwise its view is copied
    // into an owned string.
    if (const auto id = common::get_lexical_field(row, "agency_id")) r.agency_id = std::string(*id);
    r.row_map = std::move(row);
    r.line = line;
    return r;
  });
}

std::vector<office_jp::OfficeJpRecord> read_office_jp(const k1_parse::RawFile& file) {
  return read_rows<office_jp::OfficeJpRecord>(file, [](RowMap row, std::uint64_t line) {
    office_jp::OfficeJpRecord r;
    // office_id is taken raw and untrimmed, while office_name is trimmed and left absent when
    // empty.
    r.office_id = common::get_raw_field(row, "office_id");
    r.office_name = common::get_trimmed_nonempty(row, "office_name");
    r.row_map = std::move(row);
    r.line = line;
    return r;
  });
}

std::vector<pattern_jp::PatternJpRecord> read_pattern_jp(const k1_parse::RawFile& file) {
  return read_rows<pattern_jp::PatternJpRecord>(file, [](RowMap row, std::uint64_t line) {
    pattern_jp::PatternJpRecord r;
    // The pattern id is trimmed but is kept even when it is empty.
    r.jp_pattern_id = common::get_trimmed_text(row, "jp_pattern_id");
    r.row_map = std::move(row);
    r.line = line;
    return with_pattern_texts(std::move(r));
  });
}

std::vector<routes_jp::RouteJpRecord> read_routes_jp(const k1_parse::RawFile& file) {
  return read_rows<routes_jp::RouteJpRecord>(file, [](RowMap row, std::uint64_t line) {
    routes_jp::RouteJpRecord r;
    r.route_id = common::get_trimmed_text(row, "route_id");
    r.row_map = std::move(row);
    r.line = line;
    return with_pattern_texts(std::move(r));
  });
}

}  // namespace gtfs_pipeline::k2::gtfs_jp
