/*
 * Turns per-file data-row counts into ARC_022 notices for files over a row limit, sorted by file
 * name so that the output does not depend on hash order.
 */
#include "pipeline/k2/frame/row_limit.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/frame/k2_notice.hpp"

namespace gtfs_pipeline::k2 {

std::vector<gtfs_core::Notice> row_limit_notices(const RowCounts& row_counts, std::uint32_t limit) {
  std::vector<std::pair<std::string, std::uint64_t>> over;
  for (const auto& [file, count] : row_counts)
    if (count > limit) over.emplace_back(file, count);
  std::sort(over.begin(), over.end());  // hash order varies; names are unique

  std::vector<gtfs_core::Notice> notices;
  // A local counter, so the numbering starts again with every call.
  std::uint32_t counter = 0;
  for (auto& [file, count] : over) {
    notices.push_back(common::make_k2_notice_at(
        counter, {.entity_type = gtfs_core::EntityType::File, .entity_id = file, .file = file},
        {.code = "ARC_022",
         .observed = std::to_string(count),
         .message = fmt::format("'{}' dosyasında {} satır var; {} satır sınırını aşıyor.", file,
                                count, limit),
         .remediation = "Dosyayı küçük parçalara bölün veya gereksiz satırları kaldırın."}));
  }
  return notices;
}

}  // namespace gtfs_pipeline::k2
