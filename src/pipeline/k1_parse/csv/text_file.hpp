#pragma once
// Reading, decoding and checking one text file at the archive root.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "pipeline/k1_parse/stage_state.hpp"
#include "platform/zip_archive.hpp"

namespace gtfs_pipeline::k1_parse {

// Handles the root text file `key` (stored as `raw`): size and line-break
// findings, decoding, tokenizing, header and row checks; stores its RawFile
// (GTFS names) or its column names (custom names). A failed read is fatal.
std::optional<gtfs_core::result::FatalError> read_root_text_file(
    StageState& st, std::string_view key, std::string_view raw,
    const gtfs_platform::ZipEntry& entry, gtfs_platform::ZipEntryReader reader,
    std::uint32_t max_file_rows);

}  // namespace gtfs_pipeline::k1_parse
