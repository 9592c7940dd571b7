// The two forms of an unreachable platform, before aggregation folds them.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "k6_job_run.hpp"
#include "pipeline/k6_analytics/pathway_analytics/pathway_analytics.hpp"
#include "kept_text.hpp"

namespace {

using namespace gtfs_pipeline;

// parent_station is stored only in row_map, as raw text, while location_type is set directly.
k2::stops::StopRecord stop(std::string id, std::uint32_t type, std::string parent) {
  k2::stops::StopRecord s;
  s.stop_id = std::move(id);
  s.location_type = type;
  s.row_map.emplace("parent_station", std::move(parent));
  return s;
}

// Station ST with the given children and one-way pathways from -> to.
k6_test::JobRun station(std::vector<k2::stops::StopRecord> children,
                        std::vector<std::pair<std::string, std::string>> edges) {
  k6_test::JobRun run;
  run.records.stops.push_back(stop("ST", 1, ""));
  for (auto& child : children) run.records.stops.push_back(std::move(child));
  // Each edge becomes a pathway whose ids are kept_text views, plus one adjacency entry from the
  // from stop to the to stop carrying the pathway's position. That position is read before
  // push_back, so it indexes the new record.
  for (const auto& [from, to] : edges) {
    k2::pathways::PathwayRecord p;
    p.pathway_id = test_support::kept_text(from + "-" + to);
    p.from_stop_id = test_support::kept_text(from);
    p.to_stop_id = test_support::kept_text(to);
    run.derived.pathway_graph[p.from_stop_id].emplace_back(p.to_stop_id,
                                                           run.records.pathways.size());
    run.records.pathways.push_back(std::move(p));
  }
  return run;
}

// Returns (entity_id, file, message) of the PTH_012 notices in job order. These notices are
// expected to carry both an entity id and a file.
std::vector<std::tuple<std::string, std::string, std::string>> unreachable(
    const k6_test::JobRun& run) {
  std::vector<std::tuple<std::string, std::string, std::string>> out;
  for (const auto& n : run.run(k6_analytics::check_pathway_analytics))
    if (n.rule_id == "PTH_012") out.emplace_back(*n.entity_id, *n.file, n.message);
  return out;
}

// With no location_type=2 entrance, each platform that appears in the pathway graph is reported
// against stops.txt. P1 and P2 are reported; P3, which has no pathways, is not. P2's padded parent
// " ST " still ties it to the station.
TEST(PathwayAnalytics, PlatformsOfAStationWithoutEntranceNameTheStopsFile) {
  const auto run = station({stop("P1", 0, "ST"), stop("P2", 0, " ST "), stop("P3", 0, "ST")},
                           {{"P2", "P1"}, {"P1", "P2"}});
  const auto got = unreachable(run);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_tuple(
                        "P1", "stops.txt",
                        "Platform 'P1' (istasyon 'ST') pathway ağında tanımlanmış ama istasyonda "
                        "location_type=2 entrance yok."));
  EXPECT_EQ(std::get<0>(got[1]), "P2");
}

// E1 reaches P1, but the only edge at P2 leads away from it, and pathways are one-way. So only P2
// is reported, this time against pathways.txt.
TEST(PathwayAnalytics, UnreachedPlatformsNameThePathwaysFile) {
  const auto run = station({stop("E1", 2, "ST"), stop("P1", 0, "ST"), stop("P2", 0, "ST")},
                           {{"E1", "P1"}, {"P2", "E1"}});
  EXPECT_EQ(unreachable(run),
            (std::vector<std::tuple<std::string, std::string, std::string>>{
                {"P2", "pathways.txt",
                 "Platform 'P2' (istasyon 'ST') hiçbir entrance'tan (location_type=2) pathway "
                 "graph üzerinden ulaşılamıyor."}}));
}

}  // namespace
