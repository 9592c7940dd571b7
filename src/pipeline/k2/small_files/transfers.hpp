#pragma once
// transfers.txt records and their validator.
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"

namespace gtfs_pipeline::k2::transfers {

struct TransferRecord {
  std::string from_stop_id;  // as read; empty when the column is missing or the cell empty
  std::string to_stop_id;
  // As read, absent when missing or blank.
  std::optional<std::string> from_trip_id;
  std::optional<std::string> to_trip_id;
  std::optional<std::string> from_route_id;
  std::optional<std::string> to_route_id;
  std::optional<std::uint32_t> transfer_type;      // also when above 5; absent when unparsable
  std::optional<std::uint32_t> min_transfer_time;  // seconds
  common::RowMap row_map;
  std::uint64_t line = 0;
};

// One record per data row; Row findings TRF_004, TRF_001, TRF_002, TRF_005
// and GGL_001, row by row.
TableResult<TransferRecord> validate_transfers(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::transfers
