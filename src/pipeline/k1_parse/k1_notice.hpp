#pragma once
// The archive stage's notices: stage "K1", tag "k1", one counter for the
// whole stage, locations.geojson included.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/notice.hpp"
#include "pipeline/common/notice_factory.hpp"

namespace gtfs_pipeline::k1_parse {

using OptText = std::optional<std::string>;

using notice_factory::Finding;

inline constexpr notice_factory::Stage kK1Stage{.name = "K1", .tag = "k1"};

// A notice of stage "K1" about one file: entity File, with the file name as
// entity identifier and file.
gtfs_core::Notice make_file_notice(std::uint32_t& counter, std::string_view file, Finding finding);

// ARC_007: the archive holds a file GTFS does not define.
gtfs_core::Notice unknown_file_notice(std::uint32_t& counter, const std::string& key);

}  // namespace gtfs_pipeline::k1_parse
