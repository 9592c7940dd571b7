/*
 * Builds the archive stage's notices through notice_factory::make_notice with stage K1 and the
 * caller's counter. make_file_notice fills in a finding's entity fields from a file name, and
 * unknown_file_notice builds a whole ARC_007 finding.
 */
#include "pipeline/k1_parse/k1_notice.hpp"

#include <utility>

#include <fmt/format.h>

namespace gtfs_pipeline::k1_parse {

gtfs_core::Notice make_file_notice(std::uint32_t& counter, std::string_view file, Finding f) {
  // Overwrites any entity type, identifier or file the caller already set in the finding.
  f.entity_type = gtfs_core::EntityType::File;
  f.entity_id = std::string(file);
  f.file = std::string(file);
  return notice_factory::make_notice(kK1Stage, counter, std::move(f));
}

gtfs_core::Notice unknown_file_notice(std::uint32_t& counter, const std::string& key) {
  return notice_factory::make_notice(
      kK1Stage, counter,
      {.code = "ARC_007",
       .entity_type = gtfs_core::EntityType::File,
       .entity_id = key,
       .file = key,
       .observed = key,
       .message = fmt::format("'{}' GTFS spesifikasyonunda tanımlı değil.", key),
       .remediation = "GTFS dışı dosyaları ZIP'ten kaldırın."});
}

}  // namespace gtfs_pipeline::k1_parse
