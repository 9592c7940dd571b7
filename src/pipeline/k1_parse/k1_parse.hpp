#pragma once
// The archive stage: opens the feed archive, reads and checks every text
// file at its root (the four large files only up to their header) and
// locations.geojson, and reports the archive-level findings.
#include <cstdint>
#include <span>
#include <variant>

#include "core/result.hpp"
#include "pipeline/k1_parse/k1_result.hpp"

namespace gtfs_pipeline::k1_parse {

using K1Outcome = std::variant<K1Result, gtfs_core::result::FatalError>;

// The archive bytes and the largest number of data rows a file may hold.
struct K1Input {
  std::span<const std::uint8_t> archive;
  std::uint32_t max_file_rows = 0;
  LargeFileHeadRead on_large_file_head = {};  // may be empty
};

// A fatal result (container failure or decompression limit) discards every
// notice and table built so far.
K1Outcome parse_archive(K1Input in);

}  // namespace gtfs_pipeline::k1_parse
