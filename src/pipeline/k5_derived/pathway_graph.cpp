/*
 * Builds a stop-id adjacency map from the pathway records: each record naming both stops adds an
 * edge to its other end, tagged with index p, and one with is_bidirectional == 1 also adds the
 * reverse edge.
 */
#include "pipeline/k5_derived/pathway_graph.hpp"

namespace gtfs_pipeline::k5_derived {

void build_pathway_graph(const k2::EntityRecords& records, DerivedData& derived) {
  for (std::size_t p = 0; p < records.pathways.size(); ++p) {
    const auto& pathway = records.pathways[p];
    if (pathway.from_stop_id.empty() || pathway.to_stop_id.empty()) continue;
    derived.pathway_graph[pathway.from_stop_id].emplace_back(pathway.to_stop_id, p);
    if (pathway.is_bidirectional == 1u)
      derived.pathway_graph[pathway.to_stop_id].emplace_back(pathway.from_stop_id, p);
  }
}

}  // namespace gtfs_pipeline::k5_derived
