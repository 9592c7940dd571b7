#pragma once
// networks.txt records: rows turned into records, nothing reported.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k2::networks {

struct NetworkRecord {
  std::string network_id;                   // as read; empty when the column is missing
  std::optional<std::string> network_name;  // trimmed, when not empty
  common::RowMap row_map;
  std::uint64_t line = 0;
};

std::vector<NetworkRecord> validate_networks(const k1_parse::RawFile& file);

}  // namespace gtfs_pipeline::k2::networks
