#include "pipeline/k5_derived/pathway_graph.hpp"

#include <string>

namespace gtfs_pipeline::k5_derived {

void build_pathway_graph(const k2::EntityRecords& records, DerivedData& derived) {
  for (std::size_t p = 0; p < records.pathways.size(); ++p) {
    const auto& pathway = records.pathways[p];
    if (pathway.from_stop_id.empty() || pathway.to_stop_id.empty()) continue;
    const std::string from(pathway.from_stop_id);
    const std::string to(pathway.to_stop_id);
    derived.pathway_graph[from].emplace_back(to, p);
    if (pathway.is_bidirectional == 1u) derived.pathway_graph[to].emplace_back(from, p);
  }
}

}  // namespace gtfs_pipeline::k5_derived
