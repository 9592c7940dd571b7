#pragma once
// agency.txt records and their validator.
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_result.hpp"

namespace gtfs_pipeline::k2::agency {

struct AgencyRecord {
  std::optional<std::string> agency_id;     // as read, when not blank
  std::string agency_name;                  // trimmed; empty when the column is absent
  std::string agency_url;                   // as read when not blank, else empty
  std::string agency_timezone;              // trimmed; empty when the column is absent
  std::optional<std::string> agency_lang;   // as read, when not blank
  std::optional<std::string> agency_phone;  // trimmed
  std::optional<std::string> agency_fare_url;
  std::optional<std::string> agency_email;
  std::optional<std::uint32_t> cemv_support;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

TableResult<AgencyRecord> validate_agency(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::agency
