#pragma once
// Tokenizing a file read whole in parts on the worker pool: the data records
// are cut where records start, each part is tokenized apart and the parts
// are joined in order, with the result of a single pass.
#include <cstddef>
#include <string_view>
#include <variant>
#include <vector>

#include "pipeline/k1_parse/csv/csv_tokenizer.hpp"

namespace gtfs_pipeline::k1_parse {

// A part holds at least this much text; a smaller file is one part.
inline constexpr std::size_t kMinCsvPartBytes = std::size_t{1} << 20;  // 1 MiB
// Parts per processor, so that a slow part does not hold up the others.
inline constexpr std::size_t kCsvPartsPerProcessor = 4;

// How many parts a text of `bytes` is cut into with `processors` processors
// (one part without a pool to share them).
std::size_t csv_part_count(std::size_t bytes, std::size_t processors);

// Where the parts of the data records from `start` (a record start) begin,
// about `parts` equal parts, then the text's size; no part is empty.
std::vector<std::size_t> csv_part_bounds(std::string_view text, std::size_t start,
                                         std::size_t parts);

// tokenize_csv(text) (no limit, no cut head), the data records cut into
// about `parts` parts tokenized on the pool.
std::variant<CsvTokens, CsvTokenizeError> tokenize_csv_in_parts(std::string_view text,
                                                                std::size_t parts);

}  // namespace gtfs_pipeline::k1_parse
