#pragma once
// The per-file stage: typed records of every GTFS file and the findings one
// file shows on its own.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "config/validator_config.hpp"
#include "core/notice.hpp"
#include "pipeline/common/whitespace_roots.hpp"
#include "pipeline/common/whitespace_suppression.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k2/own_thread_reads.hpp"

namespace gtfs_pipeline::k2 {

struct K2Result {
  EntityRecords records;
  std::vector<gtfs_core::Notice> notices;
  whitespace_suppression::WhitespaceSuppressions whitespace;
  // Large files whose entry could not be read to its end, in visit order.
  std::vector<std::string> unavailable_files;
};

// What the per-file stage reads. It takes the archive stage's file table
// over and releases it before stop_times is read; the streamed validators
// reopen the archive bytes.
struct K2Input {
  k1_parse::RawFileMap files;
  std::span<const std::uint8_t> feed;
  const gtfs_config::ValidatorConfig& config;
  bool jp_signal = false;  // a GTFS-JP file is in the archive
  const WhitespaceRoots& whitespace_roots;
  // Reads of the files read on threads of their own that started before the
  // stage; may be null.
  EarlyReads* early_reads = nullptr;
};

K2Result validate_files(K2Input in);

}  // namespace gtfs_pipeline::k2
