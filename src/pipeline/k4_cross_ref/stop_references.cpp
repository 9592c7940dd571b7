// STP_009, STP_010, STP_011, STP_036, STP_012, STP_021, STP_015, STP_026,
// STP_043, STP_032
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/row_field.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"
#include "platform/unicode.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;
using k2::stops::StopRecord;

// location_type values used below; 3 has no name here but falls inside the 2..4 range of STP_011
// and the 1..4 range of STP_043.
constexpr std::uint32_t kPlatform = 0;
constexpr std::uint32_t kStation = 1;
constexpr std::uint32_t kEntrance = 2;
constexpr std::uint32_t kBoardingArea = 4;

// Gives the observed text of a location_type; an absent type stays absent, so the finding carries
// no observed value instead of an empty one.
std::optional<std::string> decimal(std::optional<std::uint32_t> value) {
  return value ? std::optional<std::string>(std::to_string(*value)) : std::nullopt;
}

// Pathways one job of the worker pool collects the endpoints of.
constexpr std::size_t kPathwaysPerJob = 16384;

// One stop under check, with what its findings share.
struct StopCheck {
  // Both references are borrowed: a StopCheck lives for one row of the block loop, while the stop
  // record and the block's findings vector stay alive.
  const StopRecord& stop;
  std::string_view ps;    // parent_station as written
  // check_parent and check_location_type test ps_t for emptiness, so a parent_station of only
  // blanks counts as unset there; lookups and messages keep ps as written.
  std::string_view ps_t;  // parent_station trimmed
  std::vector<notice_factory::Finding>& findings;

  // Appends to the vector emit_by_blocks hands this block, not to K4State; every finding names the
  // stop_id as both entity and scope key, at the stop's stops.txt line.
  void emit(std::string_view code, std::string_view field, std::optional<std::string> observed,
            std::optional<std::string> expected, std::string message,
            std::string_view remediation) {
    findings.push_back({.code = code,
                        .entity_type = EntityType::Stop,
                        .entity_id = stop.stop_id,
                        .scope_key = stop.stop_id,
                        .file = std::string(kStopsFile),
                        .line = stop.line,
                        .field = std::string(field),
                        .observed = std::move(observed),
                        .expected = std::move(expected),
                        .message = std::move(message),
                        .remediation = remediation});
  }
};

// The stop that first declared `stop_id`, if any.
const StopRecord* declared_stop(const K4Input& in, std::string_view stop_id) {
  // entity_map gives the position of the declaring record; a position outside records.stops is
  // treated as undeclared rather than read out of range.
  const auto it = in.entity_map.stop_ids.find(stop_id);
  if (it == in.entity_map.stop_ids.end() || it->second >= in.records.stops.size()) return nullptr;
  return &in.records.stops[it->second];
}

// Reports STP_009 for an undeclared parent and returns there, so one stop never gets both STP_009
// and STP_010.
void check_parent(const K4Input& in, StopCheck& c) {
  if (c.ps_t.empty()) return;
  const StopRecord* parent = declared_stop(in, c.ps);
  if (parent == nullptr) {
    c.emit("STP_009", "parent_station", std::string(c.ps), std::nullopt,
           fmt::format("parent_station '{}' stops.txt'te tanımlı değil.", c.ps),
           "Geçerli bir stop_id'yi parent_station olarak kullanın.");
    return;
  }
  // A boarding area's parent is checked by the boarding-area rule instead.
  if (c.stop.location_type == kBoardingArea || parent->location_type == kStation) return;
  // A declared parent without location_type also lands here, since an empty optional never equals
  // 1; decimal then leaves observed empty.
  c.emit("STP_010", "parent_station", decimal(parent->location_type), "1",
         fmt::format("'{}' istasyonunun location_type'ı 1 (station) olmalı.", c.ps),
         "parent_station olarak yalnızca location_type=1 olan duraklarla referans verin.");
}

