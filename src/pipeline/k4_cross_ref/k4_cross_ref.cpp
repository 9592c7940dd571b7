#include "pipeline/k4_cross_ref/k4_cross_ref.hpp"

namespace gtfs_pipeline::k4_cross_ref {

K4Result check_with_files_and_whitespace_roots(const k2::EntityRecords& /*records*/,
                                               const k3_entity_graph::EntityMap& /*entity_map*/,
                                               std::uint32_t /*today*/,
                                               const recovery::FileAvailability& /*availability*/,
                                               const WhitespaceRoots& /*whitespace_roots*/) {
  return {};
}

}  // namespace gtfs_pipeline::k4_cross_ref
