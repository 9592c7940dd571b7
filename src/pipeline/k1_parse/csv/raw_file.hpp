#pragma once
// One CSV file as the archive stage read it, and the table of such files.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "pipeline/k1_parse/csv/record_table.hpp"
#include "pipeline/k1_parse/csv/text_arena.hpp"

namespace gtfs_pipeline::k1_parse {

// Owner of the bytes the cells of a RawFile view: the decoded file text and
// the unquoted values that differ from their source bytes.
struct CellStorage {
  std::string text;
  TextArena arena;
};

struct RawFile {
  std::string name;                  // the key, e.g. "stops.txt"
  std::vector<std::string> headers;  // header cells trimmed of white space
  // Data records kept by the row checks, cells as tokenized (untrimmed), each
  // with its record number; always empty for the four large files.
  RecordTable rows;
  std::optional<std::string> entry_path;  // stored name when it differs from name
  std::uint32_t size = 0;                 // saturated at 4294967295
  std::shared_ptr<const CellStorage> storage;
};

// Keyed by file name; never iterate it to produce output (hash order varies).
using RawFileMap = absl::flat_hash_map<std::string, RawFile>;

// A RawFile built from literal cells, rows numbered 2, 3, ... (for tests and
// callers that make a file table without an archive).
RawFile raw_file_from_cells(std::string name, std::vector<std::string> headers,
                            const std::vector<std::vector<std::string>>& rows);

}  // namespace gtfs_pipeline::k1_parse
