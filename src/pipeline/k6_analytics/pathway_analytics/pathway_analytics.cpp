// PTH_012, PTH_013, PTH_015: platforms reachable from entrances, accessible routes, walking speeds.
#include "pipeline/k6_analytics/pathway_analytics/pathway_analytics.hpp"

#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k6_analytics/k6_notice.hpp"
#include "platform/float_format.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;
using Graph = k5_derived::PathwayGraph;
using Visited = absl::flat_hash_set<std::string_view>;
using Children = absl::flat_hash_map<std::string_view, std::vector<const k2::stops::StopRecord*>>;

constexpr std::uint32_t kStation = 1;
constexpr std::uint32_t kEntrance = 2;
constexpr std::uint32_t kBoardingArea = 4;
// Slope limit is a ratio, so 0.08 is an 8% grade; a pathway passes with a slope of magnitude up to
// 0.08 and a min_width of at least 0.9 m.
constexpr double kMaxAccessibleSlope = 0.08;
constexpr double kMinAccessibleWidth = 0.9;
// Walking speed ceiling in metres per second, compared against length divided by traversal_time.
constexpr double kMaxWalkingSpeed = 3.0;

// Gives the outgoing edges of a node, or nullptr when the graph has no entry for it; callers use
// nullptr to mean "not in the pathway network".
const Graph::mapped_type* edges_of(const Graph& graph, std::string_view node) {
  const auto it = graph.find(node);
  return it == graph.end() ? nullptr : &it->second;
}

// An absent max_slope or min_width counts as passing. The slope is compared by magnitude, so a
// downhill slope of -0.1 fails just as +0.1 does.
bool wheelchair_usable(const k2::pathways::PathwayRecord& p) {
  const bool slope_ok = !p.max_slope || std::fabs(*p.max_slope) <= kMaxAccessibleSlope;
  const bool width_ok = !p.min_width || *p.min_width >= kMinAccessibleWidth;
  return slope_ok && width_ok;
}

// Breadth-first from the entrances over the edges whose pathway passes `usable`.
template <typename Usable>
Visited reachable(const Graph& graph, const std::vector<std::string_view>& entrances,
                  Usable usable) {
  Visited visited;
  std::deque<std::string_view> queue;
  for (const auto e : entrances)
    if (visited.insert(e).second) queue.push_back(e);
  while (!queue.empty()) {
    const auto node = queue.front();
    queue.pop_front();
    const auto* edges = edges_of(graph, node);
    if (edges == nullptr) continue;
    // Each edge's value is handed to `usable`; the accessible search passes pathway row indexes
    // here and looks them up in the set of wheelchair-usable rows.
    for (const auto& [target, row] : *edges)
      if (usable(row) && visited.insert(target).second) queue.push_back(target);
  }
  return visited;
}

// A platform counts as reached itself or through one of its own children.
bool reached(std::string_view platform, const Visited& visited, const Children& children) {
  // Only one level of children is checked, such as a boarding area directly under the platform,
  // not grandchildren.
  if (visited.contains(platform)) return true;
  const auto it = children.find(platform);
  if (it == children.end()) return false;
  for (const auto* child : it->second)
    if (visited.contains(std::string_view(child->stop_id))) return true;
  return false;
}

void no_entrance(std::string_view platform, std::string_view station, JobNotices& notices,
                 std::uint32_t& counter) {
  // The notice fields take owned strings, while the platform id is only a view into the stop
  // records.
  const std::string id(platform);
  notices.push_back(k6_notice(
      counter, {.code = "PTH_012",
                .entity_type = EntityType::Stop,
                .entity_id = id,
                .scope_key = id,
                .file = "stops.txt",
                .message = fmt::format(
                    "Platform '{}' (istasyon '{}') pathway ağında tanımlanmış ama istasyonda "
                    "location_type=2 entrance yok.",
                    platform, station),
                .remediation = "İstasyona giriş noktası (location_type=2) ekleyin ve pathway "
                               "bağlantılarını tamamlayın."}));
}

void unreachable(std::string_view platform, std::string_view station, JobNotices& notices,
                 std::uint32_t& counter) {
  const std::string id(platform);
  notices.push_back(k6_notice(
      counter,
      {.code = "PTH_012",
       .entity_type = EntityType::Stop,
       .entity_id = id,
       .scope_key = id,
       .file = "pathways.txt",
       .message = fmt::format(
           "Platform '{}' (istasyon '{}') hiçbir entrance'tan (location_type=2) pathway "
           "graph üzerinden ulaşılamıyor.",
           platform, station),
       .remediation = "Entrance ile bu platform arasındaki pathway bağlantılarını tamamlayın."}));
}

void no_accessible_route(std::string_view station, JobNotices& notices, std::uint32_t& counter) {
  const std::string id(station);
  notices.push_back(k6_notice(
      counter,
      {.code = "PTH_013",
       .entity_type = EntityType::Stop,
       .entity_id = id,
       .scope_key = id,
       .file = "pathways.txt",
       .observed = "max_slope > 8% or min_width < 0.9m",
       .expected = "max_slope ≤ 8% ve min_width ≥ 0.9m olan en az 1 path",
       .message = fmt::format(
           "İstasyon '{}' — entrance'tan platforma tekerlekli sandalye ile erişilebilir "
           "pathway rotası yok (tüm pathlarda max_slope > 8% veya min_width < 0.9m).",
           station),
       .remediation = "Accessibility koşullarını (max_slope ≤ 0.08, min_width ≥ 0.9) sağlayan bir "
                      "entrance-to-platform rotası oluşturun."}));
}

