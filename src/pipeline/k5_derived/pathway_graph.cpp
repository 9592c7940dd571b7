#include "pipeline/k5_derived/pathway_graph.hpp"

namespace gtfs_pipeline::k5_derived {

void build_pathway_graph(const k2::EntityRecords& /*records*/, DerivedData& /*derived*/) {}

}  // namespace gtfs_pipeline::k5_derived
