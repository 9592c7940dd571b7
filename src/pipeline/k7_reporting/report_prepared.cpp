/*
 * Renumbers each notice from its position in the list, keeping the text before the first '/' of
 * its old id as a tag, then returns the notices with the file stats and the coverage flag placed
 * in the result's metrics.
 */
#include "pipeline/k7_reporting/report_prepared.hpp"

#include <string>
#include <string_view>

namespace gtfs_pipeline::k7_reporting {

K7Result report_prepared(std::vector<gtfs_core::Notice> notices,
                         std::vector<gtfs_core::metrics::FileInfo> file_stats,
                         const k2::EntityRecords& /*records*/,
                         const k5_derived::DerivedData& /*derived*/, bool coverage_complete) {
  K7Result result;
  std::size_t position = 0;
  for (auto& n : notices) {
    // An id with no '/' makes find return npos, so substr keeps the whole old id as the tag.
    const std::string_view tag = std::string_view(n.id).substr(0, n.id.find('/'));
    // The pre-increment makes positions 1-based: the third notice, of rule X with tag A, becomes
    // A/X#3.
    n.id = std::string(tag) + "/" + n.rule_id + "#" + std::to_string(++position);
  }
  result.notices = std::move(notices);
  result.metrics.file_stats = std::move(file_stats);
  result.metrics.coverage_complete = coverage_complete;
  return result;
}

}  // namespace gtfs_pipeline::k7_reporting
