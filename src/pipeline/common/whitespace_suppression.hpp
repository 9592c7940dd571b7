#pragma once
// Per file and rule code, the findings not reported because a value matched or
// parsed only after trimming white space.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace gtfs_pipeline::whitespace_suppression {

using KeyCounts = std::map<std::string, std::uint64_t, std::less<>>;

struct WhitespaceSuppressions {
  // file name -> key -> count (at least 1 for every stored entry)
  std::map<std::string, KeyCounts, std::less<>> counts;

  // Adds n under file and key; n = 0 changes nothing.
  void record_n(std::string_view file, std::string_view key, std::uint64_t n);
  // Adds every count of other, file by file and key by key.
  void merge(WhitespaceSuppressions other);
};

}  // namespace gtfs_pipeline::whitespace_suppression
