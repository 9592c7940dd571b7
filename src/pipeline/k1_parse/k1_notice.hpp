#pragma once
// The archive stage's one way to build a notice (tag "k1", one counter for
// the whole stage, locations.geojson included).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/notice.hpp"

namespace gtfs_pipeline::k1_parse {

using OptText = std::optional<std::string>;

gtfs_core::Notice make_notice(std::uint32_t& counter, std::string_view code,
                              gtfs_core::EntityType entity_type, OptText entity_id, OptText file,
                              std::optional<std::uint64_t> line, OptText field,
                              OptText observed_value, std::string message,
                              std::string_view remediation);

// ARC_007: the archive holds a file GTFS does not define.
gtfs_core::Notice unknown_file_notice(std::uint32_t& counter, const std::string& key);

}  // namespace gtfs_pipeline::k1_parse
