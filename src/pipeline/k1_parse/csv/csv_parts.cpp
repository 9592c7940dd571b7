#include "pipeline/k1_parse/csv/csv_parts.hpp"

#include <algorithm>
#include <utility>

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

std::variant<CsvTokens, CsvTokenizeError> tokenize_csv_in_parts(std::string_view text,
                                                                std::size_t parts) {
  const std::size_t data_start = find_data_start(text);
  const std::vector<std::size_t> bounds = csv_part_bounds(text, data_start, parts);
  if (bounds.size() <= 2) return tokenize_csv(text);

  // The header alone first: it sets how many cells a data record keeps.
  auto head = tokenize_csv(text.substr(0, data_start));
  if (std::holds_alternative<CsvTokenizeError>(head)) return head;
  CsvTokens out = std::move(std::get<CsvTokens>(head));
  if (out.records.empty()) return tokenize_csv(text);
  const CsvTokenizeOptions options{.part_cell_limit = header_cell_limit(out.records[0].size())};

  const std::size_t count = bounds.size() - 1;
  std::vector<std::variant<CsvTokens, CsvTokenizeError>> results(count);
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

}  // namespace gtfs_pipeline::k1_parse
