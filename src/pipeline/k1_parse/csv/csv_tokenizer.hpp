#pragma once
// Lenient RFC 4180 reader of one decoded text file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "pipeline/k1_parse/csv/record_table.hpp"
#include "pipeline/k1_parse/csv/rfc4180_acc.hpp"
#include "pipeline/k1_parse/csv/text_arena.hpp"

namespace gtfs_pipeline::k1_parse {

inline constexpr std::string_view kUnclosedQuoteError =
    "Kapanmamış tırnak işareti (unclosed quote)";
// Advice of every CSV parse finding (ARC_013), from the archive stage and the
// streamed readers alike.
inline constexpr std::string_view kArc013Remediation =
    "CSV formatını kontrol edin; tırnak işaretlerinin doğru kapandığından emin olun.";

struct CsvTokens {
  // Header first; record i has record number i + 1. Cells view the text or
  // `arena` (values that unquoting changed).
  RecordTable records;
  bool truncated = false;
  Rfc4180Acc acc;
  TextArena arena;
};

struct CsvTokenizeError {
  std::string_view text;  // kUnclosedQuoteError
};

struct CsvTokenizeOptions {
  // At most this many data records are returned (the header is not counted).
  std::optional<std::uint64_t> max_data_records = std::nullopt;
  // The text is the head of a longer file, cut at an arbitrary byte: a quoted
  // field still open at its end ends there, like the cut itself, and the
  // result is marked truncated instead of failing.
  bool cut_head = false;
  // The text is a part of a file after its header: every record is a data
  // record keeping at most this many cells as views, and record numbers
  // count from 1 within the part.
  std::optional<std::size_t> part_cell_limit = std::nullopt;
};

// Cells a data record keeps as views under a header of `header_cells`: one
// more shows that the record is longer; the rest only counts.
std::size_t header_cell_limit(std::size_t header_cells);

// Splits `text` (valid UTF-8, no byte-order mark) into records. Fails only
// when the text ends inside a quoted field (unless options.cut_head).
std::variant<CsvTokens, CsvTokenizeError> tokenize_csv(std::string_view text,
                                                       const CsvTokenizeOptions& options = {});

}  // namespace gtfs_pipeline::k1_parse