void walking_speeds(const k2::EntityRecords& records, JobNotices& notices, std::uint32_t& counter) {
  const std::string limit = gtfs_platform::format_text_float(kMaxWalkingSpeed);
  for (const auto& p : records.pathways) {
    // Rows without an id, without a positive length (the negated test also rejects NaN), or
    // without a non-zero traversal_time are skipped, which also keeps the division below from
    // dividing by zero.
    if (p.pathway_id.empty() || !p.length || !(*p.length > 0) || !p.traversal_time ||
        *p.traversal_time == 0)
      continue;
    // For example, length 100 m over traversal_time 20 s gives 5 m/s, which exceeds 3.0 and is
    // reported.
    const double speed = *p.length / static_cast<double>(*p.traversal_time);
    if (!(speed > kMaxWalkingSpeed)) continue;
    const std::string length = gtfs_platform::format_text_float(*p.length);
    notices.push_back(k6_notice(
        counter,
        {.code = "PTH_015",
         .entity_type = EntityType::Pathway,
         .entity_id = std::string(p.pathway_id),
         .scope_key = std::string(p.pathway_id),
         .file = "pathways.txt",
         .line = p.line,
         .field = "traversal_time|length",
         .observed = fmt::format("{:.2f} m/s ({}m / {}s)", speed, length, *p.traversal_time),
         .expected = fmt::format("≤ {} m/s", limit),
         .message = fmt::format(
             "pathway_id '{}' length={}m ve traversal_time={}s'den türetilen hız {:.2f} "
             "m/s — makul sınır {} m/s.",
             p.pathway_id, length, *p.traversal_time, speed, limit),
         .remediation = "traversal_time ve length değerlerini gerçekçi olarak güncelleyin."}));
  }
}

}  // namespace

void check_pathway_analytics(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto& records = input.records;
  const auto& graph = input.derived.pathway_graph;
  // Without any pathways there is nothing to analyse, so walking speeds are not checked either.
  if (records.pathways.empty()) return;

  // Maps each stop to its trimmed parent_station. With insert_or_assign, a repeated stop_id keeps
  // the parent of its last row.
  absl::flat_hash_map<std::string_view, std::string_view> parent_of;
  for (const auto& stop : records.stops) {
    const auto parent = k2::common::get_trimmed_field(stop.row_map, "parent_station");
    if (parent && !parent->empty())
      parent_of.insert_or_assign(std::string_view(stop.stop_id), *parent);
  }
  // Groups stops under their parent id. This covers every parent level, so a platform's boarding
  // areas are listed under the platform, and `reached` relies on that.
  Children children;
  if (!parent_of.empty())
    for (const auto& stop : records.stops) {
      const auto it = parent_of.find(std::string_view(stop.stop_id));
      if (it != parent_of.end()) children[it->second].push_back(&stop);
    }
  // Wheelchair usability is worked out once per pathway row, up front, and is then shared by every
  // station's accessible search.
  absl::flat_hash_set<std::size_t> accessible;
  for (std::size_t row = 0; row < records.pathways.size(); ++row)
    if (wheelchair_usable(records.pathways[row])) accessible.insert(row);

  for (const auto& station : records.stops) {
    // A stop whose location_type is absent does not equal 1, so only explicit stations are
    // examined.
    if (station.location_type != kStation || station.stop_id.empty()) continue;
    const auto kids = children.find(std::string_view(station.stop_id));
    // Stations with no children are skipped, as is every station when the derived graph has no
    // nodes.
    if (kids == children.end() || kids->second.empty() || graph.empty()) continue;
    bool in_network = false;
    std::vector<std::string_view> entrances;
    std::vector<std::string_view> platforms;
    for (const auto* child : kids->second) {
      const std::string_view id = child->stop_id;
      // The station takes part only if at least one child has outgoing edges in the graph.
      in_network = in_network || edges_of(graph, id) != nullptr;
      // A missing location_type is treated as 0, so such children count as platforms. Boarding
      // areas (4) are checked as platforms too.
      const std::uint32_t type = child->location_type.value_or(0);
      if (type == kEntrance) entrances.push_back(id);
      if (type == 0 || type == kBoardingArea) platforms.push_back(id);
    }
    if (!in_network || platforms.empty()) continue;
    // With no entrance there is nothing to search from, so PTH_012 is raised for each platform
    // that itself has edges, and the station gets no PTH_013.
    if (entrances.empty()) {
      for (const auto platform : platforms)
        if (edges_of(graph, platform) != nullptr)
          no_entrance(platform, station.stop_id, notices, counter);
      continue;
    }
    // First pass: every edge may be followed. Each platform reached neither directly nor through a
    // child gets its own PTH_012.
    const auto all = reachable(graph, entrances, [](std::size_t) { return true; });
    for (const auto platform : platforms)
      if (!reached(platform, all, children))
        unreachable(platform, station.stop_id, notices, counter);
    // Second pass: only edges whose pathway row passed wheelchair_usable may be followed.
    const auto usable =
        reachable(graph, entrances, [&](std::size_t row) { return accessible.contains(row); });
    // One accessibly reached platform clears the station. A station whose platforms are
    // unreachable even in the first pass therefore gets PTH_013 as well as PTH_012.
    bool any = false;
    for (const auto platform : platforms) any = any || reached(platform, usable, children);
    if (!any) no_accessible_route(station.stop_id, notices, counter);
  }
  // Speeds are checked over every pathway row, independent of the station loop above.
  walking_speeds(records, notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
