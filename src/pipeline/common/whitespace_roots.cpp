/*
 * Collects the distinct file names of DQ_016 notices into an ordered set; notices without a file
 * are skipped.
 */
#include "pipeline/common/whitespace_roots.hpp"

#include <string_view>

namespace gtfs_pipeline {
namespace {

constexpr std::string_view kPaddedValuesRule = "DQ_016";

}  // namespace

WhitespaceRoots collect_whitespace_roots(const std::vector<gtfs_core::Notice>& k1_notices) {
  WhitespaceRoots roots;
  for (const auto& n : k1_notices)
    if (n.rule_id == kPaddedValuesRule && n.file) roots.insert(*n.file);
  return roots;
}

}  // namespace gtfs_pipeline
