#include "pipeline/k2/frame/table_frame.hpp"

namespace gtfs_pipeline::k2::common {

gtfs_core::Notice FileFindings::make_file_level(gtfs_core::EntityType type, OptText entity_id,
                                                Finding f) {
  f.entity_type = type;
  f.entity_id = std::move(entity_id);
  f.file = std::string(file);
  f.line = std::nullopt;
  return make_k2_notice(counter, std::move(f));
}

gtfs_core::Notice RowFindings::make_as(OptText entity, Finding f) const {
  f.entity_type = out.entity_type;
  f.entity_id = std::move(entity);
  f.file = std::string(out.file);
  f.line = line;
  return make_k2_notice(out.counter, std::move(f), &row);
}

gtfs_core::Notice& RowFindings::report_as(OptText entity, Finding f) {
  out.notices.push_back(make_as(std::move(entity), std::move(f)));
  return out.notices.back();
}

}  // namespace gtfs_pipeline::k2::common
