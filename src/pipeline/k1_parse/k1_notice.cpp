#include "pipeline/k1_parse/k1_notice.hpp"

#include <utility>

#include <fmt/format.h>

#include "pipeline/common/notice_factory.hpp"

namespace gtfs_pipeline::k1_parse {

gtfs_core::Notice make_notice(std::uint32_t& counter, std::string_view code,
                              gtfs_core::EntityType entity_type, OptText entity_id, OptText file,
                              std::optional<std::uint64_t> line, OptText field,
                              OptText observed_value, std::string message,
                              std::string_view remediation) {
  return notice_factory::build("K1", "k1", counter, code, entity_type, std::move(entity_id),
                               std::nullopt, std::move(file), line, std::move(field),
                               std::move(observed_value), std::nullopt, std::move(message),
                               remediation);
}

gtfs_core::Notice unknown_file_notice(std::uint32_t& counter, const std::string& key) {
  return make_notice(counter, "ARC_007", gtfs_core::EntityType::File, key, key, std::nullopt,
                     std::nullopt, key, fmt::format("'{}' GTFS spesifikasyonunda tanımlı değil.", key),
                     "GTFS dışı dosyaları ZIP'ten kaldırın.");
}

}  // namespace gtfs_pipeline::k1_parse
