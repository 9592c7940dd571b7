/*
 * Builds the numbered notices of the table frame. A file-level notice names only the file and an
 * entity, while a row notice also carries the row's record number and row map. Both hand their
 * findings' counter to make_k2_notice_at, which numbers the notice.
 */
#include "pipeline/k2/frame/table_frame.hpp"

namespace gtfs_pipeline::k2::common {

gtfs_core::Notice FileFindings::make_file_level(gtfs_core::EntityType type, OptText entity_id,
                                                Finding f) {
  return make_k2_notice_at(counter,
                           {.entity_type = type, .entity_id = std::move(entity_id), .file = file},
                           std::move(f));
}

gtfs_core::Notice RowFindings::make_as(OptText entity, Finding f) const {
  // The row map is passed by address, together with the record number, to give the notice its
  // place. The entity type is always the file's, whichever entity the notice names.
  return make_k2_notice_at(out.counter,
                           {.entity_type = out.entity_type,
                            .entity_id = std::move(entity),
                            .file = out.file,
                            .line = line,
                            .row = &row},
                           std::move(f));
}

gtfs_core::Notice& RowFindings::report_as(OptText entity, Finding f) {
  out.notices.push_back(make_as(std::move(entity), std::move(f)));
  // The returned reference holds only until the next notice is appended, because push_back may
  // move the vector's elements.
  return out.notices.back();
}

}  // namespace gtfs_pipeline::k2::common
