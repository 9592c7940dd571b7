#include "pipeline/k2/frame/table_frame.hpp"

namespace gtfs_pipeline::k2::common {

gtfs_core::Notice FileFindings::make_file_level(gtfs_core::EntityType type, OptText entity_id,
                                                Finding f) {
  return make_k2_notice(counter, f.code, type, std::move(entity_id), nullptr, file, std::nullopt,
                        std::move(f.field), std::move(f.observed), std::move(f.expected),
                        std::move(f.message), f.remediation);
}

gtfs_core::Notice RowFindings::make_as(OptText entity, Finding f) const {
  return make_k2_notice(out.counter, f.code, out.entity_type, std::move(entity), &row, out.file,
                        line, std::move(f.field), std::move(f.observed), std::move(f.expected),
                        std::move(f.message), f.remediation);
}

gtfs_core::Notice& RowFindings::report_as(OptText entity, Finding f) {
  out.notices.push_back(make_as(std::move(entity), std::move(f)));
  return out.notices.back();
}

}  // namespace gtfs_pipeline::k2::common