// The two rules exclude each other: types 2..4 need a parent (STP_011), type 1 must have none
// (STP_036); type 0 and an absent type are not checked here.
void check_location_type(StopCheck& c) {
  const auto lt = c.stop.location_type;
  if (!lt) return;
  if (*lt >= kEntrance && *lt <= kBoardingArea && c.ps_t.empty())
    c.emit("STP_011", "parent_station", std::nullopt, "must be set",
           fmt::format("location_type={} olan durak için parent_station zorunludur.", *lt),
           "Bu durak tipine bir istasyon (location_type=1) parent_station olarak atayın.");
  else if (*lt == kStation && !c.ps_t.empty())
    c.emit("STP_036", "parent_station", std::string(c.ps), "must be empty",
           fmt::format("İstasyon '{}' (location_type=1) parent_station='{}' içeriyor; "
                       "istasyonlar üst varlık olarak parent_station içermemelidir.",
                       c.stop.stop_id, c.ps),
           "İstasyondan parent_station alanını kaldırın; sadece location_type 2/3/4 için "
           "parent_station gerekir.");
}

void check_use_in_stop_times(const StopTimesTables& tables, StopCheck& c) {
  const auto lt = c.stop.location_type;
  // Reports only stops that stop_times.txt names and whose location_type is set and not 0; when
  // the stop-time step did not run, stops_empty is true and nothing is reported.
  if (tables.stops_empty() || !lt || *lt == kPlatform || !tables.has_stop(c.stop.stop_id)) return;
  c.emit("STP_012", "location_type", std::to_string(*lt), "0 or empty",
         fmt::format("stop_id '{}' stop_times'ta kullanılıyor ama location_type={} (sadece 0 "
                     "veya boş olmalı).",
                     c.stop.stop_id, *lt),
         "stop_times'ta yalnızca location_type=0 (veya boş) olan durakları kullanın.");
}

void check_boarding_area(const K4Input& in, StopCheck& c) {
  // Complements check_parent, which skips boarding areas: an undeclared parent is left to STP_009
  // and a parent without location_type passes, so only a declared parent with a set location_type
  // other than 0 is reported.
  if (c.stop.location_type != kBoardingArea || c.ps.empty()) return;
  const StopRecord* parent = declared_stop(in, c.ps);
  if (parent == nullptr || !parent->location_type || *parent->location_type == kPlatform) return;
  c.emit("STP_021", "parent_station",
         fmt::format("{} (location_type={})", c.ps, *parent->location_type), "location_type=0",
         fmt::format("Boarding area '{}' için parent_station '{}' platform (location_type=0) "
                     "olmalı.",
                     c.stop.stop_id, c.ps),
         "Boarding area'nın parent_station'ını location_type=0 olan bir platform olarak "
         "ayarlayın.");
}

void check_level(const K4Input& in, bool levels_unavailable, StopCheck& c) {
  // With levels.txt unreadable no level can be known to be undeclared.
  if (!c.stop.level_id || levels_unavailable || in.entity_map.level_ids.contains(*c.stop.level_id))
    return;
  c.emit("STP_015", "level_id", *c.stop.level_id, std::nullopt,
         fmt::format("'{}' durağının level_id '{}' levels.txt'te tanımlı değil.", c.stop.stop_id,
                     *c.stop.level_id),
         "Geçerli bir level_id kullanın veya levels.txt'e bu katmanı ekleyin.");
}

void check_stop_access(StopCheck& c) {
  // Read from the raw row; an empty value means unset and no stop_access rule applies.
  const std::string_view sa = row_field(c.stop.row_map, "stop_access");
  if (sa.empty()) return;
  // STP_026 does not end the check: the same value can also get STP_043 below.
  if (sa != "0" && sa != "1")
    c.emit("STP_026", "stop_access", std::string(sa), "0 or 1",
           fmt::format("stop_access '{}' geçersiz enum değeri.", sa),
           "stop_access için 0 veya 1 kullanın.");
  const auto lt = c.stop.location_type;
  std::string context;
  // STP_043 for types 1..4, naming the type, and for a platform or untyped stop with an empty
  // parent_station; e.g. location_type=0 with parent_station 'S' returns without a finding, while
  // location_type=2 gets context 'location_type=2'.
  if (lt && *lt >= kStation && *lt <= kBoardingArea)
    context = fmt::format("location_type={}", *lt);
  else if (c.ps.empty())
    context = "parent_station boş";
  else
    return;
  c.emit("STP_043", "stop_access", std::string(sa), "(boş)",
         fmt::format("stop_access yalnız üst istasyonu olan platformlarda kullanılabilir ({}).",
                     context),
         "stop_access alanını yalnız parent_station'ı olan platformlarda (location_type 0/boş) "
         "doldurun.");
}

