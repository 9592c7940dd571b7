#pragma once
// agency.txt records.
#include <cstdint>
#include <optional>
#include <string>

namespace gtfs_pipeline::k2::agency {

struct AgencyRecord {
  std::optional<std::string> agency_id;  // as read, when not blank
  std::string agency_name;               // trimmed; empty when the column is absent
  std::string agency_url;                // as read when not blank, else empty
  std::string agency_timezone;           // trimmed; empty when the column is absent
  std::optional<std::string> agency_lang;
  std::optional<std::string> agency_phone;  // trimmed
  std::optional<std::string> agency_fare_url;
  std::optional<std::string> agency_email;
  std::optional<std::uint32_t> cemv_support;
  std::uint64_t line = 0;
};

}  // namespace gtfs_pipeline::k2::agency
