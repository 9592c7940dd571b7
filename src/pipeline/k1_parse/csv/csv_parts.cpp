#include "pipeline/k1_parse/csv/csv_parts.hpp"

#include <algorithm>
#include <utility>

#include "pipeline/k1_parse/csv/csv_bytes.hpp"
#include "pipeline/k1_parse/csv/record_bounds.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k1_parse {

std::size_t csv_part_count(std::size_t bytes, std::size_t processors) {
  if (processors <= 1) return 1;
  return std::clamp<std::size_t>(bytes / kMinCsvPartBytes, 1, processors * kCsvPartsPerProcessor);
}

std::vector<std::size_t> csv_part_bounds(std::string_view text, std::size_t start,
                                         std::size_t parts) {
  std::vector<std::size_t> bounds{start};
  const std::size_t share = (text.size() - start) / std::max<std::size_t>(parts, 1);
  for (std::size_t k = 1; k < parts; ++k) {
    const std::size_t cut = record_start_from(text, bounds.back(), start + share * k);
    if (cut > bounds.back() && cut < text.size()) bounds.push_back(cut);
  }
  if (bounds.back() < text.size()) bounds.push_back(text.size());
  return bounds;
}

namespace {

using Tokenized = std::variant<CsvTokens, CsvTokenizeError>;

// Cuts right after the first LF at or after each target: no scan of the
// records before it is needed, but the LF may lie inside a quoted value.
std::vector<std::size_t> line_part_bounds(std::string_view text, std::size_t start,
                                          std::size_t parts) {
  std::vector<std::size_t> bounds{start};
  const std::size_t share = (text.size() - start) / std::max<std::size_t>(parts, 1);
  for (std::size_t k = 1; k < parts; ++k) {
    const std::size_t target = std::max(bounds.back(), start + share * k);
    const std::size_t lf = text.find(csv_bytes::kLf, target);
    if (lf == std::string_view::npos) break;
    if (lf + 1 > bounds.back() && lf + 1 < text.size()) bounds.push_back(lf + 1);
  }
  if (bounds.back() < text.size()) bounds.push_back(text.size());
  return bounds;
}

// The header, then the data records of the parts between `bounds`
// tokenized on the pool, joined in order; the first failed part's error.
Tokenized tokenize_parts(std::string_view text, const std::vector<std::size_t>& bounds) {
  // The header alone first: it sets how many cells a data record keeps.
  auto head = tokenize_csv(text.substr(0, bounds.front()));
  if (std::holds_alternative<CsvTokenizeError>(head)) return head;
  CsvTokens out = std::move(std::get<CsvTokens>(head));
  if (out.records.empty()) return tokenize_csv(text);
  const CsvTokenizeOptions options{.part_cell_limit = header_cell_limit(out.records[0].size())};

  const std::size_t count = bounds.size() - 1;
  std::vector<Tokenized> results(count);
  gtfs_platform::worker_pool::for_each_index(count, [&](std::size_t k) {
    results[k] = tokenize_csv(text.substr(bounds[k], bounds[k + 1] - bounds[k]), options);
  });

  std::vector<RecordTable> tables;
  tables.reserve(count + 1);
  tables.push_back(std::move(out.records));
  std::uint64_t records_before = tables.back().size();
  for (auto& result : results) {
    if (std::holds_alternative<CsvTokenizeError>(result)) return std::get<CsvTokenizeError>(result);
    CsvTokens& part = std::get<CsvTokens>(result);
    merge_later(out.acc, part.acc, records_before);
    out.arena.absorb(std::move(part.arena));
    records_before += part.records.size();
    tables.push_back(std::move(part.records));
  }
  out.records = RecordTable::join(tables);
  return out;
}

}  // namespace

Tokenized tokenize_csv_in_parts(std::string_view text, std::size_t parts) {
  const std::size_t data_start = find_data_start(text);
  // Parts cut after line breaks first. A part that starts where a record
  // starts fails exactly when its end lies inside a quoted value: then no
  // cut after it is trusted, and the records are cut where they start.
  const std::vector<std::size_t> by_lines = line_part_bounds(text, data_start, parts);
  if (by_lines.size() > 2) {
    Tokenized quick = tokenize_parts(text, by_lines);
    if (std::holds_alternative<CsvTokens>(quick)) return quick;
  }
  const std::vector<std::size_t> bounds = csv_part_bounds(text, data_start, parts);
  if (bounds.size() <= 2) return tokenize_csv(text);
  return tokenize_parts(text, bounds);
}

}  // namespace gtfs_pipeline::k1_parse