void check_pathway_platform(const absl::flat_hash_set<std::string_view>& pathway_stops,
                            StopCheck& c) {
  const auto lt = c.stop.location_type;
  // STP_032 needs all of: some pathway names the stop, its location_type is 0 or absent, and
  // parent_station is empty; with no pathways at all the first test returns.
  if (pathway_stops.empty() || !pathway_stops.contains(c.stop.stop_id) ||
      (lt && *lt != kPlatform) || !c.ps.empty())
    return;
  c.emit("STP_032", "parent_station", std::nullopt, std::nullopt,
         fmt::format("'{}' platformu pathway ağına bağlı ama parent_station tanımlı değil.",
                     c.stop.stop_id),
         "Bu platforma bir istasyon (location_type=1) parent_station olarak atayın.");
}

// The stops named by pathways. Blocks of pathways collect theirs on the pool;
// the set is only looked up, so the order the blocks are merged in does not
// matter.
absl::flat_hash_set<std::string_view> pathway_endpoints(const K4Input& in) {
  const auto& pathways = in.records.pathways;
  // Ceiling division: 16385 pathways give 2 jobs, the second with one pathway; no pathways give 0
  // jobs and an empty set.
  const std::size_t jobs = (pathways.size() + kPathwaysPerJob - 1) / kPathwaysPerJob;
  std::vector<absl::flat_hash_set<std::string_view>> found(jobs);
  // Each job inserts only into its own set in found, so the jobs share nothing they write.
  gtfs_platform::worker_pool::for_each_index(jobs, [&](std::size_t job) {
    const std::size_t end = std::min(pathways.size(), (job + 1) * kPathwaysPerJob);
    for (std::size_t i = job * kPathwaysPerJob; i < end; ++i) {
      found[job].insert(pathways[i].from_stop_id);
      found[job].insert(pathways[i].to_stop_id);
    }
  });
  absl::flat_hash_set<std::string_view> endpoints;
  for (auto& part : found) {
    // The first non-empty part is moved in whole rather than copied; an empty part leaves
    // endpoints empty, so the next part is moved instead, and later parts are inserted id by id.
    if (endpoints.empty()) {
      endpoints = std::move(part);
      continue;
    }
    for (const std::string_view stop_id : part) endpoints.insert(stop_id);
  }
  return endpoints;
}

}  // namespace

void check_stop_references(const K4Input& in, const StopTimesTables& tables, K4State& state) {
  // Built once before the blocks, which only look it up.
  const absl::flat_hash_set<std::string_view> pathway_stops = pathway_endpoints(in);
  const bool levels_unavailable = unavailable(in, kLevelsFile);
  const auto& stops = in.records.stops;
  // The checks only read: blocks of stops run on the pool.
  state.emit_by_blocks(stops.size(), [&](std::size_t first, std::size_t last,
                                         std::vector<notice_factory::Finding>& found) {
    for (std::size_t i = first; i < last; ++i) {
      const StopRecord& stop = stops[i];
      // A stop without stop_id gets no finding from any check here.
      if (stop.stop_id.empty()) continue;
      // The field as written, blanks included; its trimmed copy goes into StopCheck beside it.
      const std::string_view ps = k2::common::get_raw_field(stop.row_map, "parent_station");
      StopCheck c{stop, ps, gtfs_platform::trim_white_space(ps), found};
      // Within one stop the findings follow this call order, and emit_by_blocks numbers them in
      // that order, so reordering the calls renumbers the notices.
      check_parent(in, c);
      check_location_type(c);
      check_use_in_stop_times(tables, c);
      check_boarding_area(in, c);
      check_level(in, levels_unavailable, c);
      check_stop_access(c);
      check_pathway_platform(pathway_stops, c);
    }
  });
}

}  // namespace gtfs_pipeline::k4_cross_ref
