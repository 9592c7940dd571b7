#pragma once
// The per-file stage: typed records of every GTFS file and the findings one
// file shows on its own.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "config/validator_config.hpp"
#include "core/notice.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/common/whitespace_roots.hpp"
#include "pipeline/common/whitespace_suppression.hpp"

namespace gtfs_pipeline::k2 {

struct K2Result {
  EntityRecords records;
  std::vector<gtfs_core::Notice> notices;
  whitespace_suppression::WhitespaceSuppressions whitespace;
  // Large files whose entry could not be read to its end, in visit order.
  std::vector<std::string> unavailable_files;
};

// Consumes the file table; the streamed validators reopen the archive.
K2Result validate_with_stream_limit_and_jp_signal_and_whitespace_roots(
    k1_parse::RawFileMap files, std::span<const std::uint8_t> feed,
    const gtfs_config::ValidatorConfig& config, bool jp_signal,
    const WhitespaceRoots& whitespace_roots);

}  // namespace gtfs_pipeline::k2
