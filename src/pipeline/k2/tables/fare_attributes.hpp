#pragma once
// fare_attributes.txt records and their validator.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/common/whitespace_suppression.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k2::fare_attributes {

struct FareAttributeRecord {
  std::string fare_id;  // as read
  std::optional<double> price;
  std::string currency_type;  // trimmed
  std::optional<std::uint32_t> payment_method;
  std::optional<std::uint32_t> transfers;
  std::optional<std::string> agency_id;  // as read, when not blank
  std::optional<std::uint32_t> transfer_duration;
  common::RowMap row_map;
  std::uint64_t line = 0;
};

struct FareAttributesResult {
  std::vector<FareAttributeRecord> records;
  std::vector<gtfs_core::Notice> notices;
  // Empty unless whitespace_root was true.
  whitespace_suppression::WhitespaceSuppressions whitespace;
};

// With whitespace_root, a value failing only because of surrounding white space
// is counted in the returned suppressions instead of reported.
FareAttributesResult validate_fare_attributes_inner(const k1_parse::RawFile& file,
                                                    bool whitespace_root);

}  // namespace gtfs_pipeline::k2::fare_attributes
