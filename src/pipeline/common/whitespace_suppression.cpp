/*
 * Counts whitespace suppressions per file and key in nested maps, adding to existing counts; merge
 * folds another set's counts in by recording each one.
 */
#include "pipeline/common/whitespace_suppression.hpp"

namespace gtfs_pipeline::whitespace_suppression {

void WhitespaceSuppressions::record_n(std::string_view file, std::string_view key,
                                      std::uint64_t n) {
  // A zero count adds no entry, so no file or key ever appears with 0.
  if (n == 0) return;
  auto file_it = counts.find(file);
  if (file_it == counts.end()) file_it = counts.emplace(std::string(file), KeyCounts{}).first;
  auto key_it = file_it->second.find(key);
  if (key_it == file_it->second.end()) key_it = file_it->second.emplace(std::string(key), 0).first;
  key_it->second += n;
}

void WhitespaceSuppressions::merge(WhitespaceSuppressions other) {
  for (const auto& [file, keys] : other.counts)
    for (const auto& [key, n] : keys) record_n(file, key, n);
}

}  // namespace gtfs_pipeline::whitespace_suppression
